// Bounds that keep stored money, texts and dates sound and drawable. The database checks the same
// bounds (supabase/migrations/20261216000300_input_limits.sql), and ai-process holds its answers to
// them; the forms explain them before Save.
import { addMonthsClamped, isCalendarDate } from "./calendarDate";

/**
 * Largest amount: 10^12 (one trillion) in any currency. With two decimals that is 10^14
 * hundredths, well inside the integers a JavaScript number holds exactly (2^53), so sums of many
 * such amounts stay exact to the cent, and the widest formatted value still fits the Total card
 * and the ring's centre.
 */
export const MAX_AMOUNT = 1_000_000_000_000;

/** Longest texts, in characters (Unicode code points, as the database counts them). */
export const MAX_LENGTH = {
  item: 200, // expense and recurring description, debt description
  merchant: 100,
  note: 1000,
  person: 100,
} as const;

/** The only dates stored at all; any other is a typing slip. */
export const EARLIEST_DATE = "1900-01-01";
export const LATEST_DATE = "2100-12-31";

/** Dates further than these from today are stored, but the form asks for a second look. */
export const WARN_MONTHS_AHEAD = 12;
export const WARN_YEARS_BACK = 30;

export type LimitProblem =
  | "amountMissing"
  | "amountNotPositive"
  | "amountTooLarge"
  | "descriptionMissing"
  | "textTooLong"
  | "dateMissing"
  | "dateOutOfRange";

export type DateWarning = "dateFarAhead" | "dateLongAgo";

/** Why an amount field's text cannot be saved; null when it can. */
export function amountProblem(text: string): LimitProblem | null {
  if (text.trim() === "") return "amountMissing";
  const n = Number(text);
  if (!Number.isFinite(n)) return "amountMissing";
  if (n <= 0) return "amountNotPositive";
  if (n > MAX_AMOUNT) return "amountTooLarge";
  return null;
}

export function characterCount(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

export function tooLong(text: string, max: number): boolean {
  return text.length > max && characterCount(text) > max;
}

/** Why a date cannot be saved; null when it can. An empty date is allowed only when optional. */
export function dateProblem(date: string, optional = false): LimitProblem | null {
  if (date === "") return optional ? null : "dateMissing";
  if (!isCalendarDate(date)) return "dateOutOfRange";
  if (date < EARLIEST_DATE || date > LATEST_DATE) return "dateOutOfRange";
  return null;
}

/** A date to look at twice: more than a year ahead of today, or decades back. */
export function dateWarning(date: string, today: string): DateWarning | null {
  if (!isCalendarDate(date) || !isCalendarDate(today)) return null;
  if (date > addMonthsClamped(today, WARN_MONTHS_AHEAD)) return "dateFarAhead";
  if (date < addMonthsClamped(today, -12 * WARN_YEARS_BACK)) return "dateLongAgo";
  return null;
}
