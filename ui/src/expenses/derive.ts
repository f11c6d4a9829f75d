// Everything the Home screen shows that is computed from the cached rows and the filters.
import type { Category, ExchangeRate, HomeExpense, Settings, Wallet } from "@/backend/types";
import { conversionFor, round2, valueInMain, type Conversion } from "./money";
import { firstOfMonth, inPeriod, periodFor, type Period } from "./period";

export const ALL_WALLETS = "all";
export const UNKNOWN_CATEGORY_COLOR = "#a1a1aa";
export const PAGE_SIZE = 10;
const BAR_LABEL_LENGTH = 12;

/** Expenses of the period (both days included) and, unless `all`, of one wallet; query order kept. */
export function filterExpenses(
  expenses: readonly HomeExpense[],
  period: Period,
  walletFilter: string,
): HomeExpense[] {
  const out: HomeExpense[] = [];
  for (const e of expenses) {
    if (!inPeriod(e.date, period)) continue;
    if (walletFilter !== ALL_WALLETS && e.wallet_id !== walletFilter) continue;
    out.push(e);
  }
  return out;
}

export interface CategoryBucket {
  /** The category id, or null for the expenses without a category. */
  categoryId: string | null;
  /** The enabled category, absent for the no-category bucket and for categories not enabled. */
  category: Category | undefined;
  sum: number;
}

/** Sums per category in first-seen order; expenses without a category share one bucket. */
export function sumByCategory(
  expenses: readonly HomeExpense[],
  values: readonly number[],
  categoriesById: ReadonlyMap<string, Category>,
): CategoryBucket[] {
  const index = new Map<string | null, CategoryBucket>();
  const buckets: CategoryBucket[] = [];
  for (let i = 0; i < expenses.length; i++) {
    const id = expenses[i].category_id ?? null;
    let b = index.get(id);
    if (!b) {
      b = { categoryId: id, category: id === null ? undefined : categoriesById.get(id), sum: 0 };
      index.set(id, b);
      buckets.push(b);
    }
    b.sum += values[i];
  }
  return buckets;
}

/** The bucket with the largest sum; on equal sums the one seen first. Null when empty. */
export function topBucket(buckets: readonly CategoryBucket[]): CategoryBucket | null {
  let best: CategoryBucket | null = null;
  for (const b of buckets) if (best === null || b.sum > best.sum) best = b;
  return best;
}

export interface DailyPoint {
  date: string;
  total: number;
}

/** Sum per day that has expenses, days ascending, sums rounded to cents. */
export function dailySeries(expenses: readonly HomeExpense[], values: readonly number[]): DailyPoint[] {
  const sums = new Map<string, number>();
  for (let i = 0; i < expenses.length; i++) {
    const d = expenses[i].date;
    sums.set(d, (sums.get(d) ?? 0) + values[i]);
  }
  return [...sums.keys()].sort().map((date) => ({ date, total: round2(sums.get(date)!) }));
}

/** Labels skipped between two shown day labels: every (k+1)-th label is drawn. */
export function labelInterval(days: number): number {
  return Math.max(0, Math.floor(days / 5) - 1);
}

export interface RingSlice {
  key: string;
  categoryId: string | null;
  /** Category name; null when it is shown as "Uncategorized". */
  name: string | null;
  color: string;
  sum: number;
}

/** Buckets largest first (ties keep first-seen order), sums rounded to cents, with colours. */
export function ringSlices(buckets: readonly CategoryBucket[]): RingSlice[] {
  return [...buckets]
    .sort((a, b) => b.sum - a.sum)
    .map((b) => ({
      key: b.categoryId ?? "",
      categoryId: b.categoryId,
      name: b.category ? b.category.name : null,
      color: b.category ? b.category.color_hex : UNKNOWN_CATEGORY_COLOR,
      sum: round2(b.sum),
    }));
}

/** The ring's centre figure: the rounded bucket sums added and rounded to a whole number. */
export function ringTotal(slices: readonly RingSlice[]): number {
  let t = 0;
  for (const s of slices) t += s.sum;
  return Math.round(t);
}

/** A bar's label: the first 12 characters, then "…" when the name is longer. */
export function barLabel(name: string): string {
  const chars = Array.from(name);
  return chars.length > BAR_LABEL_LENGTH ? `${chars.slice(0, BAR_LABEL_LENGTH).join("")}…` : name;
}

