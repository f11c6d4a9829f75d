import { afterEach, describe, expect, it, vi } from "vitest";
import {
  addDays,
  addMonthsClamped,
  addMonthsRolledOver,
  calendarDateAtLocalTime,
  calendarDateToLocalNoon,
  daysInMonth,
  formatCalendarDate,
  isCalendarDate,
  isLeapYear,
  parseCalendarDate,
  toCalendarDate,
  todayLocal,
} from "./calendarDate";

describe("calendar dates", () => {
  it.each([
    ["2024-02-29", { year: 2024, month: 2, day: 29 }],
    ["2023-02-29", null],
    ["2024-13-01", null],
    ["2024-1-01", null],
    ["", null],
    ["0000-02-29", { year: 0, month: 2, day: 29 }], // year 0 is a leap year (divisible by 400)
    ["0099-06-15", { year: 99, month: 6, day: 15 }],
  ])("parses %s", (text, parts) => {
    expect(parseCalendarDate(text)).toEqual(parts);
  });

  it.each(["2024-01-01", "2023-12-31", "2024-03-10", "2024-03-31", "2024-10-27", "2024-11-03", "0099-06-15"])(
    "%s survives a round trip through local noon",
    (text) => {
      const d = calendarDateToLocalNoon(text)!;
      expect(d.getHours()).toBe(12);
      expect(toCalendarDate(d)).toBe(text);
    },
  );

  it.each(["2023-02-29", "not a date"])("%s has no local noon", (text) => {
    expect(calendarDateToLocalNoon(text)).toBeNull();
  });
});

describe("isCalendarDate", () => {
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
    expect(isCalendarDate(text)).toBe(valid);
  });
});

describe("isLeapYear and daysInMonth", () => {
  it.each([
    [2024, true],
    [2023, false],
    [2000, true],
    [1900, false],
    [2100, false],
    [0, true],
  ])("%i leap: %s", (year, leap) => {
    expect(isLeapYear(year)).toBe(leap);
  });

  it.each([
    [2024, 1, 31],
    [2024, 2, 29],
    [2023, 2, 28],
    [2100, 2, 28],
    [2000, 2, 29],
    [0, 2, 29],
    [2024, 4, 30],
    [2024, 6, 30],
    [2024, 9, 30],
    [2024, 11, 30],
    [2024, 12, 31],
  ])("%i-%i has %i days", (year, month, days) => {
    expect(daysInMonth(year, month)).toBe(days);
  });
});

describe("formatCalendarDate", () => {
  it.each([
    [{ year: 2024, month: 3, day: 5 }, "2024-03-05"],
    [{ year: 99, month: 12, day: 31 }, "0099-12-31"],
  ])("%j → %s", (parts, text) => {
    expect(formatCalendarDate(parts)).toBe(text);
  });
});

describe("addDays", () => {
  it.each([
    ["2024-02-28", 1, "2024-02-29"],
    ["2023-02-28", 1, "2023-03-01"],
    ["2024-01-01", -1, "2023-12-31"],
    ["2024-03-31", 1, "2024-04-01"],
    // daylight-saving changes in the northern and southern hemispheres
    ["2024-03-09", 2, "2024-03-11"],
    ["2024-11-02", 2, "2024-11-04"],
    ["2024-10-26", 3, "2024-10-29"],
    ["2024-12-28", 7, "2025-01-04"],
    ["2024-03-17", -6, "2024-03-11"],
    ["2024-01-01", 366, "2025-01-01"],
    ["2024-05-05", 0, "2024-05-05"],
    ["0050-03-01", -1, "0050-02-28"],
  ] as const)("%s + %i = %s", (date, n, expected) => {
    expect(addDays(date, n)).toBe(expected);
  });

  it("refuses a text that is not a calendar day", () => {
    expect(() => addDays("2024-02-30", 1)).toThrow(/not a calendar date/);
  });
});

describe("addMonthsClamped", () => {
  it.each([
    ["2024-01-31", 1, "2024-02-29"],
    ["2025-01-31", 1, "2025-02-28"],
    ["2024-11-30", 3, "2025-02-28"],
    ["2024-12-15", 1, "2025-01-15"],
    ["2024-10-31", 3, "2025-01-31"],
    ["2024-03-31", 1, "2024-04-30"],
    ["2024-03-01", -1, "2024-02-01"],
    ["2025-01-01", -1, "2024-12-01"],
    ["2024-05-31", -1, "2024-04-30"],
    ["2024-02-29", 12, "2025-02-28"],
  ] as const)("%s + %i months = %s", (date, n, expected) => {
    expect(addMonthsClamped(date, n)).toBe(expected);
  });

  it("refuses a text that is not a calendar day", () => {
    expect(() => addMonthsClamped("2023-02-29", 1)).toThrow(/not a calendar date/);
  });
});

describe("addMonthsRolledOver", () => {
  it.each([
    ["2025-01-31", 1, "2025-03-03"],
    ["2024-01-31", 1, "2024-03-02"],
    ["2024-01-30", 1, "2024-03-01"],
    ["2024-01-29", 1, "2024-02-29"],
    ["2025-03-31", 1, "2025-05-01"],
    ["2025-12-31", 1, "2026-01-31"],
    ["2025-12-15", 1, "2026-01-15"],
    ["2024-02-29", 12, "2025-03-01"],
    ["2024-08-31", -2, "2024-07-01"],
  ] as const)("%s + %i months = %s", (date, n, expected) => {
    expect(addMonthsRolledOver(date, n)).toBe(expected);
  });

  it("refuses a text that is not a calendar day", () => {
    expect(() => addMonthsRolledOver("2025-02-29", 1)).toThrow(/not a calendar date/);
  });
});

describe("calendarDateAtLocalTime", () => {
  it("is that wall-clock time of that local day, in every zone", () => {
    const d = calendarDateAtLocalTime("2024-03-10", 23, 59, 59)!;
    expect([d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()]).toEqual([
      2024, 3, 10, 23, 59, 59,
    ]);
    expect(calendarDateAtLocalTime("0031-12-31", 12)!.getFullYear()).toBe(31);
    expect(calendarDateAtLocalTime("2024-02-30", 12)).toBeNull();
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

  it("today is the local calendar day, not the UTC one", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 6, 4, 23, 45, 0));
    expect(todayLocal()).toBe("2024-07-04");
    vi.setSystemTime(new Date(2024, 6, 5, 0, 5, 0));
    expect(todayLocal()).toBe("2024-07-05");
  });
});
