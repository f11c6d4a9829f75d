import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { todayLocal } from "@/lib/calendarDate";
import { inPeriod, periodFor } from "./period";

// Late in the local evening: in zones west of UTC the UTC day has already moved on,
// in zones east of it the UTC day is still the same. The local day must win either way.
function lateEvening(year: number, month: number, day: number): Date {
  return new Date(year, month - 1, day, 23, 45, 0);
}

describe("periods on the local calendar", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    // now (local, late evening), preset, first, last
    [[2024, 3, 1], "currentMonth", "2024-03-01", "2024-03-01"],
    [[2024, 3, 17], "currentMonth", "2024-03-01", "2024-03-17"],
    [[2024, 3, 17], "today", "2024-03-17", "2024-03-17"],
    [[2024, 3, 17], "last7Days", "2024-03-11", "2024-03-17"],
    [[2024, 3, 3], "last7Days", "2024-02-26", "2024-03-03"],
    [[2025, 1, 2], "last7Days", "2024-12-27", "2025-01-02"],
    [[2024, 3, 10], "lastMonth", "2024-02-01", "2024-02-29"],
    [[2023, 3, 10], "lastMonth", "2023-02-01", "2023-02-28"],
    [[2100, 3, 1], "lastMonth", "2100-02-01", "2100-02-28"],
    [[2000, 3, 31], "lastMonth", "2000-02-01", "2000-02-29"],
    [[2025, 1, 1], "lastMonth", "2024-12-01", "2024-12-31"],
    [[2025, 1, 31], "lastMonth", "2024-12-01", "2024-12-31"],
    [[2024, 5, 31], "lastMonth", "2024-04-01", "2024-04-30"],
    [[2024, 3, 17], "nonsense", "2024-03-01", "2024-03-17"],
  ] as const)("%j %s → %s … %s", ([y, m, d], preset, first, last) => {
    vi.setSystemTime(lateEvening(y, m, d));
    expect(periodFor(preset, todayLocal())).toEqual({ first, last });
  });
});

describe("last7Days edges", () => {
  it.each([
    ["2024-03-11", true], // six days back
    ["2024-03-10", false], // seven days back
    ["2024-03-17", true],
    ["2024-03-18", false],
  ])("%s included: %s", (date, included) => {
    expect(inPeriod(date, periodFor("last7Days", "2024-03-17"))).toBe(included);
  });
});

describe("currentMonth on the 1st", () => {
  it.each([
    ["2024-03-01", true],
    ["2024-03-02", false], // later in the month: not yet
    ["2024-02-29", false],
  ])("%s included: %s", (date, included) => {
    expect(inPeriod(date, periodFor("currentMonth", "2024-03-01"))).toBe(included);
  });
});
