// Recomputation of every derived value of the Home screen for a large expense list.
// Bundled by build.mjs and run both in Node and in Chromium.
import type { Category, Expense, ExchangeRate, Settings, Wallet } from "@/backend/types";
import { deriveHome } from "@/expenses/derive";
import { addDays } from "@/lib/calendarDate";

export const TODAY = "2025-06-20";

/** Deterministic pseudo-random numbers (mulberry32). */
function rng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface BenchData {
  expenses: Expense[];
  categories: Category[];
  wallets: Wallet[];
  settings: Settings;
  exchangeRates: ExchangeRate[];
}

export function makeData(count: number, spanDays = 90, userId = "bench-user", today = TODAY): BenchData {
  const r = rng(42);
  const categories: Category[] = Array.from({ length: 12 }, (_, i) => ({
    id: `cat-${i}`,
    user_id: userId,
    name: `Category ${i}`,
    icon: "tag.fill",
    color_hex: "#3b82f6",
    description: null,
    is_enabled: true,
    sort_order: i,
    is_protected: false,
  }));
  const wallets: Wallet[] = Array.from({ length: 4 }, (_, i) => ({
    id: `wal-${i}`,
    user_id: userId,
    name: `Wallet ${i}`,
    icon: "wallet.bifold.fill",
    color_hex: "#6366f1",
    description: null,
    is_enabled: true,
    sort_order: i,
    monthly_goal: i < 3 ? 1000 * (i + 1) : null,
  }));
  const currencies = ["USD", "EUR", "MAD", "GBP"];
  const dates = Array.from({ length: spanDays }, (_, i) => addDays(today, -i));
  const expenses: Expense[] = [];
  for (let i = 0; i < count; i++) {
    const currency = currencies[Math.floor(r() * currencies.length)];
    const amount = Math.round(r() * 20000) / 100 + 0.01;
    const c = Math.floor(r() * 14); // 12 categories, one disabled id, no category
    expenses.push({
      id: `e-${i}`,
      user_id: userId,
      amount,
      currency,
      item: `Item ${i}`,
      category_id: c < 12 ? `cat-${c}` : c === 12 ? "cat-disabled" : null,
      wallet_id: r() < 0.9 ? `wal-${Math.floor(r() * 4)}` : null,
      merchant: null,
      note: null,
      date: dates[Math.floor(r() * dates.length)],
      amount_usd: r() < 0.7 ? amount / 2 : null,
      deleted_at: null,
    });
  }
  expenses.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  return {
    // Through JSON, as the rows arrive from the backend: flat strings, not built-up ones.
    expenses: JSON.parse(JSON.stringify(expenses)) as Expense[],
    categories,
    wallets,
    settings: {
      user_id: userId,
      enabled_currencies: ["EUR", "USD", "MAD"],
      spoken_language_variant_id: null,
      transcription_language: null,
      dictionary_words: [],
      correction_patterns: [],
      webhook_url: null,
    },
    exchangeRates: [
      { currency_code: "EUR", rate_to_usd: 0.92 },
      { currency_code: "MAD", rate_to_usd: 10 },
      { currency_code: "USD", rate_to_usd: 1 },
    ],
  };
}

export interface BenchResult {
  expenses: number;
  runs: number;
  medianMs: number;
  p95Ms: number;
  maxMs: number;
  filtered: number;
}

/** Times full recomputations, each on a fresh copy of the list as a refetch would give. */
export function runBench(count = 50_000, runs = 40): BenchResult {
  const data = makeData(count);
  const presets = ["currentMonth", "last7Days", "lastMonth", "today"];
  const times: number[] = [];
  let filtered = 0;
  for (let i = 0; i < runs + 5; i++) {
    const expenses = data.expenses.slice();
    const t0 = performance.now();
    const v = deriveHome({
      expenses,
      categories: data.categories,
      wallets: data.wallets,
      settings: data.settings,
      exchangeRates: data.exchangeRates,
      preset: presets[i % presets.length],
      walletFilter: "all",
      today: TODAY,
    });
    const dt = performance.now() - t0;
    if (i >= 5) times.push(dt); // the first runs warm the JIT
    if (i % presets.length === 0) filtered = v.count;
  }
  times.sort((a, b) => a - b);
  return {
    expenses: count,
    runs,
    medianMs: times[Math.floor(times.length / 2)],
    p95Ms: times[Math.min(times.length - 1, Math.floor(times.length * 0.95))],
    maxMs: times[times.length - 1],
    filtered,
  };
}
