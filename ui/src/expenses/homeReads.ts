// The Home screen's reads with their cache keys and fresh times, in one place for its queries and
// for the early start when the route is entered.
import { earlyOr, startEarlyReads } from "@/workspace/earlyReads";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import {
  fetchCurrencies,
  fetchEnabledCategories,
  fetchEnabledWallets,
  fetchExchangeRates,
  fetchExpenses,
  fetchSettings,
} from "./api";

const reads = {
  expenses: [queryKeys.expenses, fetchExpenses, freshTimes.expenses],
  categories: [queryKeys.categories, fetchEnabledCategories, freshTimes.categories],
  wallets: [queryKeys.wallets, fetchEnabledWallets, freshTimes.wallets],
  settings: [queryKeys.settings, fetchSettings, freshTimes.settings],
  exchangeRates: [queryKeys.exchangeRates, fetchExchangeRates, freshTimes.exchangeRates],
  currencies: [queryKeys.currencies, fetchCurrencies, freshTimes.currencies],
} as const;

export type HomeReadName = keyof typeof reads;
type Result<K extends HomeReadName> = Awaited<ReturnType<(typeof reads)[K][1]>>;

/** One Home read: its key, its fresh time, and a fetch that takes the early answer when there is one. */
export function homeRead<K extends HomeReadName>(name: K) {
  const [key, read, freshFor] = reads[name] as unknown as readonly [readonly unknown[], () => Promise<Result<K>>, number];
  return { key, freshFor, fetch: () => earlyOr(key, read) };
}

/** Starts every Home read when the Home route is entered. */
export function startHomeReads(): void {
  startEarlyReads(Object.values(reads).map(([key, read]) => [key, read] as const));
}
