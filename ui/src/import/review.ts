// The reviewed rows of an import: each statement row becomes a proposed expense (positive
// amount, currency, category proposal) with the reference that keeps it from being stored twice.
import type { ExpenseFields } from "@/expenses/expenseForm";
import { ratesByCode, toUsd } from "@/backend/conversion";
import type { Category, ExchangeRate } from "@/backend/types";
import { MAX_AMOUNT } from "@/lib/limits";
import { proposeCategory } from "./categories";
import { cleanText, type Statement, type StatementRow } from "./statement";

export interface ReviewRow {
  /** The bank's transaction id where the file has one, else a key of day, amount and text. */
  ref: string;
  date: string;
  /** Money out as a positive amount; money in keeps its sign here and is left out by default. */
  amount: number;
  currency: string;
  item: string;
  merchant: string | null;
  categoryId: string | null;
  /** Money in (or nothing at all): not an expense unless the user ticks it. */
  credit: boolean;
  /** Already stored by an earlier import: never sent again. */
  known: boolean;
  selected: boolean;
  line: number;
}

/** Amount written for a key: signed, two decimals. */
function keyAmount(n: number): string {
  return (Math.round(n * 100) / 100).toFixed(2);
}

/**
 * The reference of each row. Rows without a bank id are keyed by day, signed amount and text;
 * the second identical row of a file (two equal coffees on one day) gets "#2", so that the same
 * file read again gives the same keys and a different file with one of them gives it once.
 */
export function rowRefs(rows: readonly StatementRow[]): string[] {
  const seen = new Map<string, number>();
  return rows.map((r) => {
    const base = r.bankId ?? `key:${r.date}|${keyAmount(r.amount)}|${cleanText(`${r.payee ?? ""} ${r.description}`).toLowerCase().slice(0, 300)}`;
    const n = (seen.get(base) ?? 0) + 1;
    seen.set(base, n);
    return n === 1 ? base : `${base}#${n}`;
  });
}

export interface ReviewContext {
  /** The currency of rows the file gives none for: the file's, else the main currency. */
  fallbackCurrency: string;
  categories: readonly Category[];
}

export function reviewRows(statement: Statement, ctx: ReviewContext): ReviewRow[] {
  const refs = rowRefs(statement.rows);
  const currency = statement.currency ?? ctx.fallbackCurrency;
  return statement.rows.map((r, i) => {
    const credit = !(r.amount < 0);
    const item = (r.description || r.payee || "").slice(0, 200);
    return {
      ref: refs[i],
      date: r.date,
      amount: Math.abs(r.amount),
      currency: r.currency ?? currency,
      item,
      merchant: r.payee && r.payee !== item ? r.payee.slice(0, 100) : null,
      categoryId: proposeCategory(`${r.payee ?? ""} ${r.description}`, r.categoryHint, ctx.categories),
      credit,
      known: false,
      selected: !credit,
      line: r.line,
    };
  });
}

/** Marks the rows whose reference is already stored, and unticks them. */
export function markKnown(rows: readonly ReviewRow[], known: ReadonlySet<string>): ReviewRow[] {
  return rows.map((r) => (known.has(r.ref) ? { ...r, known: true, selected: false } : r));
}

export interface ImportRowPayload extends ExpenseFields {
  id: string;
  bank_ref: string;
}

/** Whether a row can be stored as an expense: an amount above zero and some text. */
export function rowStorable(r: ReviewRow): boolean {
  return r.amount > 0 && r.amount <= MAX_AMOUNT && r.item.trim().length > 0 && /^[A-Z]{3}$/.test(r.currency);
}

export function importPayload(rows: readonly ReviewRow[], walletId: string | null, rates: readonly ExchangeRate[], newId: () => string): ImportRowPayload[] {
  const byCode = ratesByCode(rates);
  return rows
    .filter((r) => r.selected && !r.known && rowStorable(r))
    .map((r) => {
      return {
        id: newId(),
        amount: r.amount,
        currency: r.currency,
        item: r.item,
        category_id: r.categoryId,
        wallet_id: walletId,
        merchant: r.merchant,
        note: null,
        date: r.date,
        amount_usd: toUsd(r.amount, r.currency, byCode),
        bank_ref: r.ref,
      };
    });
}
