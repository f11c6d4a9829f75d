import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Settings } from "@/backend/types";
import { todayLocal } from "@/lib/calendarDate";
import {
  amountUsd,
  canSave,
  expenseProblems,
  currencyList,
  defaultCurrency,
  emptyForm,
  formFromExpense,
  insertPayload,
  softDeletePayload,
  updatePayload,
  type ExpenseFormValues,
} from "./expenseForm";
import { fixtureExpenses, fixtureRates, fixtureSettings } from "./fixture";

const withCurrencies = (enabled: string[] | null): Settings => ({ ...fixtureSettings, enabled_currencies: enabled });

describe("what Save may write", () => {
  it.each([
    ["", "Lunch", false, false],
    ["0", "Lunch", false, false],
    ["-5", "Lunch", false, false],
    ["0.00", "Lunch", false, false],
    ["   ", "Lunch", false, false],
    ["abc", "Lunch", false, false],
    ["0.001", "Lunch", false, true],
    ["12.5", "Lunch", false, true],
    ["12.5", "", false, false],
    ["12.5", "   \t ", false, false],
    ["12.5", "  Lunch ", false, true],
    ["12.5", "Lunch", true, false], // a save is running
    ["1e20", "Lunch", false, false],
    ["1000000000000", "Lunch", false, true],
    ["1000000000000.01", "Lunch", false, false],
    ["12.5", "x".repeat(200), false, true],
    ["12.5", "x".repeat(201), false, false],
  ])("amount %j, description %j, running %s → %s", (amount, item, running, enabled) => {
    expect(canSave({ amount, item }, running)).toBe(enabled);
  });
});

describe("why Save refuses", () => {
  const ok = { amount: "12.5", item: "Lunch", merchant: "", note: "", date: "2026-12-16" };
  it.each([
    [{}, {}],
    [{ amount: "" }, { amount: "amountMissing" }],
    [{ amount: "-3" }, { amount: "amountNotPositive" }],
    [{ amount: "0" }, { amount: "amountNotPositive" }],
    [{ amount: "1e20" }, { amount: "amountTooLarge" }],
    [{ item: "  " }, { item: "descriptionMissing" }],
    [{ item: "é".repeat(5000) }, { item: "textTooLong" }],
    // Characters, not UTF-16 units: 200 emoji are 400 units and still allowed.
    [{ item: "🧾".repeat(200) }, {}],
    [{ merchant: "m".repeat(101) }, { merchant: "textTooLong" }],
    [{ note: "n".repeat(1001) }, { note: "textTooLong" }],
    [{ date: "2999-01-01" }, { date: "dateOutOfRange" }],
    [{ date: "1899-12-31" }, { date: "dateOutOfRange" }],
    [{ date: "2024-02-30" }, { date: "dateOutOfRange" }],
    [{ date: "" }, { date: "dateMissing" }],
    [{ amount: "", item: "" }, { amount: "amountMissing", item: "descriptionMissing" }],
  ])("%j → %j", (change, problems) => {
    const v = { ...ok, ...change };
    const expected = { amount: null, item: null, merchant: null, note: null, date: null, ...problems };
    expect(expenseProblems(v)).toEqual(expected);
    expect(canSave(v, false)).toBe(Object.keys(problems).length === 0);
  });
});

describe("currency list", () => {
  it.each([
    [undefined, ["USD", "EUR", "MAD"], "USD"],
    [null, ["USD", "EUR", "MAD"], "USD"],
    [withCurrencies(null), ["USD", "EUR", "MAD"], "USD"],
    [withCurrencies([]), [], "USD"],
    [withCurrencies(["MAD", "EUR"]), ["MAD", "EUR"], "MAD"],
  ])("%j → %j, starting with %s", (settings, list, first) => {
    expect(currencyList(settings)).toEqual(list);
    expect(defaultCurrency(settings)).toBe(first);
  });
});

describe("dollar amount", () => {
  it.each([
    [92, "EUR", fixtureRates, 100],
    [100, "MAD", fixtureRates, 10],
    [5, "USD", fixtureRates, 5],
    [5, "XYZ", fixtureRates, null],
    [5, "EUR", [], null],
    [5, "EUR", [{ currency_code: "EUR", rate_to_usd: 0 }], null],
  ])("%s %s → %s", (amount, currency, rates, usd) => {
    const got = amountUsd(amount, currency, rates);
    if (usd === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(usd, 9);
  });
});

const filled: ExpenseFormValues = {
  amount: "0.001",
  currency: "MAD",
  item: "  Coffee beans ",
  categoryId: "",
  walletId: "wal-personal",
  merchant: "",
  note: "ground fine",
  date: "2024-03-17",
};

describe("write payloads", () => {
  it("insert: exactly the listed columns with the form's id, description as typed", () => {
    const row = insertPayload("0b0e4f7a-3c1d-4e2b-9a8f-5d6c7b8a9e0f", "user-1", filled, fixtureRates);
    expect(Object.keys(row).sort()).toEqual(
      ["amount", "amount_usd", "category_id", "currency", "date", "id", "item", "merchant", "note", "user_id", "wallet_id"],
    );
    expect(row).toEqual({
      id: "0b0e4f7a-3c1d-4e2b-9a8f-5d6c7b8a9e0f",
      user_id: "user-1",
      amount: 0.001,
      currency: "MAD",
      item: "  Coffee beans ",
      category_id: null,
      wallet_id: "wal-personal",
      merchant: null,
      note: "ground fine",
      date: "2024-03-17",
      amount_usd: 0.0001,
    });
  });

  it("insert in a currency without a rate stores no dollar amount", () => {
    expect(insertPayload("id", "u", { ...filled, currency: "XYZ" }, fixtureRates).amount_usd).toBeNull();
  });

  it("update: the form's columns only, dollar amount from the current rates", () => {
    const stored = { ...fixtureExpenses[0], rate_to_usd: 10, updated_at: "2024-03-01T00:00:00.000Z" };
    const form = formFromExpense(stored);
    const before = updatePayload(form, fixtureRates);
    const after = updatePayload(form, [{ currency_code: "MAD", rate_to_usd: 8 }]);
    expect(Object.keys(before).sort()).toEqual(
      ["amount", "amount_usd", "category_id", "currency", "date", "item", "merchant", "note", "wallet_id"],
    );
    expect(before.amount_usd).toBe(10);
    expect(after.amount_usd).toBe(12.5);
    expect(after.amount).toBe(100);
  });

  it("soft delete stamps UTC with milliseconds", () => {
    const { deleted_at } = softDeletePayload(new Date(Date.UTC(2024, 2, 18, 6, 45, 1, 7)));
    expect(deleted_at).toBe("2024-03-18T06:45:01.007Z");
  });
});

describe("form values", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 11, 31, 23, 30, 0));
  });
  afterEach(() => vi.useRealTimers());

  it("a new form starts empty on today's local day", () => {
    expect(emptyForm("EUR", todayLocal())).toEqual({
      amount: "",
      currency: "EUR",
      item: "",
      categoryId: "",
      walletId: "",
      merchant: "",
      note: "",
      date: "2024-12-31",
    });
  });

  it("the edit form takes the stored row, nulls as empty, the number as plain text", () => {
    const row = { ...fixtureExpenses[4], amount: 0.001, currency: "GBP", category_id: "cat-old", merchant: "Bus Co" };
    expect(formFromExpense(row)).toEqual({
      amount: "0.001",
      currency: "GBP",
      item: "Bus",
      categoryId: "cat-old",
      walletId: "",
      merchant: "Bus Co",
      note: "",
      date: "2024-03-10",
    });
  });
});
