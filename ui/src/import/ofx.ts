// OFX statements, version 1 (SGML: leaf elements are not closed) and version 2 (XML), read by
// one tolerant reader: an element followed by text is a leaf whether or not it is closed; the
// known aggregates open and close levels.
import { parseDateAs } from "./dates";
import { parseAmount } from "./numbers";
import { cleanText, currencyCode, StatementError, type Statement, type StatementRow } from "./statement";

interface Node {
  name: string;
  value: string | null;
  children: Node[];
  line: number;
}

const AGGREGATES = new Set([
  "OFX", "SIGNONMSGSRSV1", "SONRS", "STATUS", "FI", "BANKMSGSRSV1", "STMTTRNRS", "STMTRS", "BANKACCTFROM",
  "BANKTRANLIST", "STMTTRN", "LEDGERBAL", "AVAILBAL", "CREDITCARDMSGSRSV1", "CCSTMTTRNRS", "CCSTMTRS",
  "CCACCTFROM", "PAYEE", "CURRENCY", "ORIGCURRENCY", "BANKACCTTO", "CCACCTTO", "BALLIST", "BAL", "MKTGINFO",
]);

function decodeEntities(text: string): string {
  return text
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&nbsp;/g, " ")
    .replace(/&#(\d+);/g, (_, d: string) => String.fromCodePoint(Number(d)))
    .replace(/&#x([0-9a-f]+);/gi, (_, h: string) => String.fromCodePoint(parseInt(h, 16)))
    .replace(/&amp;/g, "&");
}

function tree(text: string): Node {
  const start = text.search(/<OFX>/i);
  if (start < 0) throw new StatementError("unknownFormat");
  const root: Node = { name: "#root", value: null, children: [], line: 1 };
  const stack: Node[] = [root];
  const tag = /<(\/?)([A-Za-z0-9_.]+)[^>]*>([^<]*)/g;
  tag.lastIndex = start;
  let lineAt = start;
  let line = text.slice(0, start).split("\n").length;
  let m: RegExpExecArray | null;
  while ((m = tag.exec(text))) {
    for (let i = lineAt; i < m.index; i++) if (text.charCodeAt(i) === 10) line++;
    lineAt = m.index;
    const name = m[2].toUpperCase();
    const top = stack[stack.length - 1];
    if (m[1]) {
      const open = stack.map((n) => n.name).lastIndexOf(name);
      if (open > 0) stack.length = open;
      continue;
    }
    const value = m[3].trim();
    if (AGGREGATES.has(name) && !value) {
      const node: Node = { name, value: null, children: [], line };
      top.children.push(node);
      stack.push(node);
    } else {
      top.children.push({ name, value: decodeEntities(value), children: [], line });
    }
  }
  // A complete file closes every level it opened: one that stops early was cut short.
  if (stack.length > 1) throw new StatementError("damaged", stack[stack.length - 1].line, `unclosed ${stack[stack.length - 1].name}`);
  return root;
}

function all(node: Node, name: string, out: Node[] = []): Node[] {
  for (const c of node.children) {
    if (c.name === name) out.push(c);
    else all(c, name, out);
  }
  return out;
}

function first(node: Node, name: string): Node | null {
  for (const c of node.children) {
    if (c.name === name) return c;
    const deeper = first(c, name);
    if (deeper) return deeper;
  }
  return null;
}

function leaf(node: Node, name: string): string {
  return first(node, name)?.value ?? "";
}

/** An OFX amount: a point as decimal mark, or a comma where the bank writes one. */
function ofxAmount(text: string): number | null {
  const t = text.trim();
  return parseAmount(t, t.includes(",") && !t.includes(".") ? "," : ".");
}

export function parseOfx(text: string): Statement {
  const root = tree(text);
  const ofx = first(root, "OFX");
  if (!ofx) throw new StatementError("unknownFormat");
  const statements = [...all(ofx, "STMTRS"), ...all(ofx, "CCSTMTRS")];
  if (statements.length === 0) throw new StatementError("noRows");
  const rows: StatementRow[] = [];
  let fileCurrency: string | null = null;
  for (const st of statements) {
    const curdef = currencyCode(leaf(st, "CURDEF"));
    fileCurrency ??= curdef;
    const from = first(st, "BANKACCTFROM") ?? first(st, "CCACCTFROM");
    const account = from ? [leaf(from, "BANKID"), leaf(from, "ACCTID")].filter(Boolean).join("/") : "";
    for (const trn of all(st, "STMTTRN")) {
      const posted = leaf(trn, "DTPOSTED");
      const date = /^\d{8}/.test(posted) ? parseDateAs(posted.slice(0, 8), "ymd") : null;
      if (!date) throw new StatementError("badDate", trn.line, posted);
      const amountText = leaf(trn, "TRNAMT");
      const amount = ofxAmount(amountText);
      if (amount === null) throw new StatementError("badAmount", trn.line, amountText);
      const fitid = leaf(trn, "FITID").trim();
      const name = cleanText(leaf(trn, "NAME"));
      const memo = cleanText(leaf(trn, "MEMO"));
      const own = first(trn, "CURRENCY") ?? first(trn, "ORIGCURRENCY");
      rows.push({
        date,
        amount,
        currency: (own && currencyCode(leaf(own, "CURSYM"))) || curdef,
        description: memo || name,
        payee: name || null,
        bankId: fitid ? `ofx:${account}:${fitid}` : null,
        categoryHint: null,
        line: trn.line,
      });
    }
  }
  return { format: "ofx", rows, currency: fileCurrency };
}
