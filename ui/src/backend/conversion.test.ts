import { describe, expect, it } from "vitest";
import { enabledCurrencies, mainCurrency, ratesByCode, toUsd, usdToMain } from "./conversion";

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
