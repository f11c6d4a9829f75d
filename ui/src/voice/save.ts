// Records written by one save of the reviewed items, and the save's ordered writes.
// Every identity derives from the item's id, so a repeated save upserts the same rows.
import { ratesByCode, toUsd, type Rates } from "@/backend/conversion";
import type { ExchangeRate } from "@/backend/types";
import { addDays, addMonthsClamped, formatCalendarDate, isLeapYear, parseCalendarDate, todayLocal } from "@/lib/calendarDate";
import { amountProblem, dateProblem, LATEST_DATE, MAX_LENGTH, tooLong, type LimitProblem } from "@/lib/limits";
import { amountValue, type VoiceDraftItem } from "./draft";

/** The first due date after `date` for the frequency; unknown frequencies count as monthly. */
export function nextDueDate(date: string, frequency: string): string {
  const d = parseCalendarDate(date);
  if (!d) return date;
  if (frequency === "weekly") return addDays(date, 7);
  if (frequency === "yearly") {
    const year = d.year + 1;
    if (d.month === 2 && d.day === 29 && !isLeapYear(year)) return formatCalendarDate({ year, month: 3, day: 1 });
    return formatCalendarDate({ year, month: d.month, day: d.day });
  }
  return addMonthsClamped(date, frequency === "quarterly" ? 3 : 1);
}

export type ReviewField = "amount" | "item" | "merchant" | "note" | "date" | "dueDate";
export type ReviewProblems = Record<ReviewField, LimitProblem | null>;

/** The fields in the order a card shows them, for the first one to look at. */
export const REVIEW_FIELDS: readonly ReviewField[] = ["amount", "item", "merchant", "note", "date", "dueDate"];

const longer = (text: string, max: number): LimitProblem | null => (tooLong(text.trim(), max) ? "textTooLong" : null);

/**
 * Why each field of a reviewed item would be refused by the database (null: nothing), with the
 * same bounds as the manual forms. Only what the item's kind writes is checked: a debt writes no
 * date or note, an expense no due date. An empty date is not a problem: it is saved as today.
 */
export function reviewProblems(i: VoiceDraftItem): ReviewProblems {
  let date: LimitProblem | null = null;
  if (!i.isDebt && i.date !== "") {
    date = dateProblem(i.date);
    // A recurring payment's next due date must be a storable day too.
    if (date === null && i.isRecurring && nextDueDate(i.date, i.frequency) > LATEST_DATE) date = "dateOutOfRange";
  }
  return {
    amount: amountProblem(i.amount),
    item: i.item.trim() === "" ? "descriptionMissing" : longer(i.item, MAX_LENGTH.item),
    merchant: longer(i.merchant, i.isDebt ? MAX_LENGTH.person : MAX_LENGTH.merchant),
    note: i.isDebt ? null : longer(i.note, MAX_LENGTH.note),
    date,
    dueDate: i.isDebt ? dateProblem(i.debtDueDate, true) : null,
  };
}

export function hasProblem(p: ReviewProblems): boolean {
  return REVIEW_FIELDS.some((f) => p[f] !== null);
}

/** False when any item has a field the database would refuse. */
export function itemsAreValid(items: readonly VoiceDraftItem[]): boolean {
  return items.every((i) => !hasProblem(reviewProblems(i)));
}

export interface ExpenseRecord {
  id: string;
  user_id: string;
  amount: number;
  currency: string;
  item: string;
  category_id: string | null;
  wallet_id: string | null;
  merchant: string | null;
  note: string | null;
  date: string;
  raw_transcript: string;
  amount_usd: number | null;
  rate_to_usd: number | null;
  updated_at: string;
  deleted_at: null;
}

export interface DebtRecord {
  id: string;
  user_id: string;
  amount: number;
  currency: string;
  description: string;
  person: string | null;
  direction: "unspecified";
  due_date: string | null;
  is_settled: false;
  updated_at: string;
  deleted_at: null;
}

export interface RecurringRecord {
  id: string;
  user_id: string;
  amount: number;
  currency: string;
  item: string;
  category_id: string;
  wallet_id: string;
  merchant: string | null;
  note: string | null;
  frequency: string;
  day_of_month: number | null;
  next_due_date: string;
  is_active: true;
  updated_at: string;
  deleted_at: null;
}

