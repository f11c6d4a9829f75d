// The recurring payments' own rules: the default next due date, names of a row's category and
// wallet, the dialog's values, check and write payloads. Pure, so each is tested without React.
import { enabledCurrencies } from "@/backend/conversion";
import { FREQUENCIES, type Frequency, type RecurringExpense, type Settings } from "@/backend/types";
import { addMonthsRolledOver, parseCalendarDate, todayLocal } from "@/lib/calendarDate";
import { amountOf, textOrNull } from "@/lib/formText";
import { amountProblem, dateProblem, MAX_LENGTH, tooLong, type LimitProblem } from "@/lib/limits";

/** A category or wallet as the screen loads it. */
export interface NamedRow {
  id: string;
  name: string;
}

export interface RecurringPage {
  recurring: RecurringExpense[];
  categories: NamedRow[];
  wallets: NamedRow[];
  settings: Pick<Settings, "enabled_currencies"> | null;
}

/**
 * The next due date a new row starts with: the local calendar day one month from `now`, a day
 * the next month lacks running on into the month after (31 January → 3 March, 2 March in a
 * leap year). Counted on the local calendar, never through a UTC instant, so the first and
 * last hours of a local day give that day's answer too.
 */
export function defaultNextDueDate(now: Date = new Date()): string {
  return addMonthsRolledOver(todayLocal(now), 1);
}

/** The name of `id` among the loaded rows, or the raw id when it is not there. */
export function nameOf(rows: readonly NamedRow[], id: string | null): string {
  if (id === null) return "";
  return rows.find((r) => r.id === id)?.name ?? id;
}

export function isFrequency(value: unknown): value is Frequency {
  return (FREQUENCIES as readonly unknown[]).includes(value);
}

export interface RecurringFormValues {
  amount: string;
  currency: string;
  item: string;
  categoryId: string;
  walletId: string;
  merchant: string;
  note: string;
  /** A stored value outside the four frequencies is kept as it is until one is picked. */
  frequency: string;
  nextDueDate: string;
}

/** A new row's values, from the current load, at the moment the dialog opens. */
export function emptyRecurringForm(page: RecurringPage | undefined, now: Date = new Date()): RecurringFormValues {
  return {
    amount: "",
    currency: enabledCurrencies(page?.settings)[0] ?? "USD",
    item: "",
    categoryId: page?.categories[0]?.id ?? "",
    walletId: page?.wallets[0]?.id ?? "",
    merchant: "",
    note: "",
    frequency: "monthly",
    nextDueDate: defaultNextDueDate(now),
  };
}

export function recurringFormFrom(r: RecurringExpense): RecurringFormValues {
  return {
    amount: String(Number(r.amount)),
    currency: r.currency,
    item: r.item,
    categoryId: r.category_id ?? "",
    walletId: r.wallet_id ?? "",
    merchant: r.merchant ?? "",
    note: r.note ?? "",
    frequency: r.frequency,
    nextDueDate: r.next_due_date,
  };
}

export type RecurringProblems = Record<"amount" | "item" | "merchant" | "note" | "nextDueDate", LimitProblem | null>;

/** Why each field keeps Save disabled (null: nothing); texts are checked as they are stored (trimmed). */
export function recurringProblems(
  v: Pick<RecurringFormValues, "amount" | "item" | "nextDueDate"> & Partial<Pick<RecurringFormValues, "merchant" | "note">>,
): RecurringProblems {
  const item = v.item.trim();
  return {
    amount: amountProblem(v.amount),
    item: item === "" ? "descriptionMissing" : tooLong(item, MAX_LENGTH.item) ? "textTooLong" : null,
    merchant: tooLong((v.merchant ?? "").trim(), MAX_LENGTH.merchant) ? "textTooLong" : null,
    note: tooLong((v.note ?? "").trim(), MAX_LENGTH.note) ? "textTooLong" : null,
    nextDueDate: dateProblem(v.nextDueDate),
  };
}

export function canSaveRecurring(
  v: Pick<RecurringFormValues, "amount" | "item" | "nextDueDate"> & Partial<Pick<RecurringFormValues, "merchant" | "note">>,
  running: boolean,
): boolean {
  return !running && Object.values(recurringProblems(v)).every((p) => p === null);
}

export interface RecurringFields {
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
}

export function recurringFields(v: RecurringFormValues): RecurringFields {
  return {
    amount: amountOf(v.amount),
    currency: v.currency,
    item: v.item.trim(),
    category_id: v.categoryId,
    wallet_id: v.walletId,
    merchant: textOrNull(v.merchant),
    note: textOrNull(v.note),
    frequency: v.frequency,
    day_of_month: parseCalendarDate(v.nextDueDate)?.day ?? null,
    next_due_date: v.nextDueDate,
  };
}

export function recurringInsert(
  v: RecurringFormValues,
  id: string,
  userId: string,
): RecurringFields & { id: string; user_id: string; is_active: true } {
  return { ...recurringFields(v), id, user_id: userId, is_active: true };
}
