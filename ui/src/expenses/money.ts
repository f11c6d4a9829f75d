// Main currency and the value of an expense in it, on the shared dollar conversion rules.
import { mainCurrency, ratesByCode, usdToMain, type Rates } from "@/backend/conversion";
import type { Expense, ExchangeRate, Settings } from "@/backend/types";

export interface Conversion {
  main: string;
  /** Units of the main currency per dollar; 1 when it has no usable rate. */
  mainRate: number;
  rates: Rates;
}

export function conversionFor(
  settings: Pick<Settings, "enabled_currencies"> | null | undefined,
  rates: readonly ExchangeRate[] | null | undefined,
): Conversion {
  const table = ratesByCode(rates);
  const main = mainCurrency(settings);
  return { main, mainRate: usdToMain(1, main, table), rates: table };
}

/** The value of an expense in the main currency: the first rule that applies. */
export function valueInMain(
  e: Pick<Expense, "amount" | "currency" | "amount_usd">,
  c: Conversion,
): number {
  // 1. the dollar amount saved with the expense
  if (e.amount_usd !== null && e.amount_usd !== undefined) return Number(e.amount_usd) * c.mainRate;
  const amount = Number(e.amount);
  // 2. already in the main currency
  if (e.currency === c.main) return amount;
  // 3. through the dollar at today's rate of its own currency
  const r = c.rates.get(e.currency);
  if (r !== undefined) return (amount / r) * c.mainRate;
  // 4. unconverted
  return amount;
}

export function round2(x: number): number {
  return Math.round(x * 100) / 100;
}
