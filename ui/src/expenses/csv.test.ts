import { parse } from "csv-parse/sync";
import { describe, expect, it } from "vitest";
import { csvField, csvFileName, decimalText, expensesCsv, exportSummary, formatExportTotal, type CsvExpense } from "./csv";

const categories = new Map([
  ["cat-food", { name: "Food" }],
  ["cat-ar", { name: "طعام" }],
]);
const wallets = new Map([
  ["wal-personal", { name: "Personal" }],
  ["wal-ar", { name: "محفظتي" }],
]);

const row = (fields: Partial<CsvExpense>): CsvExpense => ({
  date: "2024-03-14",
  item: "Thing",
  amount: 1,
  currency: "EUR",
  category_id: null,
  wallet_id: null,
  merchant: null,
  note: null,
  amount_usd: null,
  ...fields,
});

const HEADER = "Date,Item,Amount,Currency,Category,Wallet,Merchant,Note,Amount (USD)";

describe("the file's text, byte for byte", () => {
  it.each([
    ["an empty selection is the header alone, without a line end", [], HEADER],
    [
      "a comma in the item",
      [row({ item: "Coffee, large", amount: 12.5, category_id: "cat-food", wallet_id: "wal-personal", amount_usd: 13.6 })],
      `${HEADER}\n2024-03-14,"Coffee, large",12.5,EUR,Food,Personal,,,13.6`,
    ],
    [
      "two double quotes in the note",
      [row({ note: 'He said "hi"', merchant: "Café" })],
      `${HEADER}\n2024-03-14,Thing,1,EUR,,,Café,"He said ""hi""",`,
    ],
    [
      "a note over two lines keeps its line feed inside quotes",
      [row({ note: "line one\nline two" })],
      `${HEADER}\n2024-03-14,Thing,1,EUR,,,,"line one\nline two",`,
    ],
    [
      "a lone carriage return is quoted too",
      [row({ item: "A\rB" })],
      `${HEADER}\n2024-03-14,"A\rB",1,EUR,,,,,`,
    ],
    [
      "nothing optional gives five empty fields; blanks stay; a disabled category is empty",
      [row({ item: "  Lunch ", category_id: "cat-disabled", wallet_id: "wal-gone", amount: 8 })],
      `${HEADER}\n2024-03-14,  Lunch ,8,EUR,,,,,`,
    ],
    [
      "rows keep their order, LF between them and none after the last",
      [row({ date: "2024-03-14", item: "b" }), row({ date: "2024-03-01", item: "a" })],
      `${HEADER}\n2024-03-14,b,1,EUR,,,,,\n2024-03-01,a,1,EUR,,,,,`,
    ],
    [
      "Arabic names stay as they are; numbers use ASCII digits and a point",
      [row({ item: "بقالة", amount: 1234.5, currency: "MAD", category_id: "cat-ar", wallet_id: "wal-ar", amount_usd: 123.45 })],
      `${HEADER}\n2024-03-14,بقالة,1234.5,MAD,طعام,محفظتي,,,123.45`,
    ],
  ])("%s", (_name, rows, text) => {
    expect(expensesCsv(rows, categories, wallets)).toBe(text);
  });

  it("is UTF-8 without a byte-order mark", async () => {
    const text = expensesCsv([row({ item: "بقالة" })], categories, wallets);
    const bytes = new Uint8Array(await new Blob([text]).arrayBuffer());
    expect([...bytes.slice(0, 4)]).toEqual([...new TextEncoder().encode("Date")]);
    expect(new TextDecoder("utf-8", { fatal: true }).decode(bytes)).toBe(text);
  });
});

