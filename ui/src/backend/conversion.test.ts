import { describe, expect, it } from "vitest";
import { conversionFor, enabledCurrencies, mainCurrency, ratesByCode, toUsd, usdToMain, valueInMain } from "./conversion";
import type { ExchangeRate } from "./types";

const rates = ratesByCode([
  { currency_code: "MAD", rate_to_usd: 10 },
  { currency_code: "EUR", rate_to_usd: 0.8 },
  { currency_code: "XXX", rate_to_usd: 0 },
  { currency_code: "YYY", rate_to_usd: Number.NaN },
]);

describe("conversion through US dollars", () => {
  it.each([
    [240, "MAD", 24],
    [8, "EUR", 10],
    [5, "USD", null], // no row for USD in this table
    [5, "XXX", null], // a zero rate is no rate
    [5, "YYY", null],
    [5, "JPY", null],
  ])("%d %s → %s USD", (amount, code, usd) => {
    const got = toUsd(amount, code, rates);
    if (usd === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(usd, 10);
  });

  it.each([
    [24, "MAD", 240],
    [10, "EUR", 8],
    [10, "JPY", 10], // a main currency without a rate counts as 1
  ])("%d USD in %s → %d", (usd, main, expected) => {
    expect(usdToMain(usd, main, rates)).toBeCloseTo(expected, 10);
  });

  it.each([
    [{ enabled_currencies: ["MAD", "EUR"] }, "MAD", ["MAD", "EUR"]],
    [{ enabled_currencies: [] }, "USD", []],
    [{ enabled_currencies: null }, "USD", ["USD", "EUR", "MAD"]],
    [null, "USD", ["USD", "EUR", "MAD"]],
  ])("settings %j: main %s, offered %j", (settings, main, offered) => {
    expect(mainCurrency(settings)).toBe(main);
    expect(enabledCurrencies(settings)).toEqual(offered);
  });
});

describe("an amount typed in the main currency is that amount in every figure", () => {
  // Rates when the expense was saved, and today's after a refresh moved them.
  const saved: ExchangeRate[] = [
    { currency_code: "USD", rate_to_usd: 1 },
    { currency_code: "EUR", rate_to_usd: 0.86 },
    { currency_code: "MAD", rate_to_usd: 9.25 },
    { currency_code: "CHF", rate_to_usd: 0.8 },
    { currency_code: "KWD", rate_to_usd: 0.307 },
    { currency_code: "JPY", rate_to_usd: 155 },
  ];
  const moved: ExchangeRate[] = saved.map((r) => (r.currency_code === "MAD" ? { ...r, rate_to_usd: 9.4 } : r));
  const savedUsd = (amount: number, code: string) => toUsd(amount, code, ratesByCode(saved));

  it.each([
    // name, amount, currency, amount_usd as stored, main, rates now
    ["240 EUR, main EUR", 240, "EUR", savedUsd(240, "EUR"), "EUR", saved],
    ["240 MAD, dollar amount stored to the cent (25.95)", 240, "MAD", 25.95, "MAD", saved],
    ["240 MAD after the MAD rate moved from 9.25 to 9.4", 240, "MAD", savedUsd(240, "MAD"), "MAD", moved],
    ["0.3 MAD", 0.3, "MAD", savedUsd(0.3, "MAD"), "MAD", saved],
    ["7.1 CHF", 7.1, "CHF", savedUsd(7.1, "CHF"), "CHF", saved],
    ["45.6 KWD", 45.6, "KWD", savedUsd(45.6, "KWD"), "KWD", saved],
    ["1,000,000,000.01 EUR", 1_000_000_000.01, "EUR", savedUsd(1_000_000_000.01, "EUR"), "EUR", saved],
    ["12.5 JPY with a dollar amount that disagrees", 12.5, "JPY", 99, "JPY", saved],
    ["20 USD, main USD", 20, "USD", 20.000000001, "USD", saved],
    ["a main currency without a rate", 33.33, "XYZ", 12, "XYZ", saved],
    ["an amount read as text", "0.1", "EUR", 0.11627906976744186, "EUR", saved],
  ] as const)("%s", (_name, amount, currency, amountUsd, main, rates) => {
    const c = conversionFor({ enabled_currencies: [main, "USD"] }, rates);
    const e = { amount: amount as number, currency, amount_usd: amountUsd };
    expect(valueInMain(e, c)).toBe(Number(amount));
  });

  it("the round trips those rows stand for would be off", () => {
    // What multiplying the stored dollar amount back gives: none of it is the typed amount.
    const back = (usd: number, rate: number) => usd * rate;
    expect(back(savedUsd(240, "EUR")!, 0.86)).not.toBe(240);
    expect(Math.round(back(25.95, 9.25) * 100) / 100).toBe(240.04);
    expect(Math.round(back(savedUsd(240, "MAD")!, 9.4) * 100) / 100).toBe(243.89);
    expect(back(savedUsd(0.3, "MAD")!, 9.25)).not.toBe(0.3);
    expect(back(savedUsd(7.1, "CHF")!, 0.8)).not.toBe(7.1);
    expect(back(savedUsd(45.6, "KWD")!, 0.307)).not.toBe(45.6);
    expect(back(savedUsd(1_000_000_000.01, "EUR")!, 0.86)).not.toBe(1_000_000_000.01);
  });

  it.each([
    // Rows in another currency still convert, by the saved dollar amount first.
    ["25.95 USD saved, main MAD at 9.4", { amount: 25.95, currency: "USD", amount_usd: 25.95 }, "MAD", moved, 25.95 * 9.4],
    ["100 EUR without a dollar amount, main MAD", { amount: 100, currency: "EUR", amount_usd: null }, "MAD", saved, (100 / 0.86) * 9.25],
    ["240 MAD saved in dollars, main EUR", { amount: 240, currency: "MAD", amount_usd: 25.95 }, "EUR", moved, 25.95 * 0.86],
    ["30 of a currency without a rate", { amount: 30, currency: "XYZ", amount_usd: null }, "EUR", saved, 30],
    ["a dollar amount of 0 is a value", { amount: 5, currency: "MAD", amount_usd: 0 }, "EUR", saved, 0],
  ] as const)("%s", (_name, e, main, rates, expected) => {
    expect(valueInMain(e, conversionFor({ enabled_currencies: [main] }, rates))).toBeCloseTo(expected, 9);
  });
});
