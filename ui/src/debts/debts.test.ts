import { describe, expect, it } from "vitest";
import type { Debt } from "@/backend/types";
import {
  canSaveDebt,
  debtBadge,
  debtFields,
  debtFormFrom,
  debtInsert,
  debtSections,
  emptyDebtForm,
  isOverdue,
  settlementPatch,
} from "./debts";

function debt(over: Partial<Debt>): Debt {
  return {
    id: "d",
    user_id: "u",
    amount: 10,
    currency: "USD",
    description: "Lunch",
    person: null,
    direction: "unspecified",
    due_date: null,
    is_settled: false,
    settled_at: null,
    ...over,
  };
}

/** Local wall-clock moments on 17 March 2024, whatever zone the tests run in. */
const at = (day: number, h: number, m = 0, s = 0, ms = 0) => new Date(2024, 2, day, h, m, s, ms);

describe("overdue", () => {
  it.each([
    ["due yesterday, just after midnight", "2024-03-16", false, at(17, 0, 0, 0, 0), true],
    ["due yesterday, settled", "2024-03-16", true, at(17, 12), false],
    ["due yesterday, settledness missing", "2024-03-16", null, at(17, 12), true],
    ["due today, in the morning", "2024-03-17", false, at(17, 9), false],
    ["due today, one millisecond before 23:59:59", "2024-03-17", false, at(17, 23, 59, 58, 999), false],
    ["due today, exactly 23:59:59.000", "2024-03-17", false, at(17, 23, 59, 59, 0), false],
    ["due today, just after 23:59:59", "2024-03-17", false, at(17, 23, 59, 59, 1), true],
    ["due tomorrow", "2024-03-18", false, at(17, 23, 59, 59, 999), false],
    ["no due date", null, false, at(17, 12), false],
    // the night the clocks went forward in the United States
    ["due on a daylight-saving day, next morning", "2024-03-10", false, at(11, 0, 0, 0, 1), true],
  ] as const)("%s → %s", (_name, due, settled, now, expected) => {
    expect(isOverdue(debt({ due_date: due, is_settled: settled }), now)).toBe(expected);
  });
});

describe("status badge", () => {
  const now = at(17, 12);
  it.each([
    [{ is_settled: true, due_date: "2024-03-01", direction: "owed_to_me" }, { kind: "settled" }],
    [{ is_settled: false, due_date: "2024-03-01", direction: "owed_to_me" }, { kind: "overdue" }],
    [{ is_settled: false, due_date: "2024-03-20", direction: "owed_to_me" }, { kind: "direction", key: "owedToMe" }],
    [{ is_settled: false, due_date: null, direction: "owed_by_me" }, { kind: "direction", key: "owedByMe" }],
    [{ is_settled: false, due_date: null, direction: "unspecified" }, { kind: "direction", key: "unspecified" }],
    [{ is_settled: false, due_date: null, direction: "lent" }, { kind: "direction", key: "unspecified" }],
    [{ is_settled: false, due_date: null, direction: "toString" }, { kind: "direction", key: "unspecified" }],
  ] as const)("%j → %j", (row, expected) => {
    expect(debtBadge(debt(row as Partial<Debt>), now)).toEqual(expected);
  });
});

describe("sections", () => {
  it.each([
    ["mixed: each section keeps the loaded order", [["a", false], ["b", null], ["c", true], ["d", false], ["e", true]], ["a", "b", "d"], ["c", "e"]],
    ["settled only: no Active section", [["c", true], ["e", true]], [], ["c", "e"]],
    ["nothing", [], [], []],
    // an unsettled row the backend sent after settled ones is not moved up or down within Active
    ["no resorting by due date", [["late", false], ["early", false]], ["late", "early"], []],
  ] as const)("%s", (_name, rows, active, settled) => {
    const list = rows.map(([id, s]) => debt({ id, is_settled: s }));
    const out = debtSections(list);
    expect(out.active.map((d) => d.id)).toEqual(active);
    expect(out.settled.map((d) => d.id)).toEqual(settled);
  });
});

describe("dialog validation", () => {
  it.each([
    ["12.5", "Lunch", false, true],
    ["0.01", "x", false, true],
    [" 12 ", "Lunch", false, true],
    ["", "Lunch", false, false],
    ["0", "Lunch", false, false],
    ["-5", "Lunch", false, false],
    ["abc", "Lunch", false, false],
    ["Infinity", "Lunch", false, false],
    ["12", "", false, false],
    ["12", "   \t", false, false],
    ["12", "Lunch", true, false],
  ] as const)("amount %j, description %j, saving %s → %s", (amount, description, running, expected) => {
    expect(canSaveDebt({ amount, description }, running)).toBe(expected);
  });
});

describe("dialog values and payloads", () => {
  it("a new debt starts empty in the given currency, without a direction", () => {
    expect(emptyDebtForm("MAD")).toEqual({ amount: "", currency: "MAD", description: "", person: "", direction: "unspecified", dueDate: "" });
  });

  it("editing prefills from the row; a numeric text amount reads as a decimal number", () => {
    const row = debt({ amount: "12.50" as unknown as number, currency: "JPY", person: null, direction: "weird" as Debt["direction"], due_date: "2024-03-20" });
    expect(debtFormFrom(row)).toEqual({ amount: "12.5", currency: "JPY", description: "Lunch", person: "", direction: "unspecified", dueDate: "2024-03-20" });
  });

  it("trims the texts, writes null for a blank person and an empty date", () => {
    const v = { amount: "40", currency: "EUR", description: "  Concert tickets ", person: "   ", direction: "owed_to_me" as const, dueDate: "" };
    expect(debtFields(v)).toEqual({ amount: 40, currency: "EUR", description: "Concert tickets", person: null, direction: "owed_to_me", due_date: null });
    expect(debtFields({ ...v, person: " Sara ", dueDate: "2025-01-31" })).toMatchObject({ person: "Sara", due_date: "2025-01-31" });
  });

  it("an insert adds only the id and the owner: settledness keeps the record's default", () => {
    const row = debtInsert(emptyDebtForm("USD"), "id-1", "user-1");
    expect(Object.keys(row).sort()).toEqual(["amount", "currency", "description", "direction", "due_date", "id", "person", "user_id"]);
    expect(row).toMatchObject({ id: "id-1", user_id: "user-1" });
  });

  it.each([
    [false, { is_settled: true, settled_at: "2024-03-17T08:30:00.000Z" }],
    [null, { is_settled: true, settled_at: "2024-03-17T08:30:00.000Z" }],
    [true, { is_settled: false, settled_at: null }],
  ] as const)("the status button on a row settled=%s writes %j", (settled, expected) => {
    expect(settlementPatch({ is_settled: settled }, new Date("2024-03-17T08:30:00.000Z"))).toEqual(expected);
  });
});
