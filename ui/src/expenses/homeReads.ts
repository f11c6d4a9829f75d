// The Home screen's reads with their cache keys and fresh times, in one place for its queries and
// for the early start when the route is entered.
import { warmFormats } from "@/i18n/format";
import { defaultLocale, localeFromPath } from "@/i18n/locales";
import { todayLocal } from "@/lib/calendarDate";
import { earlyOr, startEarlyReads } from "@/workspace/earlyReads";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import {
  fetchCurrencies,
  fetchEnabledCategories,
  fetchEnabledWallets,
  fetchExchangeRates,
  fetchExpenses,
  fetchExpensesFrom,
  fetchSettings,
} from "./api";
import { firstOfMonth } from "./period";

// The month's part of the list while it is on its way: the whole list waits for it, and for the
// page to be idle after it, so that its large body does not hold back the draw from the part.
let partInFlight: Promise<unknown> | null = null;

function idle(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === "function") requestIdleCallback(() => resolve(), { timeout: 1500 });
    else setTimeout(resolve, 200);
  });
}

async function fetchWholeList() {
  const part = partInFlight;
  if (part) {
    await part.catch(() => undefined);
    await idle();
  }
  return fetchExpenses();
}

const reads = {
  expenses: [queryKeys.expenses, fetchWholeList, freshTimes.expenses],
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

/**
 * The current month's expenses, from its 1st on: the whole list of a long-standing account is
 * large, and the screen's default view (and its goal cards) need only this part, so it is drawn
 * from it while the whole list is on its way. Under the expenses key, so that whatever marks the
 * list stale marks this part too.
 */
export function recentExpensesRead(today: string) {
  const from = firstOfMonth(today);
  const key = [...queryKeys.expenses, "from", from] as const;
  const read = () => {
    const answer = fetchExpensesFrom(from);
    partInFlight = answer;
    const done = () => {
      if (partInFlight === answer) partInFlight = null;
    };
    answer.then(done, done);
    return answer;
  };
  return { key, from, freshFor: freshTimes.expenses, fetch: () => earlyOr(key, read), read };
}

/**
 * Starts every Home read when the Home route is entered, the month's part of the list first,
 * and prepares the formats of amounts and dates while their answers are on the way.
 */
export function startHomeReads(): void {
  const recent = recentExpensesRead(todayLocal());
  startEarlyReads([[recent.key, recent.read], ...Object.values(reads).map(([key, read]) => [key, read] as const)]);
  void idle().then(() => warmFormats(localeFromPath(window.location.pathname) ?? defaultLocale));
}
