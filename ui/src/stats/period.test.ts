import { describe, expect, it } from "vitest";
import { baselineSpan, belongsTo, customPeriod, periodBounds, periodLength, presetPeriod, STATS_PRESETS } from "./period";

// Local wall-clock moments: the tests run in several time zones and each must give the same days.
const local = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min, 0, 0);

describe("presets", () => {
  it("are offered in this order", () => {
    expect(STATS_PRESETS).toEqual(["today", "yesterday", "last7Days", "currentMonth", "lastMonth", "lastTrimester", "lastYear"]);
  });

  it.each([
    // local now, preset, first, last
    [local(2026, 12, 14, 23, 59), "today", "2026-12-14", "2026-12-14"],
    [local(2026, 12, 14, 0, 0), "yesterday", "2026-12-13", "2026-12-13"],
    [local(2025, 1, 1, 0, 30), "yesterday", "2024-12-31", "2024-12-31"],
    [local(2026, 12, 14), "last7Days", "2026-12-08", "2026-12-14"],
    [local(2024, 3, 3), "last7Days", "2024-02-26", "2024-03-03"],
    [local(2026, 12, 14), "currentMonth", "2026-12-01", "2026-12-14"],
    [local(2024, 3, 1, 0, 5), "currentMonth", "2024-03-01", "2024-03-01"],
    [local(2024, 3, 31), "lastMonth", "2024-02-01", "2024-02-29"],
    [local(2025, 1, 10), "lastMonth", "2024-12-01", "2024-12-31"],
    [local(2026, 12, 14), "lastTrimester", "2026-09-01", "2026-12-14"],
    [local(2025, 2, 28), "lastTrimester", "2024-11-01", "2025-02-28"],
    [local(2026, 12, 14), "lastYear", "2026-01-01", "2026-12-14"],
    [local(2026, 1, 1, 23, 59), "lastYear", "2026-01-01", "2026-01-01"],
  ] as const)("at %s, %s covers %s … %s", (now, preset, first, last) => {
    expect(presetPeriod(preset, now)).toEqual({ preset, first, last });
  });
});

describe("custom range", () => {
  it.each([
    [[local(2024, 3, 5, 0)], "2024-03-05", "2024-03-05"],
    [[local(2024, 3, 5, 0), null], "2024-03-05", "2024-03-05"],
    [[local(2024, 3, 5, 0), local(2024, 3, 9, 0)], "2024-03-05", "2024-03-09"],
    [[local(2024, 3, 9, 0), local(2024, 3, 5, 0)], "2024-03-05", "2024-03-09"],
    [["2024-10-27", "2024-11-03"], "2024-10-27", "2024-11-03"],
  ] as const)("%j gives %s … %s", (args, first, last) => {
    expect(customPeriod(...(args as unknown as Parameters<typeof customPeriod>))).toEqual({ preset: "custom", first, last });
  });

  it("is bounded by a local midnight and the last millisecond of the last day", () => {
    const { from, to } = periodBounds(customPeriod("2024-11-01", "2024-11-03"));
    expect([from.getDate(), from.getHours(), from.getMinutes(), from.getMilliseconds()]).toEqual([1, 0, 0, 0]);
    expect([to.getDate(), to.getHours(), to.getMinutes(), to.getSeconds(), to.getMilliseconds()]).toEqual([3, 23, 59, 59, 999]);
  });
});

describe("length and baseline, in calendar days", () => {
  it.each([
    // first, last, length, baseline first, baseline last
    ["2024-03-17", "2024-03-17", 1, "2024-03-16", "2024-03-16"],
    ["2024-03-01", "2024-03-01", 1, "2024-02-29", "2024-02-29"],
    ["2024-03-01", "2024-03-14", 14, "2024-02-16", "2024-02-29"],
    ["2025-03-01", "2025-03-14", 14, "2025-02-15", "2025-02-28"],
    // Weeks across clock changes (America, Europe): 7 days, not 8, whatever the hours say.
    ["2024-10-28", "2024-11-03", 7, "2024-10-21", "2024-10-27"],
    ["2024-11-01", "2024-11-07", 7, "2024-10-25", "2024-10-31"],
    ["2024-03-08", "2024-03-14", 7, "2024-03-01", "2024-03-07"],
    ["2024-10-25", "2024-10-31", 7, "2024-10-18", "2024-10-24"],
    ["2024-02-01", "2024-02-29", 29, "2024-01-03", "2024-01-31"],
    ["2024-09-01", "2024-12-14", 105, "2024-05-19", "2024-08-31"],
    ["2024-01-01", "2024-12-31", 366, "2022-12-31", "2023-12-31"],
  ])("%s … %s: %i days, baseline %s … %s", (first, last, n, bFirst, bLast) => {
    const p = { first, last };
    expect(periodLength(p)).toBe(n);
    expect(baselineSpan(p)).toEqual({ first: bFirst, last: bLast });
  });
});

describe("membership by local noon", () => {
  const period = customPeriod("2024-11-01", "2024-11-03");
  it.each([
    ["2024-10-31", false],
    ["2024-11-01", true],
    ["2024-11-03", true],
    ["2024-11-04", false],
    ["2023-11-02", false],
  ])("%s: %s, as its local noon lies between the bounds or not", (date, inside) => {
    const { from, to } = periodBounds(period);
    const [y, m, d] = date.split("-").map(Number);
    const noon = new Date(y, m - 1, d, 12).getTime();
    expect(noon >= from.getTime() && noon <= to.getTime()).toBe(inside);
    expect(belongsTo(date, period)).toBe(inside);
  });
});
