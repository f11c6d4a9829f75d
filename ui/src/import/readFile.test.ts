// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { applyMapping, guessMapping } from "./csv";
import { readStatementBytes, sniffFormat, MAX_FILE_BYTES } from "./readFile";
import { reviewRows } from "./review";
import { StatementError } from "./statement";

const bytes = (text: string) => new TextEncoder().encode(text);

describe("which reader a file goes to", () => {
  it.each<[string, string, string]>([
    ["QIF", "!Type:Bank\nD1/2/2026\nT-1\n^\n", "qif"],
    ["OFX 1", "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>", "ofx"],
    ["OFX 2", '<?xml version="1.0"?>\n<?OFX OFXHEADER="200"?>\n<OFX></OFX>', "ofx"],
    ["CAMT", '<?xml version="1.0"?><Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt/></Document>', "camt"],
    ["CSV", "Date,Amount\n2026-01-01,-1\n", "csv"],
  ])("%s", (_, text, format) => {
    expect(sniffFormat(text)).toBe(format);
  });
});

describe("whole files", () => {
  it("refuses a file above the size bound before reading it", () => {
    expect(() => readStatementBytes(new Uint8Array(MAX_FILE_BYTES + 1))).toThrow(StatementError);
  });

  it("refuses a CAMT file that is not well-formed", () => {
    const xml = '<?xml version="1.0"?><Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt><Stmt>';
    expect(() => readStatementBytes(bytes(xml))).toThrow(/damaged/);
  });

  it("reads a statement of 20 000 rows, each with a reference of its own", () => {
    const lines = ["Date;Description;Amount"];
    for (let i = 0; i < 20_000; i++) lines.push(`${String((i % 28) + 1).padStart(2, "0")}/11/2026;Shop ${i % 500};-${(i % 97) + 1},${String(i % 100).padStart(2, "0")}`);
    const started = performance.now();
    const reading = readStatementBytes(bytes(lines.join("\n")));
    if (reading.format !== "csv") throw new Error(reading.format);
    const statement = applyMapping(reading.table, guessMapping(reading.table));
    const rows = reviewRows(statement, { fallbackCurrency: "EUR", categories: [] });
    // Generous for a busy machine; a reader that grew with the square of the rows would take minutes.
    expect(performance.now() - started).toBeLessThan(20_000);
    expect(rows).toHaveLength(20_000);
    expect(new Set(rows.map((r) => r.ref)).size).toBe(20_000);
    expect(rows[19_999]).toMatchObject({ date: "2026-11-08", amount: 19_999 % 97 + 1 + 0.99, item: "Shop 499" });
  }, 60_000);
});
