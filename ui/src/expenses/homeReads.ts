// The Home screen's reads and their cache keys, in one place for its queries and for the early
// start when the route is entered.
import { earlyOr, startEarlyReads } from "@/workspace/earlyReads";
import { queryKeys } from "@/workspace/queryKeys";
import {
  fetchCurrencies,
  fetchEnabledCategories,
  fetchEnabledWallets,
  fetchExchangeRates,
  fetchExpenses,
  fetchSettings,
} from "./api";

const reads = {
  expenses: [queryKeys.expenses, fetchExpenses],
  categories: [queryKeys.categories, fetchEnabledCategories],
  wallets: [queryKeys.wallets, fetchEnabledWallets],
  settings: [queryKeys.settings, fetchSettings],
  exchangeRates: [queryKeys.exchangeRates, fetchExchangeRates],
  currencies: [queryKeys.currencies, fetchCurrencies],
} as const;

type Reads = typeof reads;
type Result<K extends keyof Reads> = Awaited<ReturnType<Reads[K][1]>>;

/** The query function of one Home read: the early answer when there is one. */
export function homeRead<K extends keyof Reads>(name: K): () => Promise<Result<K>> {
  const [key, read] = reads[name] as unknown as readonly [readonly unknown[], () => Promise<Result<K>>];
  return () => earlyOr(key, read);
}

/** Starts every Home read when the Home route is entered. */
export function startHomeReads(): void {
  startEarlyReads(Object.values(reads));
}
