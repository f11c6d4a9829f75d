// The Home screen's reads with their cache keys and fresh times, in one place for its queries and
// for the early start when the route is entered.
import type { Category, Currency, ExchangeRate, HomeExpense, Wallet } from "@/backend/types";
import { warmFormats } from "@/i18n/format";
import { defaultLocale, localeFromPath } from "@/i18n/locales";
import { todayLocal } from "@/lib/calendarDate";
import { takeDocumentRead } from "@/workspace/documentReads";
import { EARLY_READ_MAX_AGE_MS, earlyOr, startEarlyReads } from "@/workspace/earlyReads";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import {
  fetchCurrencies,
  fetchEnabledCategories,
  fetchEnabledWallets,
  fetchExchangeRates,
  fetchExpenses,
  fetchExpensesFrom,
  fetchSettings,
  homeQueries,
  requestUrl,
  settingsFromRows,
} from "./api";
import { firstOfMonth } from "./period";

// The whole list of a long-standing account is large: reading and parsing its body would hold the
// page for a good part of a second. While the month's part is on its way, and until the screen has
// drawn from it, the whole list waits (then for an idle moment). The wait ends as soon as the part
// fails, when the screen has drawn, or a few seconds after the part arrived if it never draws.
export const WHOLE_LIST_WAIT_MAX_MS = 3000;
let wholeListGate: { opened: Promise<void>; open: () => void } | null = null;

function holdWholeList(part: Promise<unknown>): void {
  wholeListGate?.open();
  let open!: () => void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  const gate = {
    opened,
    open: () => {
      if (wholeListGate === gate) wholeListGate = null;
      open();
    },
  };
  wholeListGate = gate;
  part.then(
    () => setTimeout(gate.open, WHOLE_LIST_WAIT_MAX_MS),
    () => gate.open(),
  );
}

/** Called once Home has drawn its figures: the whole list may come now. */
export function homeDrawn(): void {
  wholeListGate?.open();
}

function idle(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === "function") requestIdleCallback(() => resolve(), { timeout: 1500 });
    else setTimeout(resolve, 200);
  });
}

async function fetchWholeList() {
  const gate = wholeListGate;
  if (gate) {
    await gate.opened;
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
  const read = (user?: string) => {
    const answer = fromDocument("recent", () => homeQueries.recent(from), user, () => fetchExpensesFrom(from), (rows) => rows as HomeExpense[]);
    holdWholeList(answer);
    return answer;
  };
  return { key, from, freshFor: freshTimes.expenses, fetch: () => earlyOr(key, read), read };
}

/**
 * The answer the Home document already asked for this read, for this user; otherwise `read()`.
 * A failed answer from the document is this attempt's failure, as the query's own read would have
 * been, so the query's retry rule stays what it is.
 */
function fromDocument<T>(
  name: string,
  query: () => PromiseLike<unknown>,
  user: string | undefined,
  read: () => Promise<T>,
  shape: (rows: unknown) => T,
): Promise<T> {
  const answer = user === undefined ? null : takeDocumentRead(name, requestUrl(query()), user, EARLY_READ_MAX_AGE_MS);
  return answer ? answer.then(shape) : read();
}

const documentShapes: { [K in Exclude<HomeReadName, "expenses">]: (rows: unknown) => Result<K> } = {
  categories: (rows) => rows as Category[],
  wallets: (rows) => rows as Wallet[],
  settings: settingsFromRows,
  exchangeRates: (rows) => rows as ExchangeRate[],
  currencies: (rows) => rows as Currency[],
};

/** A Home read that takes the document's answer when there is one. */
function earlyHomeRead(name: HomeReadName): readonly [readonly unknown[], (user: string) => Promise<unknown>] {
  const [key, read] = reads[name];
  if (name === "expenses") return [key, read];
  return [key, (user) => fromDocument(name, homeQueries[name], user, read as () => Promise<unknown>, documentShapes[name])];
}

/**
 * Starts every Home read when the Home route is entered, the month's part of the list first,
 * and prepares the formats of amounts and dates while their answers are on the way.
 */
export function startHomeReads(): void {
  const recent = recentExpensesRead(todayLocal());
  startEarlyReads([[recent.key, recent.read], ...(Object.keys(reads) as HomeReadName[]).map(earlyHomeRead)]);
  void idle().then(() => warmFormats(localeFromPath(window.location.pathname) ?? defaultLocale));
}
