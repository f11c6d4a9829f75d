// The cached reads of the Home screen.
import { useQuery } from "@tanstack/react-query";
import { homeRead, type HomeReadName } from "./homeReads";

function useHomeRead<K extends HomeReadName>(name: K) {
  const read = homeRead(name);
  return useQuery({ queryKey: read.key, queryFn: read.fetch, staleTime: read.freshFor });
}

export function useHomeQueries() {
  const expenses = useHomeRead("expenses");
  const categories = useHomeRead("categories");
  const wallets = useHomeRead("wallets");
  const settings = useHomeRead("settings");
  const exchangeRates = useHomeRead("exchangeRates");
  const currencies = useHomeRead("currencies");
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
