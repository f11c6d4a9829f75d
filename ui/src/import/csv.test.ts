import { describe, expect, it } from "vitest";
import { applyMapping, dateOrderChoices, guessMapping, looksLikeHeader, mappingProblem, NO_COLUMN, readCsv, rememberedMapping, rememberMapping, shapeKey, withFileDecisions } from "./csv";
import { decodeStatement } from "./decode";
import { StatementError } from "./statement";

/** The rows of a file as a table of [date, amount, currency, description, payee]. */
function rowsOf(text: string, adjust: (m: ReturnType<typeof guessMapping>) => ReturnType<typeof guessMapping> = (m) => m) {
  const table = readCsv(text);
  const mapping = adjust(guessMapping(table));
  return applyMapping(table, mapping).rows.map((r) => [r.date, r.amount, r.currency, r.description, r.payee]);
}

function utf16(text: string, bigEndian: boolean): Uint8Array {
  const out = new Uint8Array(2 + text.length * 2);
  out.set(bigEndian ? [0xfe, 0xff] : [0xff, 0xfe]);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    out[2 + i * 2] = bigEndian ? c >> 8 : c & 0xff;
    out[3 + i * 2] = bigEndian ? c & 0xff : c >> 8;
  }
  return out;
}

describe("encodings", () => {
  const text = "Date;Libellé;Montant\n13/12/2026;Café crème;-3,20\n";
  const expected = [["2026-12-13", -3.2, null, "Café crème", null]];
  it.each<[string, Uint8Array, string]>([
    ["UTF-8", new TextEncoder().encode(text), "utf-8"],
    ["UTF-8 with a byte-order mark", new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(text)]), "utf-8"],
    ["UTF-16 LE", utf16(text, false), "utf-16le"],
    ["UTF-16 BE", utf16(text, true), "utf-16be"],
    // é is 0xE9 in Windows-1252, which is no valid UTF-8.
    ["Windows-1252", Uint8Array.from([...text].map((ch) => (ch === "é" ? 0xe9 : ch.charCodeAt(0)))), "windows-1252"],
  ])("%s", (_, bytes, encoding) => {
    const decoded = decodeStatement(bytes);
    expect(decoded.encoding).toBe(encoding);
    expect(rowsOf(decoded.text)).toEqual(expected);
  });
});

describe("files as banks write them", () => {
  it.each<[string, string, unknown[][]]>([
    [
      "commas, a quoted delimiter and a quoted line break",
      'Date,Description,Amount\n2026-12-01,"Dinner, two people",-45.00\n2026-12-02,"Market\nsecond line",-12.30\n',
      [
        ["2026-12-01", -45, null, "Dinner, two people", null],
        ["2026-12-02", -12.3, null, "Market second line", null],
      ],
    ],
    [
      "semicolons, decimal comma and thousands points",
      "Datum;Verwendungszweck;Betrag;Währung\n13.11.2026;Miete;-1.250,00;EUR\n14.11.2026;Gehalt;2.300,50;EUR\n",
      [
        ["2026-11-13", -1250, "EUR", "Miete", null],
        ["2026-11-14", 2300.5, "EUR", "Gehalt", null],
      ],
    ],
    [
      "tabs, month-first dates",
      "Date\tPayee\tMemo\tAmount\n12/13/2026\tSTARBUCKS\tLatte\t-4.75\n12/14/2026\tSHELL\tFuel\t-60.00\n",
      [
        ["2026-12-13", -4.75, null, "Latte", "STARBUCKS"],
        ["2026-12-14", -60, null, "Fuel", "SHELL"],
      ],
    ],
    [
      "no header row",
      "2026-12-01;Boulangerie;-2,40\n2026-12-02;Pharmacie du centre;-18,90\n",
      [
        ["2026-12-01", -2.4, null, "Boulangerie", null],
        ["2026-12-02", -18.9, null, "Pharmacie du centre", null],
      ],
    ],
    [
      "separate debit and credit columns",
      "Date,Details,Debit,Credit\n01/12/2026,Rent,950.00,\n15/12/2026,Salary,,2000.00\n16/12/2026,Refund,-5.00,\n",
      [
        ["2026-12-01", -950, null, "Rent", null],
        ["2026-12-15", 2000, null, "Salary", null],
        ["2026-12-16", -5, null, "Refund", null],
      ],
    ],
    [
      "account details above the table",
      "Account;FR76 3000 4000\nPeriod;01/12/2026 - 31/12/2026\n\nDate;Label;Amount\n20/12/2026;Cinema;-11,50\n",
      [["2026-12-20", -11.5, null, "Cinema", null]],
    ],
  ])("%s", (_, text, expected) => {
    expect(rowsOf(text)).toEqual(expected);
  });

  it("reads spending written as positive numbers once the user says so", () => {
    const text = "Date,Description,Amount\n2026-12-01,Taxi,23.00\n2026-12-02,Refund,-5.00\n";
    expect(rowsOf(text, (m) => ({ ...m, outIsPositive: true }))).toEqual([
      ["2026-12-01", -23, null, "Taxi", null],
      ["2026-12-02", 5, null, "Refund", null],
    ]);
  });
});

