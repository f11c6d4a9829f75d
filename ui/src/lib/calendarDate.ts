// Calendar dates are YYYY-MM-DD texts naming a day of the local calendar. They are never
// parsed as UTC instants; where a point in time is needed, the day stands for 12:00 local time.

export interface CalendarParts {
  year: number;
  month: number; // 1..12
  day: number; // 1..31
}

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

export function parseCalendarDate(date: string): CalendarParts | null {
  const m = DATE_RE.exec(date);
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

export function daysInMonth(year: number, month: number): number {
  return new Date(year, month, 0).getDate();
}

/** The local noon of a calendar day: safe against daylight-saving jumps at midnight. */
export function calendarDateToLocalNoon(date: string): Date | null {
  const p = parseCalendarDate(date);
  if (!p) return null;
  const d = new Date(p.year, p.month - 1, p.day, 12, 0, 0, 0);
  // Years 0..99 would be mapped to 1900..1999 by the constructor.
  d.setFullYear(p.year);
  return d;
}

function pad(n: number, width = 2): string {
  return String(n).padStart(width, "0");
}

/** The local calendar day of a point in time. */
export function toCalendarDate(d: Date): string {
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}
