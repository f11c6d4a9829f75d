import { describe, expect, it } from "vitest";
import { chartDayLabel, fixedDate, formatCurrency, formatWhole, plainAmount } from "./format";

describe("fixed texts", () => {
  it.each([
    [1234.5, "EUR", "1234.50 EUR"],
    [0.001, "MAD", "0.00 MAD"],
    [100, "USD", "100.00 USD"],
  ])("plain amount %s %s", (amount, currency, text) => {
    expect(plainAmount(amount, currency)).toBe(text);
  });

  it.each([
    ["2024-03-01", "01/03/2024"],
    ["2024-12-31", "31/12/2024"],
    ["2025-01-01", "01/01/2025"],
  ])("fixed date %s", (date, text) => {
    expect(fixedDate(date)).toBe(text);
  });
});

describe("locale texts", () => {
  it.each([
    ["en", 1234.5, "EUR", 2, "€1,234.50"],
    ["en", 1234.5, "EUR", 0, "€1,235"],
    ["fr", 9.2, "EUR", 2, "9,20\u00a0€"],
  ])("%s currency %s %s/%i", (locale, value, currency, decimals, text) => {
    expect(formatCurrency(value, currency, locale, decimals)).toBe(text);
  });

  it("whole numbers are grouped", () => {
    expect(formatWhole(12345.6, "en")).toBe("12,346");
  });

  it.each([
    ["2024-03-01", "en-US", "Mar 1"],
    ["2024-12-31", "en-US", "Dec 31"],
    ["2024-03-10", "en-US", "Mar 10"], // daylight-saving change in America
    ["2024-03-01", "fr-FR", "1 mars"],
  ])("chart label of %s in %s names that very day", (date, locale, text) => {
    expect(chartDayLabel(date, locale)).toBe(text);
  });
});