describe("dates that leave the order open", () => {
  const text = "Date,Description,Amount\n01/02/2026,A,-1.00\n05/06/2026,B,-2.00\n";

  it("asks the user, and reads the file in the order chosen", () => {
    const table = readCsv(text);
    const guessed = guessMapping(table);
    expect(guessed.dateOrder).toBeNull();
    expect(mappingProblem(guessed)).toBe("dateOrder");
    expect(dateOrderChoices(table, guessed)).toEqual(["dmy", "mdy"]);
    expect(() => applyMapping(table, guessed)).toThrow(StatementError);
    const dayFirst = applyMapping(table, { ...guessed, dateOrder: "dmy" }).rows.map((r) => r.date);
    const monthFirst = applyMapping(table, { ...guessed, dateOrder: "mdy" }).rows.map((r) => r.date);
    expect(dayFirst).toEqual(["2026-02-01", "2026-06-05"]);
    expect(monthFirst).toEqual(["2026-01-02", "2026-05-06"]);
  });

  it("keeps a remembered order the file allows, and drops one it refutes", () => {
    const table = readCsv(text);
    const m = guessMapping(table);
    expect(withFileDecisions(table, { ...m, dateOrder: "mdy" }).dateOrder).toBe("mdy");
    const other = readCsv("Date,Description,Amount\n13/02/2026,A,-1.00\n");
    expect(withFileDecisions(other, { ...guessMapping(other), dateOrder: "mdy" }).dateOrder).toBe("dmy");
  });
});

describe("damaged files are refused as a whole", () => {
  const good = "2026-12-01,Dinner,-45.00\n".repeat(4);
  it.each<[string, string, string, number | null]>([
    ["an unclosed quote", 'Date,Description,Amount\n2026-12-01,"Dinner,-45.00\n2026-12-02,Bread,-1.00\n', "damaged", null],
    ["an amount that is no number", `Date,Description,Amount\n${good}2026-12-02,Bread,twelve\n${good}`, "badAmount", 6],
    ["a day that does not exist", `Date,Description,Amount\n${good}2026-02-30,Bread,-1.00\n${good}`, "badDate", 6],
    ["an empty file", "  \n", "empty", null],
  ])("%s", (_, text, code, line) => {
    let error: unknown;
    try {
      const table = readCsv(text);
      const m = guessMapping(table);
      applyMapping(table, { ...m, dateOrder: m.dateOrder ?? "ymd" });
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(StatementError);
    expect((error as StatementError).code).toBe(code);
    if (line !== null) expect((error as StatementError).line).toBe(line);
  });
});

describe("mapping", () => {
  it("tells a header row from a first transaction", () => {
    expect(looksLikeHeader([["Date", "Amount"], ["2026-12-01", "-3.00"]])).toBe(true);
    expect(looksLikeHeader([["2026-12-01", "-3.00"], ["2026-12-02", "-4.00"]])).toBe(false);
  });

  it("guesses the columns of a headed file by their names", () => {
    const m = guessMapping(readCsv("Currency;Amount;Payee;Description;Booking date\nEUR;-3,00;Shop;Things;01.12.2026\n"));
    expect([m.date, m.amount, m.payee, m.description, m.currency, m.debit, m.credit]).toEqual([4, 1, 2, 3, 0, NO_COLUMN, NO_COLUMN]);
  });

  it("remembers a confirmed mapping per file shape", () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    const a = readCsv("Date,Text,Sum\n01/02/2026,A,-1.00\n");
    const b = readCsv("Date,Text,Sum,Balance\n01/02/2026,A,-1.00,5\n");
    const shapeA = shapeKey(a, true);
    expect(shapeA).not.toBe(shapeKey(b, true));
    const confirmed = { ...guessMapping(a), dateOrder: "mdy" as const, description: 1 };
    rememberMapping(storage, shapeA, confirmed);
    expect(rememberedMapping(storage, shapeA)).toEqual(confirmed);
    expect(rememberedMapping(storage, shapeKey(b, true))).toBeNull();
  });
});
