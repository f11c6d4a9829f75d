import { describe, expect, it } from "vitest";
import {
  AccountFileWriter,
  accountFileName,
  checkAccountFile,
  exportRow,
  namedRowFates,
  previewImport,
  problemFromBackend,
  readAccountFile,
  rowProblem,
  type AccountFile,
  type AccountList,
  type Row,
} from "./accountFile";

const expense: Row = {
  id: "e-1",
  amount: 240,
  currency: "MAD",
  item: "Groceries",
  category_id: "groceries",
  wallet_id: "personal",
  merchant: "Carrefour",
  note: null,
  date: "2026-12-01",
  amount_usd: 24,
  rate_to_usd: 10,
  raw_transcript: null,
  created_at: "2026-12-01T10:00:00.000Z",
  updated_at: "2026-12-01T10:00:00.000Z",
};
const debt: Row = { id: "d-1", amount: 40, currency: "USD", description: "Lunch", person: "Sara", direction: "owed_to_me", due_date: null, is_settled: false, settled_at: null };
const recurring: Row = { id: "r-1", amount: 9.99, currency: "EUR", item: "Music", category_id: null, wallet_id: null, merchant: null, note: null, frequency: "monthly", day_of_month: 31, next_due_date: "2027-01-31", is_active: true };
const category: Row = { id: "food", name: "Food & Dining", icon: "fork.knife", color_hex: "#F97316", description: null, is_enabled: true, sort_order: 0, is_protected: false };
const wallet: Row = { id: "personal", name: "Personal", icon: "person.fill", color_hex: "#3B82F6", description: null, is_enabled: true, sort_order: 0, monthly_goal: 500 };

const sound: Record<AccountList, Row> = { expenses: expense, debts: debt, recurring_expenses: recurring, categories: category, wallets: wallet };

function file(overrides: Partial<Record<string, unknown>> = {}): Record<string, unknown> {
  return {
    format: "pennix-account",
    version: 1,
    exported_at: "2026-12-18T05:00:00.000Z",
    user_id: "0b0e6f1e-0000-4000-8000-000000000000",
    settings: { enabled_currencies: ["MAD", "EUR"], dictionary_words: ["souk"], correction_patterns: [], webhook_url: null, spoken_language_variant_id: null, transcription_language: null },
    categories: [category],
    wallets: [wallet],
    expenses: [expense],
    debts: [debt],
    recurring_expenses: [recurring],
    ...overrides,
  };
}

describe("the rows of a file", () => {
  // [list, change to a sound row, the field refused (null: the row is sound)]
  const cases: [AccountList, Row, string | null][] = [
    ["expenses", {}, null],
    ["expenses", { user_id: "someone-else" }, null],
    ["expenses", { note: "ملاحظة طويلة ".repeat(76).slice(0, 1000) }, null],
    ["expenses", { note: "😀".repeat(1000) }, null], // 1000 characters, 2000 UTF-16 units
    ["expenses", { note: "x".repeat(1001) }, "note"],
    ["expenses", { item: "x".repeat(201) }, "item"],
    ["expenses", { merchant: "x".repeat(101) }, "merchant"],
    ["expenses", { raw_transcript: "x".repeat(10001) }, "raw_transcript"],
    ["expenses", { amount: 0 }, "amount"],
    ["expenses", { amount: -5 }, "amount"],
    ["expenses", { amount: 1_000_000_000_000 }, null],
    ["expenses", { amount: 1_000_000_000_001 }, "amount"],
    ["expenses", { amount: "12" }, "amount"],
    ["expenses", { amount: undefined }, "amount"],
    ["expenses", { currency: "usd" }, "currency"],
    ["expenses", { currency: "DOLLAR" }, "currency"],
    ["expenses", { date: "2026-02-30" }, "date"],
    ["expenses", { date: "2024-02-29" }, null],
    ["expenses", { date: "1899-12-31" }, "date"],
    ["expenses", { date: "2101-01-01" }, "date"],
    ["expenses", { date: "1/12/2026" }, "date"],
    ["expenses", { date: null }, "date"],
    ["expenses", { category_id: 7 }, "category_id"],
    ["expenses", { amount_usd: -1 }, "amount_usd"],
    ["expenses", { rate_to_usd: 0 }, "rate_to_usd"],
    ["expenses", { id: "" }, "id"],
    ["expenses", { id: 12 }, "id"],
    ["expenses", { colour: "red" }, "colour"],
    ["expenses", { deleted_at: null }, "deleted_at"],
    ["expenses", { created_at: "2026-12-18 05:00:00" }, "created_at"],
    ["expenses", { created_at: "2026-12-18T05:00:00.123456+00:00" }, null],
    ["expenses", { updated_at: "2026-12-18T24:00:00Z" }, "updated_at"],
    ["debts", {}, null],
    ["debts", { direction: "maybe" }, "direction"],
    ["debts", { direction: undefined }, null],
    ["debts", { person: "x".repeat(101) }, "person"],
    ["debts", { description: "x".repeat(201) }, "description"],
    ["debts", { due_date: "2026-13-01" }, "due_date"],
    ["debts", { is_settled: "yes" }, "is_settled"],
    ["debts", { is_settled: null }, null],
    ["debts", { item: "Lunch" }, "item"],
    ["recurring_expenses", {}, null],
    ["recurring_expenses", { frequency: "daily" }, "frequency"],
    ["recurring_expenses", { day_of_month: 32 }, "day_of_month"],
    ["recurring_expenses", { day_of_month: 1.5 }, "day_of_month"],
    ["recurring_expenses", { day_of_month: null }, null],
    ["recurring_expenses", { next_due_date: undefined }, "next_due_date"],
    ["categories", {}, null],
    ["categories", { name: "" }, null], // the database takes it; only the form asks for a name
    ["categories", { name: null }, "name"],
    ["categories", { color_hex: "#12345" }, "color_hex"],
    ["categories", { sort_order: 1.5 }, "sort_order"],
    ["categories", { sort_order: 2 ** 31 }, "sort_order"],
    ["categories", { is_enabled: 1 }, "is_enabled"],
    ["categories", { monthly_goal: 5 }, "monthly_goal"],
    ["wallets", {}, null],
    ["wallets", { monthly_goal: -1 }, "monthly_goal"],
    ["wallets", { monthly_goal: 0 }, null],
    ["wallets", { monthly_goal: null }, null],
  ];

  it.each(cases)("%s with %j: %s", (list, change, field) => {
    const row: Row = { ...sound[list], ...change };
    for (const [k, v] of Object.entries(change)) if (v === undefined) delete row[k];
    expect(rowProblem(list, row)).toBe(field);
  });

  it.each([[null], [[]], ["row"], [3]])("refuses %j as a row", (row) => {
    expect(rowProblem("expenses", row)).toBe("row");
  });
});

