import { describe, expect, it } from "vitest";
import { calendarDateToLocalNoon, parseCalendarDate, toCalendarDate } from "./calendarDate";

describe("calendar dates", () => {
  it.each([
    ["2024-02-29", { year: 2024, month: 2, day: 29 }],
    ["2023-02-29", null],
    ["2024-13-01", null],
    ["2024-1-01", null],
    ["", null],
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
});
