import { describe, expect, it } from "vitest";
import type { Settings } from "@/backend/types";
import { mainCurrency } from "@/backend/conversion";
import { conversionFor, valueInMain } from "./money";

const settingsWith = (enabled: string[] | null): Settings => ({
  user_id: "u",
  enabled_currencies: enabled,
  spoken_language_variant_id: null,
  transcription_language: null,
  dictionary_words: [],
  correction_patterns: [],
  webhook_url: null,
});

describe("main currency", () => {
  it.each([
    [null, "USD"],
    [undefined, "USD"],
    [settingsWith(null), "USD"],
    [settingsWith([]), "USD"],
    [settingsWith(["EUR", "USD"]), "EUR"],
    [settingsWith(["MAD"]), "MAD"],
  ])("%j → %s", (s, main) => {
    expect(mainCurrency(s)).toBe(main);
    expect(conversionFor(s, []).main).toBe(main);
  });
});

describe("main rate", () => {
  it.each([
    [["EUR"], [{ currency_code: "EUR", rate_to_usd: 0.92 }], 0.92],
    [["EUR"], [], 1],
    [["EUR"], [{ currency_code: "EUR", rate_to_usd: 0 }], 1],
    [[], [{ currency_code: "EUR", rate_to_usd: 0.92 }], 1],
  ])("%j with %j → %s", (enabled, rates, rate) => {
    expect(conversionFor(settingsWith(enabled), rates).mainRate).toBe(rate);
  });
});

describe("value of an expense in the main currency (EUR at 0.92)", () => {
  const conv = conversionFor(settingsWith(["EUR", "USD", "MAD"]), [
    { currency_code: "EUR", rate_to_usd: 0.92 },
    { currency_code: "MAD", rate_to_usd: 10 },
    { currency_code: "USD", rate_to_usd: 1 },
    { currency_code: "ZZZ", rate_to_usd: 0 },
  ]);
  it.each([
    ["saved dollar amount", { amount: 100, currency: "MAD", amount_usd: 10 }, 9.2],
    ["main currency, no dollar amount", { amount: 50, currency: "EUR", amount_usd: null }, 50],
    ["other currency with a rate", { amount: 100, currency: "MAD", amount_usd: null }, 9.2],
    ["currency without a rate", { amount: 30, currency: "XYZ", amount_usd: null }, 30],
    ["currency with a rate of 0", { amount: 30, currency: "ZZZ", amount_usd: null }, 30],
    ["own amount wins over a dollar amount in the main currency", { amount: 50, currency: "EUR", amount_usd: 60 }, 50],
    ["dollar amount of 0 is a value", { amount: 5, currency: "MAD", amount_usd: 0 }, 0],
  ])("%s", (_name, e, expected) => {
    expect(valueInMain(e, conv)).toBeCloseTo(expected, 10);
  });

  it("before settings and rates arrive, everything counts in USD at rate 1", () => {
    const bare = conversionFor(undefined, undefined);
    expect(bare).toMatchObject({ main: "USD", mainRate: 1 });
    expect(valueInMain({ amount: 100, currency: "MAD", amount_usd: 10 }, bare)).toBe(10);
    expect(valueInMain({ amount: 100, currency: "MAD", amount_usd: null }, bare)).toBe(100);
  });
});
