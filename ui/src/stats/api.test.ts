import { describe, expect, it } from "vitest";
import { joinDashboard } from "./api";

type Results = Parameters<typeof joinDashboard>[0];
const ok = <T,>(value: T): PromiseSettledResult<T> => ({ status: "fulfilled", value });
const failed = (reason: string): PromiseSettledResult<never> => ({ status: "rejected", reason: new Error(reason) });

describe("joining the five answers", () => {
  it("gives empty lists and no settings where the backend answered nothing", () => {
    const joined = joinDashboard([ok(null), ok(null), ok(null), ok(null), ok(null)] as unknown as Results);
    expect(joined).toEqual({ expenses: [], categories: [], wallets: [], settings: null, exchangeRates: [] });
  });

  it.each([
    // which requests failed (by position) → the one reported
    [[1, 3], "categories"],
    [[4, 0], "expenses"],
    [[2], "wallets"],
    [[4], "exchange_rates"],
  ])("with failures at %j reports the first in request order (%s)", (positions, reported) => {
    const names = ["expenses", "categories", "wallets", "settings", "exchange_rates"];
    const results = names.map((n, i) => (positions.includes(i) ? failed(n) : ok([]))) as unknown as Results;
    expect(() => joinDashboard(results)).toThrow(reported);
  });
});
