import { describe, expect, it } from "vitest";
import type { Expense } from "@/backend/types";
import { expensesToDraw } from "./useHomeQueries";

const row = (date: string) => ({ id: date, date }) as Expense;
const whole = [row("2026-12-14"), row("2026-11-30")];
const recent = [row("2026-12-14")];

describe("the list the Home screen draws from", () => {
  const today = "2026-12-15";
  const cases: [string, { data: Expense[] | undefined; isPending: boolean }, Expense[] | undefined, string, Expense[] | undefined][] = [
    ["the whole list once it is there", { data: whole, isPending: false }, recent, "currentMonth", whole],
    ["the month's part while the whole list is on its way", { data: undefined, isPending: true }, recent, "currentMonth", recent],
    ["the part for today", { data: undefined, isPending: true }, recent, "today", recent],
    ["the part for the last 7 days within the month", { data: undefined, isPending: true }, recent, "last7Days", recent],
    ["nothing yet for last month", { data: undefined, isPending: true }, recent, "lastMonth", undefined],
    ["nothing yet before either arrives", { data: undefined, isPending: true }, undefined, "currentMonth", undefined],
    ["empty when the whole list failed, whatever its part said", { data: undefined, isPending: false }, recent, "currentMonth", []],
  ];
  it.each(cases)("%s", (_name, w, r, preset, expected) => {
    expect(expensesToDraw(w, { data: r, from: "2026-12-01" }, preset, today)).toEqual(expected);
  });

  it("the last 7 days reaching into the month before wait for the whole list", () => {
    expect(expensesToDraw({ data: undefined, isPending: true }, { data: recent, from: "2026-12-01" }, "last7Days", "2026-12-03")).toBeUndefined();
  });
});
