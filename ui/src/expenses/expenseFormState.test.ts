import { describe, expect, it } from "vitest";
import type { HomeExpense } from "@/backend/types";
import { emptyForm, expenseProblems, formFromExpense, type ExpenseFormValues } from "./expenseForm";
import { fixtureExpenses } from "./fixture";
import {
  CHECKED_FIELDS,
  expenseFormReducer,
  firstRefused,
  openedForm,
  shownMessages,
  type ExpenseFormAction,
  type ExpenseFormState,
} from "./expenseFormState";

const TODAY = "2026-12-18";
const defaults = emptyForm("EUR", TODAY);
const run = (actions: ExpenseFormAction[], from: ExpenseFormState = openedForm(defaults)) =>
  actions.reduce(expenseFormReducer, from);
const change = (values: Partial<ExpenseFormValues>): ExpenseFormAction => ({ type: "change", values });
const leave = (field: (typeof CHECKED_FIELDS)[number]): ExpenseFormAction => ({ type: "leave", field });
const SAVE: ExpenseFormAction = { type: "saveTried" };

const stored: HomeExpense = { ...fixtureExpenses[1], amount: 12.5, wallet_id: null, note: "airport" };

// What a user leaves behind in an opening before closing it without saving.
const brokenDraft: ExpenseFormAction[] = [
  change({ item: "Old lunch", merchant: "m".repeat(150), date: "0045-03-07", amount: "-2", currency: "MAD" }),
  leave("merchant"),
  leave("date"),
  SAVE,
];

describe("each opening starts over", () => {
  it.each<[string, ExpenseFormValues, ExpenseFormAction[]]>([
    ["add form after a broken draft", defaults, brokenDraft],
    ["add form after nothing was typed", defaults, []],
    ["add form after only leaving fields", defaults, [leave("amount"), leave("item")]],
    ["edit form after another row's changes", formFromExpense(stored), brokenDraft],
  ])("%s", (_name, initial, typed) => {
    const closed = run(typed);
    const reopened = expenseFormReducer(closed, { type: "open", values: initial });
    expect(reopened.values).toEqual(initial);
    expect(reopened.left).toEqual([]);
    expect(reopened.saveTried).toBe(false);
    expect(Object.values(shownMessages(reopened, TODAY)).every((m) => m === null)).toBe(true);
  });

  it("the edit form opens with the row's values", () => {
    expect(run([{ type: "open", values: formFromExpense(stored) }]).values).toEqual({
      amount: "12.5",
      currency: "EUR",
      item: "Taxi",
      categoryId: "cat-transport",
      walletId: "",
      merchant: "",
      note: "airport",
      date: "2024-03-16",
    });
  });
});

describe("when a field speaks", () => {
  const none = { amount: null, item: null, merchant: null, note: null, date: null };
  it.each<[string, ExpenseFormAction[], Partial<Record<(typeof CHECKED_FIELDS)[number], string>>]>([
    ["nothing at opening, though amount and description are missing", [], {}],
    ["nothing while typing a refused value", [change({ amount: "0", merchant: "m".repeat(101) })], {}],
    ["the left field only", [leave("amount")], { amount: "amountMissing" }],
    ["two left fields", [leave("amount"), leave("item")], { amount: "amountMissing", item: "descriptionMissing" }],
    ["a left field that is fine says nothing", [change({ amount: "4" }), leave("amount")], {}],
    [
      "a left field speaks again as its value changes",
      [leave("amount"), change({ amount: "1e20" })],
      { amount: "amountTooLarge" },
    ],
    [
      "a left field falls silent once fixed",
      [change({ amount: "0" }), leave("amount"), change({ amount: "3" })],
      {},
    ],
    ["Save: every refused field", [SAVE], { amount: "amountMissing", item: "descriptionMissing" }],
    [
      "Save with an over-long merchant and a bad year",
      [change({ amount: "5", item: "x", merchant: "m".repeat(101), date: "0045-03-07" }), SAVE],
      { merchant: "textTooLong", date: "dateOutOfRange" },
    ],
    // The date field hands over every step of a typed year: none is judged before it is left.
    ...["0002-03-07", "0020-03-07", "0202-03-07", ""].map(
      (date): [string, ExpenseFormAction[], Record<string, string>] => [
        `typing the year, at ${JSON.stringify(date)}`,
        [change({ date })],
        {},
      ],
    ),
    ["a half-typed year once left", [change({ date: "0202-03-07" }), leave("date")], { date: "dateOutOfRange" }],
    ["a cleared date once left", [change({ date: "" }), leave("date")], { date: "dateMissing" }],
    ["the typed year once left", [change({ date: "2025-03-07" }), leave("date")], {}],
    ["a far date warns once left", [change({ date: "2028-03-01" }), leave("date")], { date: "dateFarAhead" }],
    ["a far date is quiet while typed", [change({ date: "2028-03-01" })], {}],
    ["an old date warns at Save", [change({ date: "1990-05-05" }), SAVE], { date: "dateLongAgo", amount: "amountMissing", item: "descriptionMissing" }],
  ])("%s", (_name, actions, expected) => {
    expect(shownMessages(run(actions), TODAY)).toEqual({ ...none, ...expected });
  });

  it("leaving a field twice records it once", () => {
    expect(run([leave("note"), leave("note")]).left).toEqual(["note"]);
  });

  it("a typed value is kept exactly as the field gave it", () => {
    const steps = ["0002-03-07", "0020-03-07", "0202-03-07", "2025-03-07"];
    let state = openedForm(defaults);
    for (const date of steps) {
      state = expenseFormReducer(state, change({ date }));
      expect(state.values.date).toBe(date);
    }
  });
});

describe("the field Save sends the focus to", () => {
  const ok: ExpenseFormValues = { ...defaults, amount: "5", item: "Lunch" };
  it.each<[Partial<ExpenseFormValues>, string | null]>([
    [{}, null],
    [{ amount: "", item: "" }, "amount"],
    [{ item: "  " }, "item"],
    [{ merchant: "m".repeat(101), date: "0045-03-07" }, "merchant"],
    [{ note: "n".repeat(1001), date: "" }, "note"],
    [{ date: "0045-03-07" }, "date"],
    // A far date is a warning, not a refusal.
    [{ date: "2040-01-01" }, null],
  ])("%j → %s", (patch, field) => {
    expect(firstRefused(expenseProblems({ ...ok, ...patch }))).toBe(field);
  });
});
