// Number and date texts of the Home screen and its dialogs.
import { calendarDateToLocalNoon, parseCalendarDate } from "@/lib/calendarDate";

/** Two decimals, a point, no grouping, a blank and the code: the same in every locale. */
export function plainAmount(amount: number, currency: string): string {
  return `${Number(amount).toFixed(2)} ${currency}`;
}

/** dd/MM/yyyy of the stored calendar day, never shifted by the time zone. */
export function fixedDate(date: string): string {
  const p = parseCalendarDate(date);
  if (!p) return date;
  return `${String(p.day).padStart(2, "0")}/${String(p.month).padStart(2, "0")}/${String(p.year).padStart(4, "0")}`;
}

const currencyFormats = new Map<string, Intl.NumberFormat>();

/** The interface locale's currency format with a fixed number of decimals. */
export function formatCurrency(value: number, currency: string, locale: string, decimals: number): string {
  const key = `${locale}|${currency}|${decimals}`;
  let f = currencyFormats.get(key);
  if (!f) {
    try {
      f = new Intl.NumberFormat(locale, {
        style: "currency",
        currency,
        minimumFractionDigits: decimals,
        maximumFractionDigits: decimals,
      });
    } catch {
      // A code the platform does not know as a currency: the number and the code.
      const n = new Intl.NumberFormat(locale, { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
      f = { format: (x: number) => `${n.format(x)} ${currency}` } as Intl.NumberFormat;
    }
    currencyFormats.set(key, f);
  }
  return f.format(value);
}

/** A whole number with the interface locale's grouping. */
export function formatWhole(value: number, locale: string): string {
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(value);
}

const dayLabelFormats = new Map<string, Intl.DateTimeFormat>();

/** Short month name and day number; by default in the system's locale, not the interface's. */
export function chartDayLabel(date: string, locale?: string): string {
  const d = calendarDateToLocalNoon(date);
  if (!d) return date;
  const key = locale ?? "";
  let f = dayLabelFormats.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, { month: "short", day: "numeric" });
    dayLabelFormats.set(key, f);
  }
  return f.format(d);
}
