import { describe, expect, it } from "vitest";
import { amountProblem, dateProblem, dateWarning, tooLong } from "./limits";

describe("amount bound", () => {
  it.each([
    ["", "amountMissing"],
    ["  ", "amountMissing"],
    ["abc", "amountMissing"],
    ["0", "amountNotPositive"],
    ["-0.01", "amountNotPositive"],
    ["0.001", null],
    ["1000000000000", null],
    ["1000000000000.01", "amountTooLarge"],
    ["1e20", "amountTooLarge"],
    ["Infinity", "amountMissing"],
  ])("%j → %s", (text, problem) => {
    expect(amountProblem(text)).toBe(problem);
  });
});

describe("dates", () => {
  it.each([
    ["1900-01-01", false, null],
    ["2100-12-31", false, null],
    ["1899-12-31", false, "dateOutOfRange"],
    ["2101-01-01", false, "dateOutOfRange"],
    ["2999-06-01", false, "dateOutOfRange"],
    ["2026-02-29", false, "dateOutOfRange"],
    ["", false, "dateMissing"],
    ["", true, null],
  ])("%j (optional %s) → %s", (date, optional, problem) => {
    expect(dateProblem(date, optional)).toBe(problem);
  });

  it.each([
    ["2026-12-16", null],
    ["2027-12-16", null], // exactly a year ahead
    ["2027-12-17", "dateFarAhead"],
    ["1996-12-16", null], // exactly thirty years back
    ["1996-12-15", "dateLongAgo"],
  ])("today 2026-12-16, %s → %s", (date, warning) => {
    expect(dateWarning(date, "2026-12-16")).toBe(warning);
  });

  it("a year ahead of 29 February ends on 28 February", () => {
    expect(dateWarning("2025-02-28", "2024-02-29")).toBeNull();
    expect(dateWarning("2025-03-01", "2024-02-29")).toBe("dateFarAhead");
  });
});

describe("text length counts characters", () => {
  it.each([
    ["a".repeat(10), 10, false],
    ["a".repeat(11), 10, true],
    ["🧾".repeat(10), 10, false], // 20 UTF-16 units, 10 characters
    ["ع".repeat(11), 10, true],
  ])("%j, max %d → %s", (text, max, long) => {
    expect(tooLong(text, max)).toBe(long);
  });
});