export interface GoalCard {
  wallet: Wallet;
  goal: number;
  spent: number;
  percent: number;
  /** Bar fill, 0..100. */
  fill: number;
  over: boolean;
}

/**
 * One card per enabled wallet with a goal above 0: what the wallet spent from the 1st of the
 * current month to today, whatever the filters.
 */
export function goalCards(
  expenses: readonly HomeExpense[],
  wallets: readonly Wallet[],
  conv: Conversion,
  today: string,
): GoalCard[] {
  const withGoal = wallets.filter((w) => w.monthly_goal !== null && Number(w.monthly_goal) > 0);
  if (withGoal.length === 0) return [];
  const month: Period = { first: firstOfMonth(today), last: today };
  const spent = new Map<string, number>();
  for (const w of withGoal) spent.set(w.id, 0);
  for (const e of expenses) {
    if (e.wallet_id === null || !spent.has(e.wallet_id) || !inPeriod(e.date, month)) continue;
    spent.set(e.wallet_id, spent.get(e.wallet_id)! + valueInMain(e, conv));
  }
  return withGoal.map((wallet) => {
    const goal = Number(wallet.monthly_goal);
    const s = spent.get(wallet.id)!;
    const percent = (s / goal) * 100;
    // A spend equal to the goal can come out a few ulps above 100 after conversion.
    const over = percent > 100 + 1e-9;
    return { wallet, goal, spent: s, percent, fill: Math.min(100, percent), over };
  });
}

export function pageCount(rows: number): number {
  return Math.max(1, Math.ceil(rows / PAGE_SIZE));
}

export function clampPage(page: number, rows: number): number {
  return Math.min(Math.max(1, page), pageCount(rows));
}

export function pageRows<T>(rows: readonly T[], page: number): T[] {
  const p = clampPage(page, rows.length);
  return rows.slice((p - 1) * PAGE_SIZE, p * PAGE_SIZE);
}

export interface PagerState {
  page: number;
  count: number;
}

/** The page after the number of filtered expenses became `count`: back to 1 whenever it changed. */
export function pagerAfter(state: PagerState, count: number): PagerState {
  if (count !== state.count) return { page: 1, count };
  return { page: clampPage(state.page, count), count };
}

export interface HomeInput {
  expenses: readonly HomeExpense[];
  categories: readonly Category[];
  wallets: readonly Wallet[];
  settings: Settings | null | undefined;
  exchangeRates: readonly ExchangeRate[];
  preset: string;
  walletFilter: string;
  today: string;
}

export interface HomeView {
  conversion: Conversion;
  period: Period;
  showWalletFilter: boolean;
  filtered: HomeExpense[];
  total: number;
  count: number;
  /** Name of the top category; null for "Uncategorized". */
  topCategory: string | null;
  daily: DailyPoint[];
  dailyLabelInterval: number;
  slices: RingSlice[];
  ringTotal: number;
  goals: GoalCard[];
  categoriesById: Map<string, Category>;
  walletsById: Map<string, Wallet>;
}

export function deriveHome(input: HomeInput): HomeView {
  const conversion = conversionFor(input.settings, input.exchangeRates);
  const period = periodFor(input.preset, input.today);
  const showWalletFilter = input.wallets.length > 1;
  const walletFilter = showWalletFilter ? input.walletFilter : ALL_WALLETS;
  const filtered = filterExpenses(input.expenses, period, walletFilter);
  const values = filtered.map((e) => valueInMain(e, conversion));
  let total = 0;
  for (const v of values) total += v;
  const categoriesById = new Map(input.categories.map((c) => [c.id, c]));
  const walletsById = new Map(input.wallets.map((w) => [w.id, w]));
  const buckets = sumByCategory(filtered, values, categoriesById);
  const top = topBucket(buckets);
  const daily = dailySeries(filtered, values);
  const slices = ringSlices(buckets);
  return {
    conversion,
    period,
    showWalletFilter,
    filtered,
    total,
    count: filtered.length,
    topCategory: top?.category?.name ?? null,
    daily,
    dailyLabelInterval: labelInterval(daily.length),
    slices,
    ringTotal: ringTotal(slices),
    goals: goalCards(input.expenses, input.wallets, conversion, input.today),
    categoriesById,
    walletsById,
  };
}
