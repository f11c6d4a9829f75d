// Period presets of the Home screen, in local calendar days (YYYY-MM-DD texts).
import { addDays, addMonthsClamped, formatCalendarDate, parseCalendarDate } from "@/lib/calendarDate";

export const PERIOD_PRESETS = ["today", "last7Days", "currentMonth", "lastMonth"] as const;
export type PeriodPreset = (typeof PERIOD_PRESETS)[number];

export interface Period {
  first: string;
  last: string;
}

export function firstOfMonth(date: string): string {
  return `${date.slice(0, 8)}01`;
}

/** The first and last day of the month before the one that holds `date`. */
export function previousMonth(date: string): Period {
  const p = parseCalendarDate(date);
  if (!p) throw new Error(`not a calendar date: ${date}`);
  const first = formatCalendarDate({ ...p, day: 1 });
  return { first: addMonthsClamped(first, -1), last: addDays(first, -1) };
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
