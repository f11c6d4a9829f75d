import { describe, expect, it } from "vitest";
import { parseQif, qifDateOrders } from "./qif";
import { StatementError } from "./statement";

const QIF = `!Type:Bank
D12/03'26
T-45.10
PCarrefour
MWeekly shop
LGroceries
^
D12/13/2026
T-1,200.00
PLandlord
SBills:Rent
ERent December
$-1,000.00
SHealth
EInsurance
$-200.00
^
D12/15/2026
T2,000.00
PEmployer
^
`;

describe("QIF", () => {
  it("reads records, splits as rows of their own, and the file's date order", () => {
    expect(qifDateOrders(QIF)).toEqual(["mdy"]);
    const rows = parseQif(QIF, "mdy").rows.map((r) => [r.date, r.amount, r.description, r.payee, r.categoryHint]);
    expect(rows).toEqual([
      ["2026-12-03", -45.1, "Weekly shop", "Carrefour", "Groceries"],
      ["2026-12-13", -1000, "Rent December", "Landlord", "Bills:Rent"],
      ["2026-12-13", -200, "Insurance", "Landlord", "Health"],
      ["2026-12-15", 2000, "Employer", "Employer", null],
    ]);
  });

  it("leaves the order open when no day is above 12, and skips lists that are not transactions", () => {
    const text = `!Type:Cat\nNGroceries\n^\n!Type:Bank\nD01/02/2026\nT-3.00\nPBakery\n^\nD03/04/2026\nT-4.50\nPBakery\n^\n`;
    expect(qifDateOrders(text)).toEqual(["dmy", "mdy"]);
    expect(parseQif(text, "dmy").rows.map((r) => [r.date, r.amount])).toEqual([
      ["2026-02-01", -3],
      ["2026-04-03", -4.5],
    ]);
  });

  it.each<[string, string, string]>([
    ["a record without its end mark", "!Type:Bank\nD12/03/2026\nT-1.00\nPX\n", "damaged"],
    ["splits that do not add up", "!Type:Bank\nD12/03/2026\nT-10.00\nSA\n$-4.00\nSB\n$-5.00\n^\n", "damaged"],
    ["an amount that is no number", "!Type:Bank\nD12/03/2026\nTten\n^\n", "badAmount"],
    ["no transactions", "!Type:Bank\n", "noRows"],
  ])("refuses %s", (_, text, code) => {
    let error: unknown;
    try {
      parseQif(text, "mdy");
      qifDateOrders(text);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(StatementError);
    expect((error as StatementError).code).toBe(code);
  });
});
