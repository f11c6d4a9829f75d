// The figures of Home and Stats (and the export's total) for a user whose expenses are mostly in
// the main currency, after the rates moved since they were saved: amounts typed in the main
// currency add up to what was typed.
import { describe, expect, it } from "vitest";
import { toUsd, ratesByCode } from "@/backend/conversion";
import type { ExchangeRate, Expense, Settings, Wallet } from "@/backend/types";
import { formatExportTotal } from "@/expenses/csv";
import { deriveHome } from "@/expenses/derive";
import { deriveStats, roundHalfUp } from "./derive";
import { presetPeriod } from "./period";

const TODAY = "2024-03-14";
const savedRates: ExchangeRate[] = [
  { currency_code: "USD", rate_to_usd: 1 },
  { currency_code: "MAD", rate_to_usd: 9.25 },
  { currency_code: "EUR", rate_to_usd: 0.86 },
];
// A refresh moved the dirham since the expenses were saved.
const todayRates: ExchangeRate[] = savedRates.map((r) => (r.currency_code === "MAD" ? { ...r, rate_to_usd: 9.4 } : r));
const settings: Settings = {
  user_id: "u",
  enabled_currencies: ["MAD", "EUR", "USD"],
  spoken_language_variant_id: null,
  transcription_language: null,
  dictionary_words: [],
  correction_patterns: [],
  webhook_url: null,
};
const wallet: Wallet = {
  id: "w",
  user_id: "u",
  name: "Maison",
  icon: "house.fill",
  color_hex: "#6366f1",
  description: null,
  is_enabled: true,
  sort_order: 1,
  monthly_goal: 394,
};

const expense = (id: string, date: string, amount: number, currency: string, amountUsd: number | null): Expense => ({
  id,
  user_id: "u",
  amount,
  currency,
  item: id,
  category_id: null,
  wallet_id: "w",
  merchant: null,
  note: null,
  date,
  amount_usd: amountUsd,
  rate_to_usd: null,
  deleted_at: null,
});
const saved = (amount: number, code: string) => toUsd(amount, code, ratesByCode(savedRates));

// 240 + 0.1 + 0.2 + 59.7 MAD typed, and 10 USD (94 MAD at today's rate): 394 MAD, the goal.
const expenses: Expense[] = [
  expense("rent", "2024-03-14", 240, "MAD", saved(240, "MAD")),
  expense("tea", "2024-03-13", 0.1, "MAD", saved(0.1, "MAD")),
  expense("bread", "2024-03-13", 0.2, "MAD", saved(0.2, "MAD")),
  expense("market", "2024-03-12", 59.7, "MAD", 6.45), // a dollar amount stored to the cent
  expense("app", "2024-03-11", 10, "USD", 10),
];

describe("main-currency amounts in the figures after the rates moved", () => {
  it("Home: the total, the day and the goal are the typed amounts", () => {
    const home = deriveHome({
      expenses,
      categories: [],
      wallets: [wallet],
      settings,
      exchangeRates: todayRates,
      preset: "currentMonth",
      walletFilter: "all",
      today: TODAY,
    });
    expect(Math.round(home.total * 100) / 100).toBe(394);
    expect(home.daily).toEqual([
      { date: "2024-03-11", total: 94 },
      { date: "2024-03-12", total: 59.7 },
      { date: "2024-03-13", total: 0.3 },
      { date: "2024-03-14", total: 240 },
    ]);
    expect(home.goals).toHaveLength(1);
    expect(home.goals[0].over).toBe(false);
    expect(Math.round(home.goals[0].percent)).toBe(100);
  });

  it("Stats: the total, the trend, the budget and the export's total", () => {
    const stats = deriveStats({
      data: { expenses, categories: [], wallets: [wallet], settings, exchangeRates: todayRates },
      period: presetPeriod("currentMonth", new Date(2024, 2, 14, 18)),
      walletFilter: "all",
      today: TODAY,
      uncategorized: "Uncategorized",
    });
    expect(roundHalfUp(stats.total, 2)).toBe(394);
    expect(stats.trendData.map((p) => [p.date, p.total])).toEqual([
      ["2024-03-11", 94],
      ["2024-03-12", 59.7],
      ["2024-03-13", 0.3],
      ["2024-03-14", 240],
    ]);
    expect(stats.walletBudgets[0].percentage).toBeLessThanOrEqual(100 + 1e-9);
    expect(roundHalfUp(stats.walletBudgets[0].percentage)).toBe(100);
    expect(formatExportTotal(stats.total, stats.mainCurrency, "en")).toBe("394 MAD");
  });
});
