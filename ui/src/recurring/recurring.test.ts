import { describe, expect, it } from "vitest";
import type { RecurringExpense } from "@/backend/types";
import {
  canSaveRecurring,
  defaultNextDueDate,
  emptyRecurringForm,
  nameOf,
  recurringFields,
  recurringFormFrom,
  recurringInsert,
  type RecurringPage,
} from "./recurring";

describe("default next due date", () => {
  // Every moment is a local wall-clock time, so each case means the same in every zone the
  // suite runs in (UTC, Los Angeles, Tokyo).
  it.each([
    ["mid-month", new Date(2025, 4, 14, 12), "2025-06-14"],
    ["31 January rolls over to 3 March", new Date(2025, 0, 31, 12), "2025-03-03"],
    ["31 January of a leap year rolls over to 2 March", new Date(2024, 0, 31, 12), "2024-03-02"],
    ["29 January of a leap year stays in February", new Date(2024, 0, 29, 12), "2024-02-29"],
    ["31 March rolls over to 1 May", new Date(2025, 2, 31, 12), "2025-05-01"],
    ["December runs into the next year", new Date(2025, 11, 31, 12), "2026-01-31"],
    // A UTC calendar date would answer 31 March east of UTC (Tokyo is then still on the 29th of
    // February in UTC) and the 15th west of it (Los Angeles at 23:30 is already tomorrow in UTC).
    ["just after local midnight", new Date(2024, 2, 1, 0, 30), "2024-04-01"],
    ["just before local midnight", new Date(2024, 4, 14, 23, 30), "2024-06-14"],
    ["the first millisecond of a day", new Date(2024, 6, 1, 0, 0, 0, 0), "2024-08-01"],
    ["the last millisecond of a day", new Date(2024, 6, 1, 23, 59, 59, 999), "2024-08-01"],
  ])("%s", (_name, now, expected) => {
    expect(defaultNextDueDate(now)).toBe(expected);
  });
});

const page = (over: Partial<RecurringPage> = {}): RecurringPage => ({
  recurring: [],
  categories: [
    { id: "food", name: "Food" },
    { id: "bills", name: "Bills" },
  ],
  wallets: [{ id: "personal", name: "Personal" }],
  settings: { enabled_currencies: ["EUR", "USD"] },
  ...over,
});

describe("a new row's values", () => {
  const now = new Date(2025, 0, 31, 9);
  it.each([
    ["the first enabled currency", page(), "EUR"],
    ["no settings row: the first default, USD", page({ settings: null }), "USD"],
    ["a null column: the first default, USD", page({ settings: { enabled_currencies: null } }), "USD"],
    ["an empty list: USD", page({ settings: { enabled_currencies: [] } }), "USD"],
    ["not loaded: USD", undefined, "USD"],
  ])("currency from %s", (_name, p, currency) => {
    expect(emptyRecurringForm(p, now).currency).toBe(currency);
  });

  it("takes the first enabled category and wallet, monthly, one month ahead", () => {
    expect(emptyRecurringForm(page(), now)).toEqual({
      amount: "",
      currency: "EUR",
      item: "",
      categoryId: "food",
      walletId: "personal",
      merchant: "",
      note: "",
      frequency: "monthly",
      nextDueDate: "2025-03-03",
    });
  });
});

describe("names of a row's category and wallet", () => {
  it.each([
    ["food", "Food"],
    ["disabled-cat", "disabled-cat"],
    [null, ""],
  ] as const)("%s → %j", (id, name) => {
    expect(nameOf(page().categories, id)).toBe(name);
  });
});

describe("dialog validation", () => {
  it.each([
    ["9.99", "Netflix", "2025-03-03", false, true],
    ["", "Netflix", "2025-03-03", false, false],
    ["0", "Netflix", "2025-03-03", false, false],
    ["x", "Netflix", "2025-03-03", false, false],
    ["9.99", "  ", "2025-03-03", false, false],
    ["9.99", "Netflix", "", false, false],
    ["9.99", "Netflix", "2025-03-03", true, false],
  ] as const)("amount %j, item %j, date %j, saving %s → %s", (amount, item, nextDueDate, running, expected) => {
    expect(canSaveRecurring({ amount, item, nextDueDate }, running)).toBe(expected);
  });
});

describe("payloads", () => {
  const values = {
    amount: "250",
    currency: "MAD",
    item: "  Internet ",
    categoryId: "bills",
    walletId: "personal",
    merchant: "   ",
    note: " fibre ",
    frequency: "monthly",
    nextDueDate: "2025-02-28",
  };

  it("trims, writes null for blank optional texts and the day of the next due date", () => {
    expect(recurringFields(values)).toEqual({
      amount: 250,
      currency: "MAD",
      item: "Internet",
      category_id: "bills",
      wallet_id: "personal",
      merchant: null,
      note: "fibre",
      frequency: "monthly",
      day_of_month: 28,
      next_due_date: "2025-02-28",
    });
  });

  it("an insert adds the id, the owner and is_active true", () => {
    expect(recurringInsert(values, "id-1", "user-1")).toMatchObject({ id: "id-1", user_id: "user-1", is_active: true, day_of_month: 28 });
  });

  it("editing prefills from the row, keeping ids the load does not know", () => {
    const row: RecurringExpense = {
      id: "r1",
      user_id: "u",
      amount: 15.5,
      currency: "JPY",
      item: "Gym",
      category_id: "disabled-cat",
      wallet_id: "old-wallet",
      merchant: null,
      note: null,
      frequency: "weekly",
      day_of_month: 3,
      next_due_date: "2025-03-03",
      is_active: false,
    };
    const v = recurringFormFrom(row);
    expect(v).toEqual({
      amount: "15.5",
      currency: "JPY",
      item: "Gym",
      categoryId: "disabled-cat",
      walletId: "old-wallet",
      merchant: "",
      note: "",
      frequency: "weekly",
      nextDueDate: "2025-03-03",
    });
    expect(recurringFields(v)).toMatchObject({ category_id: "disabled-cat", wallet_id: "old-wallet", merchant: null, note: null, day_of_month: 3 });
  });
});
