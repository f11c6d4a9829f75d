import { describe, expect, it } from "vitest";
import type { Category } from "@/backend/types";
import { proposeCategory } from "./categories";
import { importPayload, markKnown, reviewRows, rowRefs } from "./review";
import type { Statement, StatementRow } from "./statement";

const row = (over: Partial<StatementRow>): StatementRow => ({
  date: "2026-12-01",
  amount: -3.5,
  currency: null,
  description: "Coffee",
  payee: null,
  bankId: null,
  categoryHint: null,
  line: 1,
  ...over,
});

const category = (id: string, name: string, description: string | null = null, is_enabled = true): Category => ({
  id,
  user_id: "u",
  name,
  icon: "tag.fill",
  color_hex: "#007AFF",
  description,
  is_enabled,
  sort_order: 0,
  is_protected: false,
});

const starter = [
  category("food", "Food & Dining"),
  category("groceries", "Groceries"),
  category("transport", "Transport"),
  category("bills", "Bills & Utilities"),
  category("health", "Health"),
  category("pets", "Animaux", "Vétérinaire, croquettes"),
  category("off", "Coffee shops", null, false),
];

describe("references", () => {
  it("uses the bank's id, else day, signed amount and text, numbering identical rows of one file", () => {
    expect(
      rowRefs([
        row({ bankId: "ofx:1:A" }),
        row({}),
        row({ description: "  coffee " }),
        row({ amount: -3.49 }),
        row({ amount: 3.5 }),
        row({ date: "2026-12-02" }),
      ]),
    ).toEqual([
      "ofx:1:A",
      "key:2026-12-01|-3.50|coffee",
      "key:2026-12-01|-3.50|coffee#2",
      "key:2026-12-01|-3.49|coffee",
      "key:2026-12-01|3.50|coffee",
      "key:2026-12-02|-3.50|coffee",
    ]);
  });

  it("gives the same keys when the same file is read again", () => {
    const rows = [row({}), row({}), row({ description: "Tea" })];
    expect(rowRefs(rows)).toEqual(rowRefs(rows.map((r) => ({ ...r }))));
  });
});

describe("review rows", () => {
  const statement: Statement = {
    format: "csv",
    currency: null,
    rows: [row({ description: "CARREFOUR MARKET", amount: -20 }), row({ description: "Salary", amount: 1500 }), row({ description: "SNCF", amount: -40, currency: "CHF" }), row({ description: "Nothing", amount: 0 })],
  };

  it("turns money out into positive amounts, leaves money in and zero amounts unticked, fills the currency", () => {
    const rows = reviewRows(statement, { fallbackCurrency: "MAD", categories: starter });
    expect(rows.map((r) => [r.amount, r.currency, r.credit, r.selected, r.categoryId])).toEqual([
      [20, "MAD", false, true, "groceries"],
      [1500, "MAD", true, false, null],
      [40, "CHF", false, true, "transport"],
      [0, "MAD", true, false, null],
    ]);
    expect(reviewRows({ ...statement, currency: "EUR" }, { fallbackCurrency: "MAD", categories: [] })[0].currency).toBe("EUR");
  });

  it("marks rows already stored and sends neither them nor unticked rows", () => {
    const rows = markKnown(reviewRows(statement, { fallbackCurrency: "EUR", categories: [] }), new Set(["key:2026-12-01|-20.00|carrefour market"]));
    expect(rows.map((r) => [r.known, r.selected])).toEqual([
      [true, false],
      [false, false],
      [false, true],
      [false, false],
    ]);
    let n = 0;
    const payload = importPayload(rows, "personal", [{ currency_code: "CHF", rate_to_usd: 0.8 }], () => `id-${++n}`);
    expect(payload).toEqual([
      { id: "id-1", amount: 40, currency: "CHF", item: "SNCF", category_id: null, wallet_id: "personal", merchant: null, note: null, date: "2026-12-01", amount_usd: 50, bank_ref: "key:2026-12-01|-40.00|sncf" },
    ]);
  });
});

describe("category proposals", () => {
  it.each<[string, string | null, string | null]>([
    ["CB CARREFOUR CITY 02/12", null, "groceries"],
    ["Pharmacie de la gare", null, "health"],
    ["VETERINAIRE DR MARTIN", null, "pets"],
    ["Weekly things", "Groceries", "groceries"],
    ["Rent", "Bills:Rent", "bills"],
    ["COFFEE SHOPS CORNER (a disabled category is never proposed)", null, "food"],
    ["ZZZ 1234", null, null],
  ])("%s (file says %s) → %s", (text, hint, id) => {
    expect(proposeCategory(text, hint, starter)).toBe(id);
  });
});

describe("what an imported expense carries beyond the table's usual columns", () => {
  it("stays out of the CSV export: a stored imported row exports exactly as a hand-made one", async () => {
    const { expensesCsv } = await import("@/expenses/csv");
    const base = { date: "2026-12-01", item: "Coffee", amount: 3.5, currency: "EUR", category_id: null, wallet_id: null, merchant: null, note: null, amount_usd: null };
    const imported = { ...base, import_id: "imp-1", bank_ref: "ofx:1:A" };
    const none = new Map<string, { name: string }>();
    expect(expensesCsv([imported], none, none)).toBe(expensesCsv([base], none, none));
    expect(expensesCsv([imported], none, none)).not.toMatch(/imp-1|ofx:1:A/);
  });
});
