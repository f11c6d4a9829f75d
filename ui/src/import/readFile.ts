// A chosen file → what the next step needs: a CSV table to map, a QIF file whose date order may
// still be open, or the rows of a self-describing statement (OFX, CAMT).
import { parseCamt } from "./camt";
import { readCsv, type CsvTable } from "./csv";
import type { DateOrder } from "./dates";
import { decodeStatement } from "./decode";
import { parseOfx } from "./ofx";
import { parseQif, qifDateOrders } from "./qif";
import { StatementError, type Statement, type StatementFormat } from "./statement";

/** Files above this size are refused before they are read. */
export const MAX_FILE_BYTES = 20 * 1024 * 1024;

export type FileReading =
  | { format: "csv"; table: CsvTable }
  | { format: "qif"; text: string; orders: DateOrder[] }
  | { format: "ofx" | "camt"; statement: Statement };

export function sniffFormat(text: string): StatementFormat {
  const head = text.slice(0, 4096).trimStart();
  if (/^!(type|account|option|clear)/i.test(head)) return "qif";
  if (/OFXHEADER|<OFX>/i.test(head)) return "ofx";
  if (/^<\?xml|^<Document/i.test(head)) return /BkToCstmr|camt\.05/i.test(text.slice(0, 65536)) ? "camt" : /<OFX>/i.test(text) ? "ofx" : "camt";
  return "csv";
}

export function readStatementText(text: string, domParser?: DOMParser): FileReading {
  if (!text.trim()) throw new StatementError("empty");
  const format = sniffFormat(text);
  switch (format) {
    case "qif": {
      const orders = qifDateOrders(text);
      if (orders.length === 0) {
        // Parsed with any order to point at the first date that is no day at all.
        parseQif(text, "dmy");
        throw new StatementError("badDate");
      }
      return { format, text, orders };
    }
    case "ofx":
      return { format, statement: parseOfx(text) };
    case "camt":
      return { format, statement: parseCamt(text, domParser) };
    default:
      return { format: "csv", table: readCsv(text) };
  }
}

export function readStatementBytes(bytes: Uint8Array, domParser?: DOMParser): FileReading {
  if (bytes.length > MAX_FILE_BYTES) throw new StatementError("tooLarge");
  return readStatementText(decodeStatement(bytes).text, domParser);
}

export { parseQif };
