// Period presets of the Home screen, in local calendar days (YYYY-MM-DD texts).
import { daysInMonth, parseCalendarDate, toCalendarDate } from "@/lib/calendarDate";

export const PERIOD_PRESETS = ["today", "last7Days", "currentMonth", "lastMonth"] as const;
export type PeriodPreset = (typeof PERIOD_PRESETS)[number];

export interface Period {
  first: string;
  last: string;
}

function pad(n: number, width = 2): string {
  return String(n).padStart(width, "0");
}

function compose(year: number, month: number, day: number): string {
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** The local calendar day of the computer at the given moment. */
export function localToday(now: Date = new Date()): string {
  return toCalendarDate(now);
}

/** A calendar day moved by a whole number of days (negative moves back). */
export function addDays(date: string, days: number): string {
  const p = parseCalendarDate(date);
  if (!p) throw new Error(`not a calendar date: ${date}`);
  // Day arithmetic on a UTC day number: no time zone or daylight-saving step can interfere.
  const t = Date.UTC(p.year, p.month - 1, p.day) + days * 86_400_000;
  const d = new Date(t);
  return compose(d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate());
}

export function firstOfMonth(date: string): string {
  return `${date.slice(0, 8)}01`;
}

/** The first and last day of the month before the one that holds `date`. */
export function previousMonth(date: string): Period {
  const p = parseCalendarDate(date);
  if (!p) throw new Error(`not a calendar date: ${date}`);
  const year = p.month === 1 ? p.year - 1 : p.year;
  const month = p.month === 1 ? 12 : p.month - 1;
  return { first: compose(year, month, 1), last: compose(year, month, daysInMonth(year, month)) };
}

/** The days a preset covers on the given local day; an unknown preset counts as the current month. */
export function periodFor(preset: string, today: string): Period {
  switch (preset) {
    case "today":
      return { first: today, last: today };
    case "last7Days":
      return { first: addDays(today, -6), last: today };
    case "lastMonth":
      return previousMonth(today);
    case "currentMonth":
    default:
      return { first: firstOfMonth(today), last: today };
  }
}

/** Both days included. YYYY-MM-DD texts order like the days they name. */
export function inPeriod(date: string, period: Period): boolean {
  return date >= period.first && date <= period.last;
}
