import { describe, expect, it } from "vitest";
import { parseDateAs, possibleDateOrders, type DateOrder } from "./dates";

describe("a date read in a given order", () => {
  it.each<[string, DateOrder, string | null]>([
    ["2026-12-01", "ymd", "2026-12-01"],
    ["2026/12/01", "ymd", "2026-12-01"],
    ["20261201", "ymd", "2026-12-01"],
    ["20261201120000.000[-5:EST]", "ymd", "2026-12-01"],
    ["2026-12-01T23:30:00+01:00", "ymd", "2026-12-01"],
    ["01/12/2026", "dmy", "2026-12-01"],
    ["01/12/2026", "mdy", "2026-01-12"],
    ["1.2.26", "dmy", "2026-02-01"],
    ["31-12-99", "dmy", "1999-12-31"],
    ["12/31/2026 14:05", "mdy", "2026-12-31"],
    ["29/02/2024", "dmy", "2024-02-29"],
    ["29/02/2026", "dmy", null],
    ["31/04/2026", "dmy", null],
    ["13/01/2026", "mdy", null],
    ["01 Dec 2026", "mdy", "2026-12-01"],
    ["3 févr. 2026", "dmy", "2026-02-03"],
    ["Dec 3, 2026", "dmy", "2026-12-03"],
    ["2026-12-01", "dmy", null],
    ["yesterday", "dmy", null],
    ["", "dmy", null],
  ])("%s as %s → %s", (text, order, expected) => {
    expect(parseDateAs(text, order)).toBe(expected);
  });
});

describe("the order decided from the whole file", () => {
  it.each<[string, string[], DateOrder[]]>([
    ["ISO dates", ["2026-12-01", "2026-12-13"], ["ymd"]],
    ["a day above 12 settles day-first", ["01/02/2026", "13/02/2026"], ["dmy"]],
    ["a day above 12 in second place settles month-first", ["02/01/2026", "02/13/2026"], ["mdy"]],
    ["no day above 12 leaves it open", ["01/02/2026", "05/06/2026"], ["dmy", "mdy"]],
    ["a column that is no date", ["Coffee", "Bread"], []],
    ["one date that reads in neither order", ["13/02/2026", "02/13/2026"], []],
  ])("%s", (_, values, orders) => {
    expect(possibleDateOrders(values)).toEqual(orders);
  });
});
