// A small dashboard data set with hand-computed figures, shared by the unit tests and the
// browser tests. Today is Thursday 2024-03-14 (the 14th: the current month's baseline is the
// 14 days 02-16 … 02-29). Main currency EUR at 0.8 per dollar, MAD at 10, USD at 1.
//
//   f1 2024-03-20 Future        500 EUR                  → counts nowhere   food      personal
//   e1 2024-03-14 Groceries     100 MAD, amount_usd 10   → 10 × 0.8   =  8  food      personal
//   e2 2024-03-12 Taxi           50 EUR                  → own        = 50  transport business
//   e3 2024-03-11 Cinema        100 MAD                  → 100÷10×0.8 =  8  fun       personal
//   e4 2024-03-05 Mystery        30 XYZ (no rate)        → unconverted= 30  none      personal
//   e5 2024-03-03 Old thing      20 USD, amount_usd 20   → 20 × 0.8   = 16  disabled  business
//   e6 2024-03-01 Bus             8 EUR                  → own        =  8  transport none
//   b1 2024-02-29 Leap day       40 EUR                  → baseline        food      personal
//   b2 2024-02-16 Baseline start 10 EUR                  → baseline        none      business
//   o1 2024-02-15 Too old      1000 EUR                  → before the baseline  food  personal
//
// Current month (03-01 … 03-14), all wallets: 6 expenses, total 120, 6 active days, average 20,
//   baseline 50 → +140 %. Categories: Transport 58, Uncategorized 30 (no category),
//   Uncategorized 16 (disabled), Food 8, Entertainment & Leisure 8 (tie: Food seen first).
// Budgets (03-01 … 03-14, every wallet): Personal 46 of 100 → 46 %; Business 66 of 50 → 132 %;
//   Savings has a goal of 0: no budget.
// Personal: 3 expenses, 46, baseline 40 → +15 %. Business: 66, baseline 10 → +560 %.
// Last 7 days (03-08 … 03-14): 66, baseline 03-01 … 03-07 = 54 → +22.2 % shown +22 %.
// Today: 8, no baseline. Yesterday: 0, baseline 50 → -100 %. No two expenses share a day in
// the current month, so the backend's order is the same on every run.
// Last month (02-01 … 02-29): 1050, no baseline. Last trimester and this year: 1170.
import type { ExchangeRate } from "@/backend/types";
import type { DashboardCategory, DashboardData, DashboardExpense, DashboardWallet } from "./derive";

export const STATS_TODAY = "2024-03-14";

export const statsCategories: DashboardCategory[] = [
  { id: "cat-food", name: "Food", color_hex: "#22c55e", icon: "cart.fill", is_enabled: true },
  { id: "cat-transport", name: "Transport", color_hex: "#3b82f6", icon: "car.fill", is_enabled: true },
  { id: "cat-fun", name: "Entertainment & Leisure", color_hex: "#f59e0b", icon: "tag.fill", is_enabled: true },
];

/** Referenced by an expense but disabled, so absent from the enabled list. */
export const statsDisabledCategory: DashboardCategory = {
  id: "cat-old",
  name: "Old",
  color_hex: "#000000",
  icon: "tag.fill",
  is_enabled: false,
};

export const statsWallets: DashboardWallet[] = [
  { id: "wal-personal", name: "Personal", color_hex: "#6366f1", icon: "wallet.bifold.fill", monthly_goal: 100, is_enabled: true },
  { id: "wal-business", name: "Business", color_hex: "#ef4444", icon: "briefcase.fill", monthly_goal: 50, is_enabled: true },
  { id: "wal-savings", name: "Savings", color_hex: "#10b981", icon: "banknote.fill", monthly_goal: 0, is_enabled: true },
];

export const statsRates: ExchangeRate[] = [
  { currency_code: "EUR", rate_to_usd: 0.8 },
  { currency_code: "MAD", rate_to_usd: 10 },
  { currency_code: "USD", rate_to_usd: 1 },
];

const row = (
  id: string,
  date: string,
  item: string,
  amount: number,
  currency: string,
  category_id: string | null,
  wallet_id: string | null,
  amount_usd: number | null = null,
): DashboardExpense => ({ id, date, item, amount, currency, category_id, wallet_id, merchant: null, note: null, amount_usd });

/** Newest first, as the backend orders them. */
export const statsExpenses: DashboardExpense[] = [
  row("f1", "2024-03-20", "Future", 500, "EUR", "cat-food", "wal-personal"),
  row("e1", "2024-03-14", "Groceries", 100, "MAD", "cat-food", "wal-personal", 10),
  row("e2", "2024-03-12", "Taxi", 50, "EUR", "cat-transport", "wal-business"),
  row("e3", "2024-03-11", "Cinema", 100, "MAD", "cat-fun", "wal-personal"),
  row("e4", "2024-03-05", "Mystery", 30, "XYZ", null, "wal-personal"),
  row("e5", "2024-03-03", "Old thing", 20, "USD", "cat-old", "wal-business", 20),
  row("e6", "2024-03-01", "Bus", 8, "EUR", "cat-transport", null),
  row("b1", "2024-02-29", "Leap day", 40, "EUR", "cat-food", "wal-personal"),
  row("b2", "2024-02-16", "Baseline start", 10, "EUR", null, "wal-business"),
  row("o1", "2024-02-15", "Too old", 1000, "EUR", "cat-food", "wal-personal"),
];

export const statsData: DashboardData = {
  expenses: statsExpenses,
  categories: statsCategories,
  wallets: statsWallets,
  settings: { enabled_currencies: ["EUR", "USD", "MAD"] },
  exchangeRates: statsRates,
};
