// A small data set with hand-computed figures, shared by the unit tests and the browser tests.
// Today is 2024-03-17; the main currency is EUR at 0.92 per dollar, MAD at 10, USD at 1.
//
// value in EUR of each expense:
//   e1 2024-03-17 Groceries   100 MAD, amount_usd 10     → 10 × 0.92        =  9.20  food      personal
//   e2 2024-03-16 Taxi         50 EUR, amount_usd null   → own currency     = 50.00  transport business
//   e3 2024-03-15 Cinema      100 MAD, amount_usd null   → 100 ÷ 10 × 0.92  =  9.20  fun       personal
//   e4 2024-03-15 Mystery      30 XYZ, no rate           → unconverted      = 30.00  none      personal
//   e7 2024-03-10 Bus          10 USD, amount_usd 10     → 10 × 0.92        =  9.20  transport none
//   e5 2024-03-02 Old thing    20 USD, amount_usd 20     → 20 × 0.92        = 18.40  disabled  business
//   e6 2024-02-28 Last month   40 EUR, amount_usd null   → own currency     = 40.00  food      personal
//
// Current month (03-01 … 03-17): e1 e2 e3 e4 e7 e5, total 126.00, 6 expenses.
//   buckets: transport 59.20, none 30.00, disabled 18.40, food 9.20, fun 9.20 (tie: food seen first)
//   top category Transport; ring centre 126.
//   days: 03-02 18.40, 03-10 9.20, 03-15 39.20, 03-16 50.00, 03-17 9.20.
// Last 7 days (03-11 … 03-17): e1 e2 e3 e4 = 98.40, 4 expenses, top Transport (50).
// Today: e1 = 9.20. Last month: e6 = 40.00, top Food.
// Wallet "Personal", current month: e1 e3 e4 = 48.40, top "Uncategorized" (30).
// Goals (this month, whatever the filters): Personal 48.40 of 100 → 48 %;
//   Business 68.40 of 50 → 137 %, red, full bar; Savings has no goal: no card.
import type { Category, Expense, ExchangeRate, Settings, Wallet } from "@/backend/types";

export const FIXTURE_TODAY = "2024-03-17";
export const FIXTURE_USER = "00000000-0000-4000-8000-000000000001";

const category = (id: string, name: string, color_hex: string, sort_order: number): Category => ({
  id,
  user_id: FIXTURE_USER,
  name,
  icon: "tag.fill",
  color_hex,
  description: null,
  is_enabled: true,
  sort_order,
  is_protected: false,
});

export const fixtureCategories: Category[] = [
  category("cat-food", "Food", "#22c55e", 1),
  category("cat-transport", "Transport", "#3b82f6", 2),
  category("cat-fun", "Entertainment & Leisure", "#f59e0b", 3),
];

/** Referenced by an expense but disabled, so absent from the enabled list. */
export const fixtureDisabledCategory: Category = { ...category("cat-old", "Old", "#000000", 4), is_enabled: false };

const wallet = (id: string, name: string, monthly_goal: number | null, sort_order: number): Wallet => ({
  id,
  user_id: FIXTURE_USER,
  name,
  icon: "wallet.bifold.fill",
  color_hex: "#6366f1",
  description: null,
  is_enabled: true,
  sort_order,
  monthly_goal,
});

export const fixtureWallets: Wallet[] = [
  wallet("wal-personal", "Personal", 100, 1),
  wallet("wal-business", "Business", 50, 2),
  wallet("wal-savings", "Savings", null, 3),
];

export const fixtureSettings: Settings = {
  user_id: FIXTURE_USER,
  enabled_currencies: ["EUR", "USD", "MAD"],
  spoken_language_variant_id: null,
  transcription_language: null,
  dictionary_words: [],
  correction_patterns: [],
  webhook_url: null,
};

export const fixtureRates: ExchangeRate[] = [
  { currency_code: "EUR", rate_to_usd: 0.92 },
  { currency_code: "MAD", rate_to_usd: 10 },
  { currency_code: "USD", rate_to_usd: 1 },
];

const expense = (
  id: string,
  date: string,
  item: string,
  amount: number,
  currency: string,
  amount_usd: number | null,
  category_id: string | null,
  wallet_id: string | null,
): Expense => ({
  id,
  user_id: FIXTURE_USER,
  amount,
  currency,
  item,
  category_id,
  wallet_id,
  merchant: null,
  note: null,
  date,
  amount_usd,
  deleted_at: null,
});

/** In the order of the expense query: newest date first. */
export const fixtureExpenses: Expense[] = [
  expense("e1", "2024-03-17", "Groceries", 100, "MAD", 10, "cat-food", "wal-personal"),
  expense("e2", "2024-03-16", "Taxi", 50, "EUR", null, "cat-transport", "wal-business"),
  expense("e3", "2024-03-15", "Cinema", 100, "MAD", null, "cat-fun", "wal-personal"),
  expense("e4", "2024-03-15", "Mystery", 30, "XYZ", null, null, "wal-personal"),
  expense("e7", "2024-03-10", "Bus", 10, "USD", 10, "cat-transport", null),
  expense("e5", "2024-03-02", "Old thing", 20, "USD", 20, "cat-old", "wal-business"),
  expense("e6", "2024-02-28", "Last month", 40, "EUR", null, "cat-food", "wal-personal"),
];