describe("the file", () => {
  it("reads a sound file", () => {
    const result = checkAccountFile(file());
    expect(result.ok).toBe(true);
  });

  const cases: [string, unknown, unknown][] = [
    ["an array", [file()], { kind: "notAccountFile" }],
    ["another format", file({ format: "other-app" }), { kind: "notAccountFile" }],
    ["no format", file({ format: undefined }), { kind: "notAccountFile" }],
    ["a newer version", file({ version: 99 }), { kind: "version", version: "99" }],
    ["version 0", file({ version: 0 }), { kind: "version", version: "0" }],
    ["a version as text", file({ version: "1" }), { kind: "part", part: "version" }],
    ["an unknown part", file({ accounts: [] }), { kind: "part", part: "accounts" }],
    ["no export time", file({ exported_at: undefined }), { kind: "part", part: "exported_at" }],
    ["no list of debts", file({ debts: undefined }), { kind: "part", part: "debts" }],
    ["expenses as an object", file({ expenses: {} }), { kind: "part", part: "expenses" }],
    ["a damaged third expense", file({ expenses: [expense, { ...expense, id: "e-2" }, { ...expense, id: "e-3", amount: 0 }] }), { kind: "row", list: "expenses", index: 2, field: "amount" }],
    ["one id twice", file({ expenses: [expense, { ...expense }] }), { kind: "duplicate", list: "expenses", id: "e-1" }],
    ["a category id twice", file({ categories: [category, category] }), { kind: "duplicate", list: "categories", id: "food" }],
    ["a lower-case currency in settings", file({ settings: { enabled_currencies: ["mad"] } }), { kind: "row", list: "settings", index: 0, field: "enabled_currencies" }],
    ["a plain-HTTP webhook", file({ settings: { webhook_url: "http://example.com/hook" } }), { kind: "row", list: "settings", index: 0, field: "webhook_url" }],
    ["an unknown setting", file({ settings: { theme: "dark" } }), { kind: "row", list: "settings", index: 0, field: "theme" }],
  ];
  it.each(cases)("refuses %s", (_, doc, problem) => {
    for (const [k, v] of Object.entries(doc as Record<string, unknown>)) if (v === undefined) delete (doc as Record<string, unknown>)[k];
    expect(checkAccountFile(doc)).toEqual({ ok: false, problem });
  });

  it("takes a file without settings", () => {
    const result = checkAccountFile(file({ settings: null }));
    expect(result.ok && result.file.settings).toBe(null);
  });

  it.each([["not json at all"], ['{"format":"pennix-account",'], [""]])("refuses the text %j as not JSON", (text) => {
    expect(readAccountFile(text)).toEqual({ ok: false, problem: { kind: "notJson" } });
  });
});

