// What every statement reader gives: the transactions of one file as signed amounts (money out
// is negative), calendar days and the bank's own words, before any choice of the user.

export interface StatementRow {
  /** Calendar day YYYY-MM-DD (the booking day where the bank gives several). */
  date: string;
  /** Signed: money out is negative, money in positive. */
  amount: number;
  /** ISO 4217 code of the row, or null when the file names none. */
  currency: string | null;
  description: string;
  payee: string | null;
  /** The bank's identity of the transaction (qualified by the account), or null. */
  bankId: string | null;
  /** A category name the file itself gives (a QIF category or split category), or null. */
  categoryHint: string | null;
  /** Where the row sits in the file, 1-based (a line, a record or an entry), for messages. */
  line: number;
}

export type StatementFormat = "csv" | "ofx" | "qif" | "camt";

export interface Statement {
  format: StatementFormat;
  rows: StatementRow[];
  /** The account's currency when the file states one. */
  currency: string | null;
}

export type StatementErrorCode =
  | "empty"
  | "unknownFormat"
  | "damaged"
  | "badDate"
  | "badAmount"
  | "noRows"
  | "tooLarge";

/** A file that cannot be read as a whole: nothing of it is offered for import. */
export class StatementError extends Error {
  constructor(
    readonly code: StatementErrorCode,
    readonly line: number | null = null,
    detail = "",
  ) {
    super(`${code}${line !== null ? ` at ${line}` : ""}${detail ? `: ${detail}` : ""}`);
    this.name = "StatementError";
  }
}

/** Three upper-case letters, or null. */
export function currencyCode(text: string | null | undefined): string | null {
  const t = (text ?? "").trim().toUpperCase();
  return /^[A-Z]{3}$/.test(t) ? t : null;
}

/** Blanks collapsed and trimmed: bank texts come padded to fixed widths. */
export function cleanText(text: string | null | undefined): string {
  return (text ?? "").replace(/\s+/g, " ").trim();
}
