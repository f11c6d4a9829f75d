// ISO 20022 bank-to-customer statements (camt.053; the account report camt.052 and notification
// camt.054 have the same entries). One row per transaction: a batched entry with several
// transaction details gives one row per detail. Pending entries are left out until booked.
import { cleanText, currencyCode, StatementError, type Statement, type StatementRow } from "./statement";

function kids(el: Element | null, name: string): Element[] {
  if (!el) return [];
  return Array.from(el.children).filter((c) => c.localName === name);
}

function kid(el: Element | null, ...path: string[]): Element | null {
  let at: Element | null = el;
  for (const name of path) at = kids(at, name)[0] ?? null;
  return at;
}

function text(el: Element | null, ...path: string[]): string {
  return cleanText(kid(el, ...path)?.textContent ?? "");
}

function amountOf(el: Element | null): { value: number; currency: string | null } | null {
  if (!el) return null;
  const t = (el.textContent ?? "").trim();
  if (!/^\d+(\.\d+)?$/.test(t)) return null;
  return { value: Number(t), currency: currencyCode(el.getAttribute("Ccy")) };
}

/** A party's name, in the older (Cdtr/Nm) and the newer (Cdtr/Pty/Nm) layouts. */
function partyName(parties: Element | null, role: string): string {
  return text(parties, role, "Nm") || text(parties, role, "Pty", "Nm");
}

function day(el: Element | null): string | null {
  const t = text(el, "Dt") || text(el, "DtTm");
  return /^\d{4}-\d{2}-\d{2}/.test(t) ? t.slice(0, 10) : null;
}

export function parseCamt(xml: string, parser: DOMParser = new DOMParser()): Statement {
  const doc = parser.parseFromString(xml, "application/xml");
  if (doc.getElementsByTagName("parsererror").length > 0) throw new StatementError("damaged", null, "not well-formed XML");
  const root = doc.documentElement;
  if (root.localName !== "Document") throw new StatementError("unknownFormat");
  const body = kid(root, "BkToCstmrStmt") ?? kid(root, "BkToCstmrAcctRpt") ?? kid(root, "BkToCstmrDbtCdtNtfctn");
  if (!body) throw new StatementError("unknownFormat");
  const statements = [...kids(body, "Stmt"), ...kids(body, "Rpt"), ...kids(body, "Ntfctn")];
  const rows: StatementRow[] = [];
  let fileCurrency: string | null = null;
  let entryNumber = 0;
  for (const st of statements) {
    const account = text(st, "Acct", "Id", "IBAN") || text(st, "Acct", "Id", "Othr", "Id");
    const accountCurrency = currencyCode(text(st, "Acct", "Ccy"));
    fileCurrency ??= accountCurrency;
    for (const entry of kids(st, "Ntry")) {
      entryNumber++;
      const status = text(entry, "Sts", "Cd") || text(entry, "Sts");
      if (status && status !== "BOOK") continue;
      const date = day(kid(entry, "BookgDt")) ?? day(kid(entry, "ValDt"));
      if (!date) throw new StatementError("badDate", entryNumber);
      const entryAmount = amountOf(kid(entry, "Amt"));
      if (!entryAmount) throw new StatementError("badAmount", entryNumber, text(entry, "Amt"));
      const entrySign = text(entry, "CdtDbtInd") === "CRDT" ? 1 : -1;
      const reversal = text(entry, "RvslInd") === "true" ? -1 : 1;
      const entryRef = text(entry, "AcctSvcrRef") || text(entry, "NtryRef");
      const details = kids(entry, "NtryDtls").flatMap((d) => kids(d, "TxDtls"));
      const entryInfo = text(entry, "AddtlNtryInf");
      if (details.length <= 1) {
        const tx = details[0] ?? null;
        rows.push(row(tx, date, entryAmount.value * entrySign * reversal, entryAmount.currency ?? accountCurrency, entryInfo, entryRef ? `camt:${account}:${entryRef}` : null, entryNumber));
        continue;
      }
      // A batch: each detail carries its own amount (and may carry its own reference).
      details.forEach((tx, i) => {
        const own = amountOf(kid(tx, "Amt")) ?? amountOf(kid(tx, "AmtDtls", "TxAmt", "Amt"));
        if (!own) throw new StatementError("badAmount", entryNumber, "a batched transaction has no amount");
        const sign = (text(tx, "CdtDbtInd") ? (text(tx, "CdtDbtInd") === "CRDT" ? 1 : -1) : entrySign) * reversal;
        const txRef = text(tx, "Refs", "AcctSvcrRef") || text(tx, "Refs", "TxId");
        const ref = entryRef ? `camt:${account}:${entryRef}:${txRef || i + 1}` : txRef ? `camt:${account}:tx:${txRef}` : null;
        rows.push(row(tx, date, own.value * sign, own.currency ?? entryAmount.currency ?? accountCurrency, entryInfo, ref, entryNumber));
      });
    }
  }
  return { format: "camt", rows, currency: fileCurrency };
}

function row(tx: Element | null, date: string, amount: number, currency: string | null, entryInfo: string, bankId: string | null, line: number): StatementRow {
  const parties = kid(tx, "RltdPties");
  const payee = amount < 0 ? partyName(parties, "Cdtr") : partyName(parties, "Dbtr");
  const remittance = kids(kid(tx, "RmtInf"), "Ustrd").map((u) => cleanText(u.textContent)).filter(Boolean).join(" ");
  return {
    date,
    amount,
    currency,
    description: remittance || text(tx, "AddtlTxInf") || entryInfo || payee,
    payee: payee || null,
    bankId,
    categoryHint: null,
    line,
  };
}
