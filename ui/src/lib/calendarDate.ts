// Calendar dates are YYYY-MM-DD texts naming a day of the local calendar. They are never
// parsed as UTC instants; where a point in time is needed, the day stands for 12:00 local time.
// All day and month arithmetic below works on the year/month/day numbers themselves, so no
// time zone or daylight-saving step can shift a day. This module is the one place for it.

export interface CalendarParts {
  year: number;
  month: number; // 1..12
  day: number; // 1..31
}

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

export function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

/** Days of a month; `month` is 1..12. */
export function daysInMonth(year: number, month: number): number {
  if (month === 2) return isLeapYear(year) ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** The day a text names, or null unless it is exactly YYYY-MM-DD and a real calendar day. */
export function parseCalendarDate(text: unknown): CalendarParts | null {
  if (typeof text !== "string") return null;
  const m = DATE_RE.exec(text);
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

export function isCalendarDate(text: unknown): text is string {
  return parseCalendarDate(text) !== null;
}

function pad(n: number, width = 2): string {
  return String(n).padStart(width, "0");
}

export function formatCalendarDate({ year, month, day }: CalendarParts): string {
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** The local calendar day of a point in time. */
export function toCalendarDate(d: Date): string {
  return formatCalendarDate({ year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate() });
}

/** Today in the computer's own calendar (not the UTC day). */
export function todayLocal(now: Date = new Date()): string {
  return toCalendarDate(now);
}

/** A wall-clock time of a calendar day in the computer's own zone; null for a non-day. */
export function calendarDateAtLocalTime(
  date: string,
  hours: number,
  minutes = 0,
  seconds = 0,
  milliseconds = 0,
): Date | null {
  const p = parseCalendarDate(date);
  if (!p) return null;
  const d = new Date(p.year, p.month - 1, p.day, hours, minutes, seconds, milliseconds);
  // Years 0..99 would be mapped to 1900..1999 by the constructor.
  d.setFullYear(p.year, p.month - 1, p.day);
  return d;
}

/** The local noon of a calendar day: safe against daylight-saving jumps at midnight. */
export function calendarDateToLocalNoon(date: string): Date | null {
  return calendarDateAtLocalTime(date, 12);
}

/** A day moved by a whole number of days (negative moves back). */
function addDaysToParts(d: CalendarParts, n: number): CalendarParts {
  let { year, month, day } = d;
  day += n;
  while (day > daysInMonth(year, month)) {
    day -= daysInMonth(year, month);
    month += 1;
    if (month > 12) {
      month = 1;
      year += 1;
    }
  }
  while (day < 1) {
    month -= 1;
    if (month < 1) {
      month = 12;
      year -= 1;
    }
    day += daysInMonth(year, month);
  }
  return { year, month, day };
}

/** Same day `n` months later, pulled back to the month's last day when it is shorter. */
function addMonthsClampedToParts(d: CalendarParts, n: number): CalendarParts {
  const index = d.year * 12 + (d.month - 1) + n;
  const year = Math.floor(index / 12);
  const month = index - year * 12 + 1;
  return { year, month, day: Math.min(d.day, daysInMonth(year, month)) };
}

/**
 * Same day `n` months later; a day the target month lacks runs on into the next month
 * (31 January + 1 month = 3 March, or 2 March in a leap year), as a wall calendar counts it.
 */
function addMonthsRolledOverToParts(d: CalendarParts, n: number): CalendarParts {
  const first = addMonthsClampedToParts({ ...d, day: 1 }, n);
  return addDaysToParts(first, d.day - 1);
}

function mustParse(date: string): CalendarParts {
  const p = parseCalendarDate(date);
  if (!p) throw new Error(`not a calendar date: ${date}`);
  return p;
}

/** A calendar day moved by a whole number of days (negative moves back). Throws on a non-day. */
export function addDays(date: string, days: number): string {
  return formatCalendarDate(addDaysToParts(mustParse(date), days));
}

/** A calendar day moved by whole months, clamped to the target month's end. Throws on a non-day. */
export function addMonthsClamped(date: string, months: number): string {
  return formatCalendarDate(addMonthsClampedToParts(mustParse(date), months));
}

/** A calendar day moved by whole months, surplus days rolling into the next month. Throws on a non-day. */
export function addMonthsRolledOver(date: string, months: number): string {
  return formatCalendarDate(addMonthsRolledOverToParts(mustParse(date), months));
}

/** Days from 1970-01-01 to a calendar day (negative before it), on the proleptic Gregorian calendar. */
function dayNumber({ year, month, day }: CalendarParts): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear = Math.floor((153 * ((month + 9) % 12) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

/**
 * Whole calendar days from `from` to `to` (negative when `to` is earlier). Counted on the
 * calendar, not in hours, so a day of 23 or 25 hours still counts as one. Throws on a non-day.
 */
export function daysBetween(from: string, to: string): number {
  return dayNumber(mustParse(to)) - dayNumber(mustParse(from));
}
