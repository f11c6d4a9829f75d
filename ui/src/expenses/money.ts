// Main currency and conversion of expenses into it, through US dollars.
import type { Expense, ExchangeRate, Settings } from "@/backend/types";

export const DEFAULT_CURRENCIES = ["USD", "EUR", "MAD"] as const;

/** First enabled currency; USD without settings, without the column or with an empty list. */
export function mainCurrencyOf(settings: Settings | null | undefined): string {
  const list = settings?.enabled_currencies;
  return Array.isArray(list) && list.length > 0 ? list[0] : "USD";
}

export type RateTable = Map<string, number>;

/** Units of each currency per US dollar, by code. */
export function rateTable(rates: readonly ExchangeRate[] | null | undefined): RateTable {
  const table: RateTable = new Map();
  for (const r of rates ?? []) table.set(r.currency_code, Number(r.rate_to_usd));
  return table;
}

/** Rate of the main currency; 1 when it has no row or a rate of 0. */
export function mainRateOf(rates: RateTable, main: string): number {
  const r = rates.get(main);
  return r === undefined || r === 0 || !Number.isFinite(r) ? 1 : r;
}

export interface Conversion {
  main: string;
  mainRate: number;
  rates: RateTable;
}

export function conversionFor(
  settings: Settings | null | undefined,
  rates: readonly ExchangeRate[] | null | undefined,
): Conversion {
  const table = rateTable(rates);
  const main = mainCurrencyOf(settings);
  return { main, mainRate: mainRateOf(table, main), rates: table };
}

/** The value of an expense in the main currency: the first rule that applies. */
export function valueInMain(
  e: Pick<Expense, "amount" | "currency" | "amount_usd">,
  c: Conversion,
): number {
  if (e.amount_usd !== null && e.amount_usd !== undefined) return Number(e.amount_usd) * c.mainRate;
  const amount = Number(e.amount);
  if (e.currency === c.main) return amount;
  const r = c.rates.get(e.currency);
  if (r !== undefined && r !== 0) return (amount / r) * c.mainRate;
  return amount;
}

export function round2(x: number): number {
  return Math.round(x * 100) / 100;
}
