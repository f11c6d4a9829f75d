// Every figure, list and series of the Stats screen, computed from the cached dashboard rows,
// the chosen period and the wallet filter in one pass over the expenses.
import type { Category, ExchangeRate, Expense, Settings, Wallet } from "@/backend/types";
import { conversionFor, valueInMain } from "@/backend/conversion";
import { formatFixedEnglishDate } from "@/i18n/format";
import { firstOfMonth } from "@/expenses/period";
import { baselineSpan, belongsTo, type Period } from "./period";

export const ALL_WALLETS = "all";
export const UNCATEGORIZED_ID = "_uncategorized";
export const UNKNOWN_CATEGORY_COLOR = "#a1a1aa";
export const RECENT_COUNT = 6;
export const BAR_COUNT = 8;
const BAR_NAME_LENGTH = 14;

export const EXPENSE_COLUMNS = "id, amount, currency, item, category_id, wallet_id, merchant, note, date, amount_usd";
export const CATEGORY_COLUMNS = "id, name, color_hex, icon, is_enabled";
export const WALLET_COLUMNS = "id, name, color_hex, icon, monthly_goal, is_enabled";

export type DashboardExpense = Pick<
  Expense,
  "id" | "amount" | "currency" | "item" | "category_id" | "wallet_id" | "merchant" | "note" | "date" | "amount_usd"
>;
export type DashboardCategory = Pick<Category, "id" | "name" | "color_hex" | "icon" | "is_enabled">;
export type DashboardWallet = Pick<Wallet, "id" | "name" | "color_hex" | "icon" | "monthly_goal" | "is_enabled">;

export interface DashboardData {
  expenses: DashboardExpense[];
  categories: DashboardCategory[];
  wallets: DashboardWallet[];
  settings: Pick<Settings, "enabled_currencies"> | null;
  exchangeRates: ExchangeRate[];
}

/** What the screen shows when the data could not be loaded: the figures of nothing. */
export const EMPTY_DASHBOARD: DashboardData = { expenses: [], categories: [], wallets: [], settings: null, exchangeRates: [] };

export interface TrendPoint {
  date: string;
  /** English abbreviated month and day ("Dec 4"), whatever the interface language. */
  label: string;
  total: number;
}

export interface CategoryEntry {
  id: string;
  name: string;
  amount: number;
  percentage: number;
  fill: string;
}

export interface WalletBudget {
  wallet: DashboardWallet;
  spent: number;
  goal: number;
  percentage: number;
}

export interface StatsInput {
  data: DashboardData;
  period: Period;
  walletFilter: string;
  /** The local day today; it ends the budget span. */
  today: string;
  /** The interface language's name for expenses outside every enabled category. */
  uncategorized: string;
}

export interface StatsView {
  mainCurrency: string;
  /** Tabs are offered, and the filter applies, only with more than one enabled wallet. */
  showWalletTabs: boolean;
  filtered: DashboardExpense[];
  total: number;
  baseline: number;
  activeDays: number;
  averagePerDay: number;
  /** Percentage change against the baseline; null without a baseline above 0. */
  delta: number | null;
  trendData: TrendPoint[];
  categoryData: CategoryEntry[];
  topCategory: CategoryEntry | null;
  walletBudgets: WalletBudget[];
  recent: DashboardExpense[];
  categoryMap: Map<string, DashboardCategory>;
  walletMap: Map<string, DashboardWallet>;
  wallets: DashboardWallet[];
}

/**
 * Rounds to `decimals` places, halves toward positive infinity, on the decimal value the
 * number stands for: 1.005 (stored as 1.00499…) rounds to 1.01 and 12.5 to 13.
 */
export function roundHalfUp(x: number, decimals = 0): number {
  const scale = 10 ** decimals;
  const scaled = Number((x * scale).toPrecision(15));
  const r = Math.round(scaled) / scale;
  return r === 0 ? 0 : r; // never -0
}

/** The change against the previous period as shown: "+12%", "-8%", "+0%", and "0%" for -0.4. */
export function formatDelta(delta: number): string {
  return `${delta >= 0 ? "+" : ""}${roundHalfUp(delta)}%`;
}

