// Amounts and US dollars: the rules every screen shares. Rates are units of a currency per
// one US dollar (`exchange_rates.rate_to_usd`).
import type { Expense, ExchangeRate, Settings } from "./types";

/** Offered where the settings row or its `enabled_currencies` column is missing. */
export const FALLBACK_CURRENCIES: readonly string[] = ["USD", "EUR", "MAD"];

export type Rates = ReadonlyMap<string, number>;

/** The usable rates by code; a missing, zero, negative or non-numeric rate is no rate. */
export function ratesByCode(rows: readonly ExchangeRate[] | null | undefined): Rates {
  const out = new Map<string, number>();
  for (const row of rows ?? []) {
    const rate = Number(row.rate_to_usd);
    if (Number.isFinite(rate) && rate > 0) out.set(row.currency_code, rate);
  }
  return out;
}

/** `amount_usd` of an expense at save time: amount ÷ rate, or null when the currency has no rate. */
export function toUsd(amount: number, currency: string, rates: Rates): number | null {
  const rate = rates.get(currency);
  return rate === undefined ? null : amount / rate;
}

/** The main currency: the first enabled currency, "USD" when there is none. */
export function mainCurrency(settings: Pick<Settings, "enabled_currencies"> | null | undefined): string {
  const list = settings?.enabled_currencies;
  return Array.isArray(list) && list.length > 0 ? list[0] : "USD";
}

/** The enabled currencies, or the fallback list when the row or the column is missing. */
export function enabledCurrencies(settings: Pick<Settings, "enabled_currencies"> | null | undefined): readonly string[] {
  const list = settings?.enabled_currencies;
  return Array.isArray(list) ? list : FALLBACK_CURRENCIES;
}

/** A US-dollar amount in the main currency; a main currency without a rate counts as rate 1. */
export function usdToMain(amountUsd: number, main: string, rates: Rates): number {
  return amountUsd * (rates.get(main) ?? 1);
}

/** What a screen needs to show amounts in the main currency. */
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

/**
 * The value of an expense in the main currency: the first rule that applies. An amount typed in
 * the main currency is that amount in every figure: it never goes through the dollar and back,
 * which would leave it a few thousandths off (240 MAD at 9.25 comes back as 239.99999999999997)
 * or, once the rates move, off by whatever they moved since the expense was saved.
 */
export function valueInMain(e: Pick<Expense, "amount" | "currency" | "amount_usd">, c: Conversion): number {
  const amount = Number(e.amount);
  // 1. already in the main currency
  if (e.currency === c.main) return amount;
  // 2. the dollar amount saved with the expense
  if (e.amount_usd !== null && e.amount_usd !== undefined) return Number(e.amount_usd) * c.mainRate;
  // 3. through the dollar at today's rate of its own currency
  const r = c.rates.get(e.currency);
  if (r !== undefined) return (amount / r) * c.mainRate;
  // 4. unconverted
  return amount;
}
