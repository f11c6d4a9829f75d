// The cached reads of the Home screen.
import { useQuery } from "@tanstack/react-query";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import {
  fetchCurrencies,
  fetchEnabledCategories,
  fetchEnabledWallets,
  fetchExchangeRates,
  fetchExpenses,
  fetchSettings,
} from "./api";

export function useHomeQueries() {
  const expenses = useQuery({ queryKey: queryKeys.expenses, queryFn: fetchExpenses, staleTime: freshTimes.expenses });
  const categories = useQuery({
    queryKey: queryKeys.categories,
    queryFn: fetchEnabledCategories,
    staleTime: freshTimes.categories,
  });
  const wallets = useQuery({ queryKey: queryKeys.wallets, queryFn: fetchEnabledWallets, staleTime: freshTimes.wallets });
  const settings = useQuery({ queryKey: queryKeys.settings, queryFn: fetchSettings, staleTime: freshTimes.settings });
  const exchangeRates = useQuery({
    queryKey: queryKeys.exchangeRates,
    queryFn: fetchExchangeRates,
    staleTime: freshTimes.exchangeRates,
  });
  const currencies = useQuery({
    queryKey: queryKeys.currencies,
    queryFn: fetchCurrencies,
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