describe("fields and numbers", () => {
  it.each([
    ["plain", "plain"],
    ["", ""],
    [" padded ", " padded "],
    ["a,b", '"a,b"'],
    ['"', '""""'],
    ["a\nb", '"a\nb"'],
    ["a\rb", '"a\rb"'],
    ["a\r\nb", '"a\r\nb"'],
    ["tab\there", "tab\there"],
  ])("%j is written %j", (value, written) => {
    expect(csvField(value)).toBe(written);
  });

  it.each([
    [12.5, "12.5"],
    [12.0, "12"],
    ["12.50", "12.5"],
    [0.1 + 0.2, "0.30000000000000004"],
    [1e-7, "0.0000001"],
    [1.5e-7, "0.00000015"],
    [1e21, "1000000000000000000000"],
    [1.25e22, "12500000000000000000000"],
    [-3.75, "-3.75"],
    [-0, "0"],
    [null, ""],
  ])("%s is written %s", (value, text) => {
    expect(decimalText(value)).toBe(text);
  });
});

describe("a round trip through a standard CSV reader", () => {
  const rows = [
    row({ item: "Coffee, large", amount: 12.5, category_id: "cat-food", wallet_id: "wal-personal", amount_usd: 13.6 }),
    row({ item: 'Say "cheese"', note: "line one\nline two" }),
    row({ item: "A\rB", merchant: "  spaced  " }),
    row({ item: "بقالة", category_id: "cat-ar", wallet_id: "wal-ar" }),
  ];
  const expected = [
    ["Date", "Item", "Amount", "Currency", "Category", "Wallet", "Merchant", "Note", "Amount (USD)"],
    ["2024-03-14", "Coffee, large", "12.5", "EUR", "Food", "Personal", "", "", "13.6"],
    ["2024-03-14", 'Say "cheese"', "1", "EUR", "", "", "", "line one\nline two", ""],
    ["2024-03-14", "A\rB", "1", "EUR", "", "", "  spaced  ", "", ""],
    ["2024-03-14", "بقالة", "1", "EUR", "طعام", "محفظتي", "", "", ""],
  ];

  it.each([
    ["as written (LF records)", {}],
    // Spreadsheets end a record at a CR, an LF or a CR LF alike.
    ["by a reader that ends records at CR, LF or CR LF", { record_delimiter: ["\r\n", "\n", "\r"] }],
  ])("gives back every field %s", (_name, options) => {
    const text = expensesCsv(rows, categories, wallets);
    expect(parse(text, { ...options, relax_column_count: false })).toEqual(expected);
  });
});

describe("file name", () => {
  it.each([
    // 20:00 on 1 March five hours west of UTC is already 2 March in UTC.
    [new Date("2025-03-01T20:00:00-05:00"), "pennix-expenses-2025-03-02.csv"],
    // 01:00 on 2 March two hours east of UTC is still 1 March in UTC.
    [new Date("2025-03-02T01:00:00+02:00"), "pennix-expenses-2025-03-01.csv"],
    [new Date("2024-12-31T23:59:59.999Z"), "pennix-expenses-2024-12-31.csv"],
  ])("at %s is %s", (now, name) => {
    expect(csvFileName(now)).toBe(name);
  });
});

describe("the dialog's summary", () => {
  it("counts rows and distinct category ids, disabled ones included, empty ones not", () => {
    expect(
      exportSummary([
        { category_id: "cat-food" },
        { category_id: "cat-disabled" },
        { category_id: "cat-food" },
        { category_id: null },
        { category_id: "" },
      ]),
    ).toEqual({ count: 5, categories: 2 });
  });

  it.each([
    ["en", 1234.5, "EUR", "1,234.5 EUR"],
    ["en", 1234.567, "EUR", "1,234.57 EUR"],
    ["en", 120, "USD", "120 USD"],
    ["es", 1234.5, "EUR", "1234,5 EUR"],
    ["fr", 1234.5, "EUR", "1\u202f234,5 EUR"],
  ])("%s: %s %s is shown as %j", (locale, total, currency, shown) => {
    expect(formatExportTotal(total, currency, locale)).toBe(shown);
  });
});
