// The formatting conventions of the interface. Every screen formats numbers, amounts and
// dates here and inserts the result into its messages as text. Calendar dates (YYYY-MM-DD)
// are always shown as that calendar day, whatever the time zone.
import { calendarDateToLocalNoon, parseCalendarDate } from "@/lib/calendarDate";

type DateInput = string | Date;

function toDate(value: DateInput): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  return calendarDateToLocalNoon(value);
}

const numberFormats = new Map<string, Intl.NumberFormat>();
function numberFormat(locale: string | undefined, options: Intl.NumberFormatOptions): Intl.NumberFormat {
  const key = `${locale ?? ""}|${JSON.stringify(options)}`;
  let f = numberFormats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(locale, options);
    numberFormats.set(key, f);
  }
  return f;
}

// Making a date format is costly (the locale's data is looked up each time), and a chart asks for
// one label per tick on every draw: each format is made once.
const dateFormats = new Map<string, Intl.DateTimeFormat>();
function dateFormat(locale: string | undefined, options?: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ""}|${JSON.stringify(options ?? {})}`;
  let f = dateFormats.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, options);
    dateFormats.set(key, f);
  }
  return f;
}

/**
 * Currency amount: the locale's currency format for `currency`, with `decimals` digits when
 * given, otherwise the currency's standard number of decimals.
 */
export function formatCurrency(amount: number, currency: string, locale: string, decimals?: number): string {
  const options: Intl.NumberFormatOptions = { style: "currency", currency };
  if (decimals !== undefined) {
    options.minimumFractionDigits = decimals;
    options.maximumFractionDigits = decimals;
  }
  try {
    return numberFormat(locale, options).format(amount);
  } catch {
    // A code that is not a valid ISO 4217 code cannot be formatted as a currency.
    return `${formatPlainNumber(amount, decimals ?? 2)} ${currency}`;
  }
}

function formatPlainNumber(n: number, decimals: number): string {
  return (Object.is(n, -0) ? 0 : n).toFixed(decimals);
}

/** Whole number with grouping, no decimals, in the locale's number format. */
export function formatWholeNumber(n: number, locale: string): string {
  return numberFormat(locale, { maximumFractionDigits: 0 }).format(n);
}

/** Plain amount: two decimals, point, no grouping, a blank and the code — in every locale. */
export function formatPlainAmount(amount: number, currency: string): string {
  return `${formatPlainNumber(amount, 2)} ${currency}`;
}

/** A count or page number inserted into a message: plain digits, no grouping. */
export function formatCount(n: number): string {
  return String(n);
}

/** Numeric date: the locale's default short numeric date. */
export function formatNumericDate(value: DateInput, locale: string): string {
  const d = toDate(value);
  return d ? dateFormat(locale).format(d) : String(value);
}

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

/** Fixed date `dd/MM/yyyy`, the same in every locale. */
export function formatFixedDate(value: DateInput): string {
  if (typeof value === "string") {
    const p = parseCalendarDate(value);
    return p ? `${pad2(p.day)}/${pad2(p.month)}/${String(p.year).padStart(4, "0")}` : value;
  }
  return `${pad2(value.getDate())}/${pad2(value.getMonth() + 1)}/${String(value.getFullYear()).padStart(4, "0")}`;
}

/** Date with month name: abbreviated month, day and year in the locale's order. */
export function formatDateWithMonth(value: DateInput, locale: string): string {
  const d = toDate(value);
  return d ? dateFormat(locale, { year: "numeric", month: "short", day: "numeric" }).format(d) : String(value);
}

/** Chart day label: abbreviated month and day in the system's default locale. */
export function formatChartDayLabel(value: DateInput): string {
  const d = toDate(value);
  return d ? dateFormat(undefined, { month: "short", day: "numeric" }).format(d) : String(value);
}

const ENGLISH_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** Fixed English date: `MMM d, yyyy` (or `MMM d` without the year) in every locale. */
export function formatFixedEnglishDate(value: DateInput, withYear = true): string {
  let year: number, month: number, day: number;
  if (typeof value === "string") {
    const p = parseCalendarDate(value);
    if (!p) return value;
    ({ year, month, day } = p);
  } else {
    year = value.getFullYear();
    month = value.getMonth() + 1;
    day = value.getDate();
  }
  const md = `${ENGLISH_MONTHS[month - 1]} ${day}`;
  return withYear ? `${md}, ${String(year).padStart(4, "0")}` : md;
}

/**
 * Makes the first number, currency and date formats of `locale` while the page waits (for the
 * network, say): the first one of a page loads the locale's data, which would otherwise fall on
 * the first draw of a screen full of amounts and chart labels.
 */
export function warmFormats(locale: string): void {
  formatCurrency(0, "USD", locale, 2);
  formatWholeNumber(0, locale);
  formatChartDayLabel(new Date());
}
