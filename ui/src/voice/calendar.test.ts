import { afterEach, describe, expect, it, vi } from "vitest";
import { isValidDay, todayLocal } from "./calendar";
import { nextDueDate } from "./save";

describe("isValidDay", () => {
  it.each([
    ["2024-02-29", true],
    ["2023-02-29", false],
    ["2024-02-30", false],
    ["2000-02-29", true],
    ["1900-02-29", false],
    ["2024-13-01", false],
    ["2024-00-10", false],
    ["2024-04-31", false],
    ["2024-12-31", true],
    ["2024-1-05", false],
    ["2024-01-05T00:00", false],
    [" 2024-01-05", false],
    ["", false],
    [null, false],
    [20240105, false],
  ])("%j → %s", (text, valid) => {
    expect(isValidDay(text)).toBe(valid);
  });
});

describe("nextDueDate", () => {
  it.each([
    ["2024-01-31", "monthly", "2024-02-29"],
    ["2025-01-31", "monthly", "2025-02-28"],
    ["2024-11-30", "quarterly", "2025-02-28"],
    ["2024-12-28", "weekly", "2025-01-04"],
    ["2024-02-29", "yearly", "2025-03-01"],
    ["2024-02-29", "yearly", "2025-03-01"],
    ["2023-02-28", "yearly", "2024-02-28"],
    ["2027-02-29", "yearly", "2027-02-29"], // not a day: left as it is
    ["2024-12-15", "monthly", "2025-01-15"],
    ["2024-10-31", "quarterly", "2025-01-31"],
    ["2024-03-31", "something", "2024-04-30"],
    ["2024-03-31", "", "2024-04-30"],
    ["2024-02-26", "weekly", "2024-03-04"],
    ["2023-02-26", "weekly", "2023-03-05"],
    ["2024-03-10", "weekly", "2024-03-17"], // a daylight-saving change in the US
    ["2024-10-27", "weekly", "2024-11-03"],
  ])("%s %s → %s", (date, frequency, expected) => {
    expect(nextDueDate(date, frequency)).toBe(expected);
  });
});

describe("todayLocal", () => {
  afterEach(() => vi.useRealTimers());

  it("is the calendar day of the computer's zone, not of UTC", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2024-03-11T06:30:00Z"));
    const expected: Record<string, string> = {
      UTC: "2024-03-11",
      "America/Los_Angeles": "2024-03-10",
      "Asia/Tokyo": "2024-03-11",
    };
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    const want =
      expected[zone] ??
      new Intl.DateTimeFormat("en-CA", { year: "numeric", month: "2-digit", day: "2-digit" }).format(
        new Date(),
      );
    expect(todayLocal()).toBe(want);
  });

  it("late evening west of UTC stays on the same day", () => {
    expect(todayLocal(new Date(2024, 2, 10, 23, 59))).toBe("2024-03-10");
    expect(todayLocal(new Date(2024, 0, 1, 0, 0))).toBe("2024-01-01");
  });
});
