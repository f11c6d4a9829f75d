import { describe, expect, it } from "vitest";
import { parseOfx } from "./ofx";
import { StatementError } from "./statement";

const SGML = `OFXHEADER:100
DATA:OFXSGML
VERSION:102
ENCODING:USASCII
CHARSET:1252

<OFX>
<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20261220</SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>
<STMTRS><CURDEF>EUR
<BANKACCTFROM><BANKID>30004<ACCTID>000123<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST><DTSTART>20261201<DTEND>20261231
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261203120000.000[+1:CET]<TRNAMT>-12.50<FITID>A1<NAME>CARREFOUR &amp; CO<MEMO>CB 02/12
</STMTTRN>
<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20261205<TRNAMT>1500,00<FITID>A2<NAME>SALAIRE
</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261206<TRNAMT>-30.00<FITID>A3<NAME>HOTEL<MEMO><CURRENCY><CURRATE>1.1<CURSYM>USD</CURRENCY>
</STMTTRN>
</BANKTRANLIST><LEDGERBAL><BALAMT>100<DTASOF>20261231</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>
</OFX>
`;

const XML = `<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<?OFX OFXHEADER="200" VERSION="220" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>
<OFX>
  <CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>1</TRNUID>
    <CCSTMTRS>
      <CURDEF>USD</CURDEF>
      <CCACCTFROM><ACCTID>4111</ACCTID></CCACCTFROM>
      <BANKTRANLIST>
        <STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20261210</DTPOSTED><TRNAMT>-4.75</TRNAMT><FITID>X-1</FITID><NAME>STARBUCKS</NAME></STMTTRN>
        <STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20261211</DTPOSTED><TRNAMT>-1234.56</TRNAMT><FITID>X-2</FITID><PAYEE><NAME>Best Buy</NAME></PAYEE><MEMO>Laptop</MEMO></STMTTRN>
      </BANKTRANLIST>
    </CCSTMTRS>
  </CCSTMTTRNRS></CREDITCARDMSGSRSV1>
</OFX>`;

const table = (text: string) => parseOfx(text).rows.map((r) => [r.date, r.amount, r.currency, r.description, r.payee, r.bankId]);

describe("OFX statements", () => {
  it("version 1, leaf elements left open", () => {
    const st = parseOfx(SGML);
    expect(st.currency).toBe("EUR");
    expect(table(SGML)).toEqual([
      ["2026-12-03", -12.5, "EUR", "CB 02/12", "CARREFOUR & CO", "ofx:30004/000123:A1"],
      ["2026-12-05", 1500, "EUR", "SALAIRE", "SALAIRE", "ofx:30004/000123:A2"],
      ["2026-12-06", -30, "USD", "HOTEL", "HOTEL", "ofx:30004/000123:A3"],
    ]);
  });

  it("version 2, XML, a credit card with the payee as an aggregate", () => {
    expect(table(XML)).toEqual([
      ["2026-12-10", -4.75, "USD", "STARBUCKS", "STARBUCKS", "ofx:4111:X-1"],
      ["2026-12-11", -1234.56, "USD", "Laptop", "Best Buy", "ofx:4111:X-2"],
    ]);
  });

  it.each<[string, string, string]>([
    ["a file cut short inside a transaction", SGML.slice(0, SGML.indexOf("<FITID>A2")), "damaged"],
    ["a transaction without an amount", SGML.replace("<TRNAMT>-12.50", ""), "badAmount"],
    ["a transaction with a broken date", SGML.replace("<DTPOSTED>20261205", "<DTPOSTED>2026-13-05"), "badDate"],
    ["no OFX at all", "hello", "unknownFormat"],
  ])("refuses %s", (_, text, code) => {
    expect(() => parseOfx(text)).toThrow(StatementError);
    try {
      parseOfx(text);
    } catch (e) {
      expect((e as StatementError).code).toBe(code);
    }
  });
});