describe("categories and wallets already in the account", () => {
  const mine = [
    { id: "food", name: "Food & Dining" },
    { id: "other", name: "Other" },
    { id: "transport", name: "Getting around" },
  ];
  const cases: [string, { id: string; name: string }, string][] = [
    ["a starter category under its own name", { id: "food", name: "Food & Dining" }, "merged"],
    ["the protected starter category", { id: "other", name: "Other" }, "merged"],
    ["a starter id renamed in one account", { id: "transport", name: "Transport" }, "renumbered"],
    ["a name that differs only in case", { id: "food", name: "food & dining" }, "renumbered"],
    ["an id the account does not have", { id: "9f1c2d3e-aaaa-4bbb-8ccc-000000000001", name: "بقالة" }, "kept"],
  ];
  it.each(cases)("%s is %s", (_, row, fate) => {
    expect(namedRowFates([row], mine)).toEqual([{ id: row.id, fate }]);
  });

  it("counts what the preview shows", () => {
    const doc = checkAccountFile(
      file({
        categories: [category, { ...category, id: "transport", name: "Transport" }, { ...category, id: "new-1", name: "Pets" }],
        wallets: [wallet, { ...wallet, id: "business", name: "Business" }],
        expenses: [expense, { ...expense, id: "e-2" }],
      }),
    );
    if (!doc.ok) throw new Error("expected a sound file");
    const preview = previewImport(doc.file, mine, [{ id: "personal", name: "Personal" }]);
    expect(preview).toEqual({
      counts: { expenses: 2, debts: 1, recurring_expenses: 1, categories: 3, wallets: 2 },
      merged: 2, // food, personal
      renumbered: 1, // transport
      exportedAt: "2026-12-18T05:00:00.000Z",
    });
  });
});

describe("writing the file", () => {
  it("writes rows page by page into one document that reads back whole", () => {
    const w = new AccountFileWriter("2026-12-18T05:00:00.000Z", "u-1", { enabled_currencies: ["MAD"] });
    const stored = (id: string, note: string | null): Row => ({ ...expense, id, note, user_id: "u-1", deleted_at: null, amount: "12.50", created_at: "2026-12-01T10:00:00.5+00:00" });
    for (const list of ["categories", "wallets", "expenses", "debts", "recurring_expenses"] as const) {
      w.beginList(list);
      if (list === "expenses") {
        w.addRows(list, [stored("a", "خط أول\nخط ثانٍ"), stored("b", null)]);
        w.addRows(list, [stored("c", 'with "quotes", commas')]);
      }
      if (list === "categories") w.addRows(list, [{ ...category, user_id: "u-1" }]);
      w.endList();
    }
    const text = w.finish().join("");
    const result = readAccountFile(text);
    if (!result.ok) throw new Error(JSON.stringify(result.problem));
    const doc: AccountFile = result.file;
    expect(doc.expenses.map((r) => r.id)).toEqual(["a", "b", "c"]);
    expect(doc.expenses[0]).toEqual({ ...expense, id: "a", note: "خط أول\nخط ثانٍ", amount: 12.5, created_at: "2026-12-01T10:00:00.500Z" });
    expect(doc.expenses[0]).not.toHaveProperty("user_id");
    expect(doc.expenses[0]).not.toHaveProperty("deleted_at");
    expect(doc.debts).toEqual([]);
    expect(doc.settings).toEqual({ enabled_currencies: ["MAD"] });
    expect(doc.user_id).toBe("u-1");
    // One row per line.
    expect(text.split("\n").filter((l) => l.startsWith('{"id":"')).length).toBe(4);
  });

  it("writes times as UTC with milliseconds and amounts as numbers", () => {
    expect(exportRow("debts", { ...debt, amount: "40.00", settled_at: "2026-12-18T06:00:00+01:00", user_id: "x" })).toEqual({ ...debt, amount: 40, settled_at: "2026-12-18T05:00:00.000Z" });
  });

  it.each([
    ["2026-03-01T19:59:00-05:00", "pennix-account-2026-03-02.json"],
    ["2026-03-02T01:00:00+02:00", "pennix-account-2026-03-01.json"],
  ])("names a file exported at %s %s", (at, name) => {
    expect(accountFileName(new Date(at))).toBe(name);
  });
});

describe("the backend's refusals", () => {
  const cases: [string, { code?: string; message?: string; details?: string | null }, unknown][] = [
    ["a damaged row", { code: "22023", message: "…", details: '{"kind" : "debts", "index" : 4, "field" : "amount"}' }, { kind: "row", list: "debts", index: 4, field: "amount" }],
    ["a newer version", { code: "22023", message: "The file is of version 99; this program reads version 1.", details: '{"kind" : null, "index" : null, "field" : "version"}' }, { kind: "version", version: "99" }],
    ["a duplicate id", { code: "22023", message: 'The file is damaged: expenses has the id "e-1" twice.', details: '{"kind" : "expenses", "index" : null, "field" : "id"}' }, { kind: "duplicate", list: "expenses", id: "e-1" }],
    ["not an account file", { code: "22023", message: "…", details: '{"kind" : null, "index" : null, "field" : null}' }, { kind: "notAccountFile" }],
    ["bad settings", { code: "22023", message: "…", details: '{"kind" : "settings", "index" : null, "field" : "webhook_url"}' }, { kind: "row", list: "settings", index: 0, field: "webhook_url" }],
    ["another error", { code: "23505", message: "duplicate key", details: "Key (id)=(x) already exists." }, null],
    ["a network failure", { message: "TypeError: Failed to fetch", details: null }, null],
  ];
  it.each(cases)("%s", (_, error, problem) => {
    expect(problemFromBackend(error)).toEqual(problem);
  });
});
