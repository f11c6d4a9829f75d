// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { parseCamt } from "./camt";
import { StatementError } from "./statement";

const ns = (v: string) => `urn:iso:std:iso:20022:tech:xsd:camt.053.001.${v}`;

function camt(entries: string, version = "02") {
  return `<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="${ns(version)}"><BkToCstmrStmt><GrpHdr><MsgId>M1</MsgId></GrpHdr>
<Stmt><Id>S1</Id><Acct><Id><IBAN>FR7630004000031234567890143</IBAN></Id><Ccy>EUR</Ccy></Acct>
${entries}
</Stmt></BkToCstmrStmt></Document>`;
}

const SINGLE = `<Ntry><NtryRef>N1</NtryRef><Amt Ccy="EUR">12.50</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts>
<BookgDt><Dt>2026-12-03</Dt></BookgDt><ValDt><Dt>2026-12-04</Dt></ValDt><AcctSvcrRef>REF-1</AcctSvcrRef>
<NtryDtls><TxDtls><RltdPties><Cdtr><Nm>Boulangerie Paul</Nm></Cdtr></RltdPties><RmtInf><Ustrd>Pain</Ustrd><Ustrd>et croissants</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>`;

const BATCH = `<Ntry><Amt Ccy="EUR">300.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>
<BookgDt><DtTm>2026-12-05T09:00:00+01:00</DtTm></BookgDt><AcctSvcrRef>BATCH-7</AcctSvcrRef>
<NtryDtls><Btch><NbOfTxs>2</NbOfTxs></Btch>
<TxDtls><Refs><EndToEndId>E1</EndToEndId></Refs><AmtDtls><TxAmt><Amt Ccy="EUR">100.00</Amt></TxAmt></AmtDtls><RltdPties><Cdtr><Pty><Nm>Electricity Co</Nm></Pty></Cdtr></RltdPties><RmtInf><Ustrd>Invoice 42</Ustrd></RmtInf></TxDtls>
<TxDtls><Refs><AcctSvcrRef>T-2</AcctSvcrRef></Refs><Amt Ccy="EUR">200.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><RltdPties><Cdtr><Nm>Water Co</Nm></Cdtr></RltdPties><AddtlTxInf>Water bill</AddtlTxInf></TxDtls>
</NtryDtls></Ntry>`;

const CREDIT_AND_PENDING = `<Ntry><Amt Ccy="EUR">2000.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2026-12-06</Dt></BookgDt><AcctSvcrRef>SAL</AcctSvcrRef>
<NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Employer SA</Nm></Dbtr></RltdPties></TxDtls></NtryDtls><AddtlNtryInf>Salary</AddtlNtryInf></Ntry>
<Ntry><Amt Ccy="EUR">9.99</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>PDNG</Sts><BookgDt><Dt>2026-12-07</Dt></BookgDt><AcctSvcrRef>P1</AcctSvcrRef></Ntry>`;

describe("CAMT.053", () => {
  it("reads single entries, batches with several transactions, credits, and leaves pending ones out", () => {
    const st = parseCamt(camt(SINGLE + BATCH + CREDIT_AND_PENDING));
    expect(st.currency).toBe("EUR");
    expect(st.rows.map((r) => [r.date, r.amount, r.currency, r.description, r.payee, r.bankId])).toEqual([
      ["2026-12-03", -12.5, "EUR", "Pain et croissants", "Boulangerie Paul", "camt:FR7630004000031234567890143:REF-1"],
      ["2026-12-05", -100, "EUR", "Invoice 42", "Electricity Co", "camt:FR7630004000031234567890143:BATCH-7:1"],
      ["2026-12-05", -200, "EUR", "Water bill", "Water Co", "camt:FR7630004000031234567890143:BATCH-7:T-2"],
      ["2026-12-06", 2000, "EUR", "Salary", "Employer SA", "camt:FR7630004000031234567890143:SAL"],
    ]);
  });

  it("reads a later version's namespace the same way", () => {
    expect(parseCamt(camt(SINGLE, "08")).rows).toHaveLength(1);
  });

  it.each<[string, string, string]>([
    ["XML cut short", camt(SINGLE).slice(0, -30), "damaged"],
    ["an entry without an amount", camt(SINGLE.replace('<Amt Ccy="EUR">12.50</Amt>', "")), "badAmount"],
    ["an entry without a day", camt(SINGLE.replace(/<BookgDt>.*?<\/ValDt>/s, "")), "badDate"],
    ["another XML document", "<?xml version='1.0'?><Invoice/>", "unknownFormat"],
  ])("refuses %s", (_, xml, code) => {
    let error: unknown;
    try {
      parseCamt(xml);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(StatementError);
    expect((error as StatementError).code).toBe(code);
  });
});