export interface SaveRecords {
  expenses: ExpenseRecord[];
  debts: DebtRecord[];
  recurring: RecurringRecord[];
}

export interface SaveContext {
  userId: string;
  transcript: string;
  rates: Rates;
  timestamp: string;
  /** The day an item without a date is saved on (the device's today when absent). */
  today?: string;
}

const orNull = (s: string): string | null => (s.trim() === "" ? null : s.trim());

export function buildSaveRecords(items: readonly VoiceDraftItem[], ctx: SaveContext): SaveRecords {
  const out: SaveRecords = { expenses: [], debts: [], recurring: [] };
  const today = ctx.today ?? todayLocal();
  for (const i of items) {
    const amount = amountValue(i.amount);
    const date = i.date === "" ? today : i.date;
    if (i.isDebt) {
      out.debts.push({
        id: `voice-debt-${i.id}`,
        user_id: ctx.userId,
        amount,
        currency: i.currency,
        description: i.item.trim(),
        person: orNull(i.merchant),
        direction: "unspecified",
        due_date: i.debtDueDate === "" ? null : i.debtDueDate,
        is_settled: false,
        updated_at: ctx.timestamp,
        deleted_at: null,
      });
      continue;
    }
    const rate = ctx.rates.get(i.currency) ?? null;
    out.expenses.push({
      id: i.id,
      user_id: ctx.userId,
      amount,
      currency: i.currency,
      item: i.item.trim(),
      category_id: i.categoryId === "" ? null : i.categoryId,
      wallet_id: i.walletId === "" ? null : i.walletId,
      merchant: orNull(i.merchant),
      note: orNull(i.note),
      date,
      raw_transcript: ctx.transcript,
      amount_usd: toUsd(amount, i.currency, ctx.rates),
      rate_to_usd: rate,
      updated_at: ctx.timestamp,
      deleted_at: null,
    });
    if (i.isRecurring) {
      out.recurring.push({
        id: `voice-recurring-${i.id}`,
        user_id: ctx.userId,
        amount,
        currency: i.currency,
        item: i.item.trim(),
        category_id: i.categoryId,
        wallet_id: i.walletId === "" ? "personal" : i.walletId,
        merchant: orNull(i.merchant),
        note: orNull(i.note),
        frequency: i.frequency,
        day_of_month: parseCalendarDate(date)?.day ?? null,
        next_due_date: nextDueDate(date, i.frequency),
        is_active: true,
        updated_at: ctx.timestamp,
        deleted_at: null,
      });
    }
  }
  return out;
}

/** The part of the backend client a save uses. */
export interface SaveBackend {
  getUserId(): Promise<string | null>;
  upsert(table: "expenses" | "debts" | "recurring_expenses", rows: object[], onConflict: string): Promise<void>;
  invalidate(): Promise<void>;
}

export type SaveOutcome = { ok: true; count: number } | { ok: false; error: "auth" | "saving" };

/**
 * Writes the items: the user check, then one upsert per non-empty list in the order
 * expenses, debts, recurring payments, stopping at the first failure.
 */
export async function saveVoiceItems(
  backend: SaveBackend,
  items: readonly VoiceDraftItem[],
  transcript: string,
  exchangeRates: readonly ExchangeRate[],
  now: () => Date = () => new Date(),
): Promise<SaveOutcome> {
  let userId: string | null;
  try {
    userId = await backend.getUserId();
  } catch {
    userId = null;
  }
  if (!userId) return { ok: false, error: "auth" };
  const records = buildSaveRecords(items, {
    userId,
    transcript,
    rates: ratesByCode(exchangeRates),
    timestamp: now().toISOString(),
  });
  try {
    if (records.expenses.length) await backend.upsert("expenses", records.expenses, "id");
    if (records.debts.length) await backend.upsert("debts", records.debts, "id,user_id");
    if (records.recurring.length)
      await backend.upsert("recurring_expenses", records.recurring, "id,user_id");
  } catch {
    return { ok: false, error: "saving" };
  }
  await backend.invalidate();
  return { ok: true, count: items.length };
}
