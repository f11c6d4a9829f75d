// The cached reads of the Home screen.
import { useQuery } from "@tanstack/react-query";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import { homeRead } from "./homeReads";

export function useHomeQueries() {
  const expenses = useQuery({
    queryKey: queryKeys.expenses,
    queryFn: homeRead("expenses"),
    staleTime: freshTimes.expenses,
  });
  const categories = useQuery({
    queryKey: queryKeys.categories,
    queryFn: homeRead("categories"),
    staleTime: freshTimes.categories,
  });
  const wallets = useQuery({
    queryKey: queryKeys.wallets,
    queryFn: homeRead("wallets"),
    staleTime: freshTimes.wallets,
  });
  const settings = useQuery({
    queryKey: queryKeys.settings,
    queryFn: homeRead("settings"),
    staleTime: freshTimes.settings,
  });
  const exchangeRates = useQuery({
    queryKey: queryKeys.exchangeRates,
    queryFn: homeRead("exchangeRates"),
    staleTime: freshTimes.exchangeRates,
  });
  const currencies = useQuery({
    queryKey: queryKeys.currencies,
    queryFn: homeRead("currencies"),
    staleTime: freshTimes.currencies,
  });
  // Settings and rates never hold the screen back; a failed list counts as empty.
  const loading = expenses.isPending || categories.isPending || wallets.isPending || currencies.isPending;
  return {
    loading,
    expenses: expenses.data ?? EMPTY,
    categories: categories.data ?? EMPTY,
    wallets: wallets.data ?? EMPTY,
    settings: settings.data ?? null,
    exchangeRates: exchangeRates.data ?? EMPTY,
    currencies: currencies.data ?? EMPTY,
  };
}

// One shared empty list keeps memoised derivations stable while a list is absent.
const EMPTY: never[] = [];
