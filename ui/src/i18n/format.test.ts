import { describe, expect, it } from "vitest";
import {
  formatChartDayLabel,
  formatCount,
  formatCurrency,
  formatDateWithMonth,
  formatFixedDate,
  formatFixedEnglishDate,
  formatNumericDate,
  formatPlainAmount,
  formatWholeNumber,
} from "./format";

// Expected texts are those of the locale data shipped with the runtime's ICU; spaces are the
// no-break and narrow no-break spaces the locales use, and Arabic carries direction marks.
describe("currency amount", () => {
  it.each([
    ["en", 1234.5, "EUR", undefined, "\u20ac1,234.50"],
    ["es", 1234.5, "EUR", undefined, "1234,50\u00a0\u20ac"],
    ["fr", 1234.5, "EUR", undefined, "1\u202f234,50\u00a0\u20ac"],
    ["ar", 1234.5, "EUR", undefined, "\u200f1,234.50\u00a0\u20ac"],
    ["en", 1234.5, "MAD", 0, "MAD\u00a01,235"],
    ["fr", 1234.5, "MAD", 0, "1\u202f235\u00a0MAD"],
    ["ar", 1234.5, "MAD", 0, "\u200f1,235\u00a0\u062f.\u0645.\u200f"],
    ["es", 1234.5, "MAD", 0, "1235\u00a0MAD"],
    // the currency's standard decimals when none are given: yen has none
    ["en", 1234.5, "JPY", undefined, "\u00a51,235"],
    ["fr", 1234.5, "JPY", undefined, "1\u202f235\u00a0JPY"],
    ["en", 12, "USD", 2, "$12.00"],
    ["en", 0.005, "USD", 3, "$0.005"],
  ] as const)("%s %d %s decimals=%s", (locale, amount, currency, decimals, expected) => {
    expect(formatCurrency(amount, currency, locale, decimals)).toBe(expected);
  });

  it("falls back to a plain amount for a code that is no currency", () => {
    expect(formatCurrency(3, "not-a-code", "en")).toBe("3.00 not-a-code");
  });
});

describe("whole number with grouping", () => {
  it.each([
    ["en", "1,234,568"],
    ["es", "1.234.568"],
    ["fr", "1\u202f234\u202f568"],
    ["ar", "1,234,568"],
  ])("%s", (locale, expected) => {
    expect(formatWholeNumber(1234567.6, locale)).toBe(expected);
  });
});

describe("plain amount and count are the same in every locale", () => {
  it.each([
    [1234.5, "MAD", "1234.50 MAD"],
    [0, "USD", "0.00 USD"],
    [-0, "USD", "0.00 USD"],
    [9.999, "EUR", "10.00 EUR"],
    [1000000, "JPY", "1000000.00 JPY"],
    [-12.3, "EUR", "-12.30 EUR"],
  ])("%d %s", (amount, code, expected) => {
    expect(formatPlainAmount(amount, code)).toBe(expected);
  });

  it.each([
    [0, "0"],
    [7, "7"],
    [12345, "12345"],
  ])("count %d", (n, expected) => {
    expect(formatCount(n)).toBe(expected);
  });
});

describe("calendar dates keep their day in every time zone", () => {
  it.each([
    ["en", "2024-03-05", "3/5/2024", "Mar 5, 2024"],
    ["es", "2024-03-05", "5/3/2024", "5 mar 2024"],
    ["fr", "2024-03-05", "05/03/2024", "5 mars 2024"],
    ["ar", "2024-03-05", "5\u200f/3\u200f/2024", "5 \u0645\u0627\u0631\u0633 2024"],
    // first and last days of a year, where a UTC reading moves to the neighbouring year
    ["en", "2024-01-01", "1/1/2024", "Jan 1, 2024"],
    ["en", "2023-12-31", "12/31/2023", "Dec 31, 2023"],
    // daylight-saving change days in the tested zones
    ["en", "2024-03-10", "3/10/2024", "Mar 10, 2024"],
    ["en", "2024-11-03", "11/3/2024", "Nov 3, 2024"],
  ])("%s %s", (locale, date, numeric, withMonth) => {
    expect(formatNumericDate(date, locale)).toBe(numeric);
    expect(formatDateWithMonth(date, locale)).toBe(withMonth);
  });

  it.each([
    ["2024-03-05", "05/03/2024", "Mar 5, 2024", "Mar 5"],
    ["2024-01-01", "01/01/2024", "Jan 1, 2024", "Jan 1"],
    ["2023-12-31", "31/12/2023", "Dec 31, 2023", "Dec 31"],
    ["2024-02-29", "29/02/2024", "Feb 29, 2024", "Feb 29"],
  ])("fixed forms of %s", (date, fixed, english, englishShort) => {
    expect(formatFixedDate(date)).toBe(fixed);
    expect(formatFixedEnglishDate(date)).toBe(english);
    expect(formatFixedEnglishDate(date, false)).toBe(englishShort);
  });

  it("formats points in time by their local day", () => {
    const lateEvening = new Date(2024, 0, 31, 23, 30);
    expect(formatFixedDate(lateEvening)).toBe("31/01/2024");
    expect(formatFixedEnglishDate(lateEvening)).toBe("Jan 31, 2024");
  });

  it("chart labels use the system locale and the same day", () => {
    const expected = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" }).format(new Date(2024, 0, 1, 12));
    expect(formatChartDayLabel("2024-01-01")).toBe(expected);
    // The day shown is the first of January, never the 31st of December.
    expect(formatChartDayLabel("2024-01-01")).toMatch(/\b1\b/);
  });

  it("leaves a malformed date as it is", () => {
    expect(formatFixedDate("2024-02-30")).toBe("2024-02-30");
    expect(formatNumericDate("yesterday", "en")).toBe("yesterday");
  });
});