/** A whole percentage as shown on budgets and the breakdown. */
export function formatPercent(p: number): string {
  return `${roundHalfUp(p)}%`;
}

/** A category name on the bar chart's axis: the first 14 characters and "..." when longer. */
export function barName(name: string): string {
  const chars = Array.from(name);
  return chars.length > BAR_NAME_LENGTH ? `${chars.slice(0, BAR_NAME_LENGTH).join("")}...` : name;
}

interface Group {
  id: string;
  amount: number;
}

export function deriveStats(input: StatsInput): StatsView {
  const { data, period, today } = input;
  const conversion = conversionFor(data.settings, data.exchangeRates);
  const categoryMap = new Map(data.categories.map((c) => [c.id, c]));
  const walletMap = new Map(data.wallets.map((w) => [w.id, w]));
  const showWalletTabs = data.wallets.length > 1;
  const walletFilter = showWalletTabs ? input.walletFilter : ALL_WALLETS;
  const everyWallet = walletFilter === ALL_WALLETS;

  const baselineDays = baselineSpan(period);
  const budgetSpan: Period = { first: firstOfMonth(today), last: today };
  const withGoal = data.wallets.filter((w) => w.monthly_goal !== null && Number(w.monthly_goal) > 0);
  const budgetSpent = new Map<string, number>();

  const filtered: DashboardExpense[] = [];
  const dayTotals = new Map<string, number>();
  const groups = new Map<string, Group>();
  const groupOrder: Group[] = [];
  let total = 0;
  let baseline = 0;

  for (const e of data.expenses) {
    const date = e.date;
    const inPeriod = belongsTo(date, period);
    const inBaseline = !inPeriod && belongsTo(date, baselineDays);
    const inBudget = e.wallet_id !== null && belongsTo(date, budgetSpan);
    if (!inPeriod && !inBaseline && !inBudget) continue;
    const a = valueInMain(e, conversion);
    if (inBudget) budgetSpent.set(e.wallet_id!, (budgetSpent.get(e.wallet_id!) ?? 0) + a);
    if (!everyWallet && e.wallet_id !== walletFilter) continue;
    if (inPeriod) {
      filtered.push(e);
      total += a;
      dayTotals.set(date, (dayTotals.get(date) ?? 0) + a);
      const id = e.category_id ?? UNCATEGORIZED_ID;
      let g = groups.get(id);
      if (!g) {
        g = { id, amount: 0 };
        groups.set(id, g);
        groupOrder.push(g);
      }
      g.amount += a;
    } else if (inBaseline) {
      baseline += a;
    }
  }

  const activeDays = dayTotals.size;
  const trendData: TrendPoint[] = [...dayTotals.keys()]
    .sort()
    .map((date) => ({ date, label: formatFixedEnglishDate(date, false), total: roundHalfUp(dayTotals.get(date)!, 2) }));

  // Array.prototype.sort is stable: equal amounts keep the order the groups were first seen in.
  const categoryData: CategoryEntry[] = groupOrder
    .map((g) => {
      const category = g.id === UNCATEGORIZED_ID ? undefined : categoryMap.get(g.id);
      return {
        id: g.id,
        name: category ? category.name : input.uncategorized,
        amount: g.amount,
        percentage: total > 0 ? (g.amount / total) * 100 : 0,
        fill: category?.color_hex ? category.color_hex : UNKNOWN_CATEGORY_COLOR,
      };
    })
    .sort((a, b) => b.amount - a.amount);

  const walletBudgets: WalletBudget[] = withGoal.map((wallet) => {
    const goal = Number(wallet.monthly_goal);
    const spent = budgetSpent.get(wallet.id) ?? 0;
    return { wallet, spent, goal, percentage: (spent / goal) * 100 };
  });

  return {
    mainCurrency: conversion.main,
    showWalletTabs,
    filtered,
    total,
    baseline,
    activeDays,
    averagePerDay: activeDays > 0 ? total / activeDays : 0,
    delta: baseline > 0 ? ((total - baseline) / baseline) * 100 : null,
    trendData,
    categoryData,
    topCategory: categoryData[0] ?? null,
    walletBudgets,
    recent: filtered.slice(0, RECENT_COUNT),
    categoryMap,
    walletMap,
    wallets: data.wallets,
  };
}
