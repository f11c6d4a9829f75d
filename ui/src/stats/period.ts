// The Stats screen's period: seven presets and a custom range, each a span of whole local
// calendar days (YYYY-MM-DD texts, both ends included), its length in days and the baseline
// span of the same length just before it.
import {
  addDays,
  addMonthsClamped,
  calendarDateAtLocalTime,
  daysBetween,
  toCalendarDate,
  todayLocal,
} from "@/lib/calendarDate";
import { firstOfMonth, previousMonth, type Period } from "@/expenses/period";

export type { Period };

/** The presets in the order the picker offers them; each is also its label's message key. */
export const STATS_PRESETS = [
  "today",
  "yesterday",
  "last7Days",
  "currentMonth",
  "lastMonth",
  "lastTrimester",
  "lastYear",
] as const;
export type StatsPreset = (typeof STATS_PRESETS)[number];

/** The chosen period, with the preset that made it ("custom" for a range picked in the calendar). */
export interface StatsPeriod extends Period {
  preset: StatsPreset | "custom";
}

/** The days a preset covers when the current local date and time is `now`. */
export function presetPeriod(preset: StatsPreset, now: Date = new Date()): StatsPeriod {
  const today = todayLocal(now);
  switch (preset) {
    case "today":
      return { preset, first: today, last: today };
    case "yesterday": {
      const day = addDays(today, -1);
      return { preset, first: day, last: day };
    }
    case "last7Days":
      return { preset, first: addDays(today, -6), last: today };
    case "currentMonth":
      return { preset, first: firstOfMonth(today), last: today };
    case "lastMonth":
      return { preset, ...previousMonth(today) };
    case "lastTrimester":
      return { preset, first: addMonthsClamped(firstOfMonth(today), -3), last: today };
    case "lastYear":
      return { preset, first: `${today.slice(0, 4)}-01-01`, last: today };
  }
}

type DayInput = Date | string;

function asDay(d: DayInput): string {
  return typeof d === "string" ? d : toCalendarDate(d);
}

/** A range picked in the calendar: from the start day to the end day, or the start day alone. */
export function customPeriod(start: DayInput, end?: DayInput | null): StatsPeriod {
  const a = asDay(start);
  const b = end === undefined || end === null ? a : asDay(end);
  return a <= b ? { preset: "custom", first: a, last: b } : { preset: "custom", first: b, last: a };
}

/** The period's bounds as local date-times: midnight of its first day, the last millisecond of its last. */
export function periodBounds(p: Period): { from: Date; to: Date } {
  return {
    from: calendarDateAtLocalTime(p.first, 0)!,
    to: calendarDateAtLocalTime(p.last, 23, 59, 59, 999)!,
  };
}

/**
 * The number of calendar days the period covers, at least 1. Counted on the calendar: a week
 * that crosses a daylight-saving change is 7 days, although it lasts 167 or 169 hours.
 */
export function periodLength(p: Period): number {
  return Math.max(1, daysBetween(p.first, p.last) + 1);
}

/** The N days just before the period, N being its length. */
export function baselineSpan(p: Period): Period {
  const n = periodLength(p);
  return { first: addDays(p.first, -n), last: addDays(p.first, -1) };
}

/**
 * Whether an expense's day belongs to a span. The day stands for its local noon, which lies
 * between a span's local midnight and its last millisecond exactly when the day is one of the
 * span's days, so comparing the texts gives the same answer without making a date per row.
 */
export function belongsTo(date: string, span: Period): boolean {
  return date >= span.first && date <= span.last;
}
