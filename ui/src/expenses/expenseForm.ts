// Values, rules and write payloads of the add and edit expense dialogs.
import { enabledCurrencies, ratesByCode, toUsd } from "@/backend/conversion";
import type { ExchangeRate, HomeExpense, Settings } from "@/backend/types";
import { amountProblem, dateProblem, MAX_LENGTH, tooLong, type LimitProblem } from "@/lib/limits";

export interface ExpenseFormValues {
  amount: string;
  currency: string;
  item: string;
  /** Empty for "None". */
  categoryId: string;
  /** Empty for "None". */
  walletId: string;
  merchant: string;
  note: string;
  date: string;
}

/** Codes the currency picker offers: the enabled list as stored (even empty), else the defaults. */
export function currencyList(settings: Settings | null | undefined): string[] {
  return [...enabledCurrencies(settings)];
}

/** The add form's starting currency: the first of the list, USD when the list is empty. */
export function defaultCurrency(settings: Settings | null | undefined): string {
  return currencyList(settings)[0] ?? "USD";
}

export function emptyForm(currency: string, today: string): ExpenseFormValues {
  return { amount: "", currency, item: "", categoryId: "", walletId: "", merchant: "", note: "", date: today };
}

/** The edit form's values for a stored row. */
export function formFromExpense(e: HomeExpense): ExpenseFormValues {
  return {
    amount: String(e.amount),
    currency: e.currency,
    item: e.item,
    categoryId: e.category_id ?? "",
    walletId: e.wallet_id ?? "",
    merchant: e.merchant ?? "",
    note: e.note ?? "",
    date: e.date,
  };
}

export type ExpenseProblems = Record<"amount" | "item" | "merchant" | "note" | "date", LimitProblem | null>;

/** Why each field keeps the values from being saved (null: nothing). Texts and date are optional for callers
 * that only check amount and description. */
export function expenseProblems(
  v: Pick<ExpenseFormValues, "amount" | "item"> & Partial<Pick<ExpenseFormValues, "merchant" | "note" | "date">>,
): ExpenseProblems {
  return {
    amount: amountProblem(v.amount),
    item:
      v.item.trim() === "" ? "descriptionMissing" : tooLong(v.item, MAX_LENGTH.item) ? "textTooLong" : null,
    merchant: tooLong(v.merchant ?? "", MAX_LENGTH.merchant) ? "textTooLong" : null,
    note: tooLong(v.note ?? "", MAX_LENGTH.note) ? "textTooLong" : null,
    date: v.date === undefined ? null : dateProblem(v.date),
  };
}

/** Whether Save may write these values now. */
export function canSave(
  v: Pick<ExpenseFormValues, "amount" | "item"> & Partial<Pick<ExpenseFormValues, "merchant" | "note" | "date">>,
  running: boolean,
): boolean {
  if (running) return false;
  return Object.values(expenseProblems(v)).every((p) => p === null);
}

/** The amount in US dollars at today's rates; null without a rate (or a rate of 0). */
export function amountUsd(
  amount: number,
  currency: string,
  rates: readonly ExchangeRate[] | null | undefined,
): number | null {
  return toUsd(amount, currency, ratesByCode(rates));
}

export interface ExpenseFields {
  amount: number;
  currency: string;
  item: string;
  category_id: string | null;
  wallet_id: string | null;
  merchant: string | null;
  note: string | null;
  date: string;
  amount_usd: number | null;
}

/** The columns both writes set. The description is kept as typed. */
export function expenseFields(
  v: ExpenseFormValues,
  rates: readonly ExchangeRate[] | null | undefined,
): ExpenseFields {
  const amount = Number(v.amount);
  return {
    amount,
    currency: v.currency,
    item: v.item,
    category_id: v.categoryId === "" ? null : v.categoryId,
    wallet_id: v.walletId === "" ? null : v.walletId,
    merchant: v.merchant === "" ? null : v.merchant,
    note: v.note === "" ? null : v.note,
    date: v.date,
    amount_usd: amountUsd(amount, v.currency, rates),
  };
}

export type ExpenseInsert = ExpenseFields & { id: string; user_id: string };

/**
 * The new row, with the id the form made when it opened: a Save repeated after a lost answer
 * sends the same id, so the row cannot be stored twice. Nothing of the voice path.
 */
export function insertPayload(
  id: string,
  userId: string,
  v: ExpenseFormValues,
  rates: readonly ExchangeRate[] | null | undefined,
): ExpenseInsert {
  return { id, user_id: userId, ...expenseFields(v, rates) };
}

/** The changed columns of an edited row; `rate_to_usd` and `updated_at` stay as stored. */
export function updatePayload(
  v: ExpenseFormValues,
  rates: readonly ExchangeRate[] | null | undefined,
): ExpenseFields {
  return expenseFields(v, rates);
}

/** Soft deletion: the current time in UTC with milliseconds. */
export function softDeletePayload(now: Date = new Date()): { deleted_at: string } {
  return { deleted_at: now.toISOString() };
}
