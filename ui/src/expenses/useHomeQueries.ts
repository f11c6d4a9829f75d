// The cached reads of the Home screen.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import type { HomeExpense } from "@/backend/types";
import { queryKeys } from "@/workspace/queryKeys";
import { homeRead, recentExpensesRead, type HomeReadName } from "./homeReads";
import { periodFor } from "./period";

function useHomeRead<K extends HomeReadName>(name: K) {
  const read = homeRead(name);
  return useQuery({ queryKey: read.key, queryFn: read.fetch, staleTime: read.freshFor });
}

/**
 * The expense list the screen draws from: the whole list once it is there; before that, the
 * current month's part of it, as long as the chosen period lies within the month (the goal
 * cards always do). A failed whole list counts as empty, whatever its part said.
 */
export function expensesToDraw(
  whole: { data: HomeExpense[] | undefined; isPending: boolean },
  recent: { data: HomeExpense[] | undefined; from: string },
  preset: string,
  today: string,
): HomeExpense[] | undefined {
  if (whole.data !== undefined || !whole.isPending) return whole.data ?? EMPTY;
  if (recent.data !== undefined && periodFor(preset, today).first >= recent.from) return recent.data;
  return undefined;
}

export function useHomeQueries(preset: string, today: string) {
  const queryClient = useQueryClient();
  const recentRead = recentExpensesRead(today);
  // Asked before the whole list (which then waits for it), and only until the whole list is there.
  const recent = useQuery({
    queryKey: recentRead.key,
    queryFn: recentRead.fetch,
    staleTime: recentRead.freshFor,
    enabled: queryClient.getQueryData(queryKeys.expenses) === undefined,
  });
  const expenses = useHomeRead("expenses");
  const categories = useHomeRead("categories");
  const wallets = useHomeRead("wallets");
  const settings = useHomeRead("settings");
  const exchangeRates = useHomeRead("exchangeRates");
  const currencies = useHomeRead("currencies");
  const list = expensesToDraw(expenses, { data: recent.data, from: recentRead.from }, preset, today);
  // Settings and rates never hold the screen back; a failed list counts as empty.
  const loading = list === undefined || categories.isPending || wallets.isPending || currencies.isPending;
  return {
    loading,
    expenses: list ?? EMPTY,
    categories: categories.data ?? EMPTY,
    wallets: wallets.data ?? EMPTY,
    settings: settings.data ?? null,
    exchangeRates: exchangeRates.data ?? EMPTY,
    currencies: currencies.data ?? EMPTY,
  };
}

// One shared empty list keeps memoised derivations stable while a list is absent.
const EMPTY: never[] = [];
