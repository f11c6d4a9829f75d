// Bank CSV files: any delimiter, quoted fields (a delimiter or a line break inside quotes), a
// header row or none, lines of account details above the table. The user maps the columns once
// per bank; the mapping is remembered by the shape of the file (its header's columns).
import Papa from "papaparse";
import { likelyDateOrders, looksLikeDate, parseDateAs, type DateOrder } from "./dates";
import { detectDecimalMark, parseAmount, type DecimalMark } from "./numbers";
import { cleanText, currencyCode, StatementError, type Statement, type StatementRow } from "./statement";

export interface CsvTable {
  delimiter: string;
  /** The records of the file from the first one of the table's width on. */
  records: string[][];
  /** How many records of account details above the table were left out. */
  skipped: number;
}

export const NO_COLUMN = -1;

export interface CsvMapping {
  hasHeader: boolean;
  date: number;
  /** One signed amount column, or NO_COLUMN when debit and credit are apart. */
  amount: number;
  debit: number;
  credit: number;
  description: number;
  payee: number;
  currency: number;
  /** Null until decided (by the file, or by the user when the file leaves it open). */
  dateOrder: DateOrder | null;
  decimalMark: DecimalMark;
  /** The bank writes money out as positive numbers in the one amount column. */
  outIsPositive: boolean;
}

export function readCsv(text: string): CsvTable {
  if (!text.trim()) throw new StatementError("empty");
  const result = Papa.parse<string[]>(text, {
    delimitersToGuess: [",", ";", "\t", "|"],
    skipEmptyLines: "greedy",
  });
  const broken = result.errors.find((e) => e.type === "Quotes");
  if (broken) throw new StatementError("damaged", (broken.row ?? 0) + 1, broken.message);
  const all = result.data.map((r) => r.map((f) => f ?? ""));
  if (all.length === 0) throw new StatementError("empty");
  // The table's width is the most common one; records above its first record of that width
  // are account details (name, number, period) and are left out.
  const widths = new Map<number, number>();
  for (const r of all) widths.set(r.length, (widths.get(r.length) ?? 0) + 1);
  const width = [...widths.entries()].sort((a, b) => b[1] - a[1] || b[0] - a[0])[0][0];
  const first = all.findIndex((r) => r.length === width);
  return { delimiter: result.meta.delimiter, records: all.slice(first), skipped: first };
}

const NUMBERISH = /^[\s(+\-−]*[^\d\s]{0,3}\s*[\d\s.,'\u00a0]*\d[\d\s.,'\u00a0]*\s*[^\d\s]{0,3}[\s)\-−]*$/u;

/** A header row holds no date and no number while the row under it does. */
export function looksLikeHeader(records: readonly string[][]): boolean {
  if (records.length < 2) return false;
  const plain = (r: readonly string[]) => r.every((f) => !f.trim() || (!looksLikeDate(f) && !NUMBERISH.test(f)));
  return plain(records[0]) && !plain(records[1]);
}

/** The file's shape: its header's columns, or its width when it has no header. */
export function shapeKey(table: CsvTable, hasHeader: boolean): string {
  const width = table.records[0]?.length ?? 0;
  if (!hasHeader) return `${table.delimiter}|${width} columns`;
  return `${table.delimiter}|${table.records[0].map((h) => cleanText(h).toLowerCase()).join("|")}`;
}

const HEADER_WORDS: Record<"date" | "amount" | "debit" | "credit" | "description" | "payee" | "currency", RegExp> = {
  date: /^(booking |posting |transaction |value )?date|datum|fecha|data|date (d'opération|opération|comptable|de valeur)|buchungstag|valuta|تاريخ/i,
  amount: /amount|montant|importe|betrag|monto|valor|somme|sum|مبلغ/i,
  debit: /debit|débit|débito|cargo|soll|withdrawal|out|paid out|dépense|مدين/i,
  credit: /credit|crédit|crédito|abono|haben|deposit|paid in|in$|recette|دائن/i,
  description: /description|libell|label|memo|concepto|verwendungszweck|details|detail|narrative|reference|référence|transaction|بيان|وصف/i,
  payee: /payee|bénéficiaire|beneficiaire|beneficiario|merchant|commerçant|counterparty|empfänger|name|nom|tiers/i,
  currency: /currency|devise|moneda|währung|waehrung|ccy|curr|عملة/i,
};

/** A first mapping from the header's words, else from what the columns hold. */
export function guessMapping(table: CsvTable): CsvMapping {
  const hasHeader = looksLikeHeader(table.records);
  const width = table.records[0]?.length ?? 0;
  const body = hasHeader ? table.records.slice(1) : table.records;
  const column = (i: number) => body.map((r) => r[i] ?? "");
  const taken = new Set<number>();
  const pick = (test: (i: number) => boolean): number => {
    for (let i = 0; i < width; i++)
      if (!taken.has(i) && test(i)) {
        taken.add(i);
        return i;
      }
    return NO_COLUMN;
  };
  const header = (kind: keyof typeof HEADER_WORDS) => (i: number) => hasHeader && HEADER_WORDS[kind].test(cleanText(table.records[0][i]));
  const isDate = (i: number) => likelyDateOrders(column(i)).length > 0;
  const isNumber = (i: number) => {
    const values = column(i).filter((v) => v.trim());
    const mark = detectDecimalMark(values);
    return values.length > 0 && values.filter((v) => parseAmount(v, mark) !== null).length >= values.length * 0.8;
  };

  let date = pick((i) => header("date")(i) && isDate(i));
  if (date === NO_COLUMN) date = pick(isDate);
  let amount = pick((i) => header("amount")(i) && isNumber(i));
  let debit = NO_COLUMN;
  let credit = NO_COLUMN;
  if (amount === NO_COLUMN) {
    debit = pick((i) => header("debit")(i) && isNumber(i));
    credit = pick((i) => header("credit")(i) && isNumber(i));
    if (debit === NO_COLUMN || credit === NO_COLUMN) {
      if (debit !== NO_COLUMN) taken.delete(debit);
      if (credit !== NO_COLUMN) taken.delete(credit);
      debit = credit = NO_COLUMN;
      amount = pick(isNumber);
    }
  }
  const currency = pick((i) => header("currency")(i) || (column(i).length > 0 && column(i).every((v) => currencyCode(v) !== null)));
  const payee = pick(header("payee"));
  let description = pick(header("description"));
  if (description === NO_COLUMN) {
    // The text column with the longest texts.
    let best = NO_COLUMN;
    let longest = 0;
    for (let i = 0; i < width; i++) {
      if (taken.has(i)) continue;
      const len = column(i).reduce((n, v) => n + v.length, 0);
      if (len > longest) (best = i), (longest = len);
    }
    description = best;
    if (best !== NO_COLUMN) taken.add(best);
  }
  const mapping: CsvMapping = {
    hasHeader,
    date,
    amount,
    debit,
    credit,
    description,
    payee,
    currency,
    dateOrder: null,
    decimalMark: ".",
    outIsPositive: false,
  };
  return withFileDecisions(table, mapping);
}

/** The date order and decimal mark the mapped columns decide (the order stays null when open). */
export function withFileDecisions(table: CsvTable, mapping: CsvMapping): CsvMapping {
  const body = mapping.hasHeader ? table.records.slice(1) : table.records;
  const dates = mapping.date === NO_COLUMN ? [] : body.map((r) => r[mapping.date] ?? "");
  const orders = likelyDateOrders(dates);
  const dateOrder = mapping.dateOrder && orders.includes(mapping.dateOrder) ? mapping.dateOrder : orders.length === 1 ? orders[0] : null;
  const amountColumns = [mapping.amount, mapping.debit, mapping.credit].filter((c) => c !== NO_COLUMN);
  const decimalMark = detectDecimalMark(body.flatMap((r) => amountColumns.map((c) => r[c] ?? "")));
  return { ...mapping, dateOrder, decimalMark };
}

/** The orders the user may choose between for the mapped date column. */
export function dateOrderChoices(table: CsvTable, mapping: CsvMapping): DateOrder[] {
  const body = mapping.hasHeader ? table.records.slice(1) : table.records;
  return mapping.date === NO_COLUMN ? [] : likelyDateOrders(body.map((r) => r[mapping.date] ?? ""));
}

export type MappingProblem = "noDate" | "noAmount" | "dateOrder";

/** What still keeps the mapping from reading the file. */
export function mappingProblem(mapping: CsvMapping): MappingProblem | null {
  if (mapping.date === NO_COLUMN) return "noDate";
  if (mapping.amount === NO_COLUMN && mapping.debit === NO_COLUMN && mapping.credit === NO_COLUMN) return "noAmount";
  if (mapping.dateOrder === null) return "dateOrder";
  return null;
}

/** The file's rows under the mapping; any row that does not read refuses the whole file. */
export function applyMapping(table: CsvTable, mapping: CsvMapping, limit = Infinity): Statement {
  const problem = mappingProblem(mapping);
  if (problem) throw new StatementError(problem === "dateOrder" ? "badDate" : "noRows");
  const start = mapping.hasHeader ? 1 : 0;
  const rows: StatementRow[] = [];
  const at = (r: string[], i: number) => (i === NO_COLUMN ? "" : (r[i] ?? ""));
  for (let n = start; n < table.records.length && rows.length < limit; n++) {
    const r = table.records[n];
    const line = table.skipped + n + 1;
    const date = parseDateAs(at(r, mapping.date), mapping.dateOrder!);
    if (!date) throw new StatementError("badDate", line, at(r, mapping.date));
    let amount: number;
    if (mapping.amount !== NO_COLUMN) {
      const v = parseAmount(at(r, mapping.amount), mapping.decimalMark);
      if (v === null) throw new StatementError("badAmount", line, at(r, mapping.amount));
      amount = mapping.outIsPositive ? -v : v;
    } else {
      const debitText = at(r, mapping.debit);
      const creditText = at(r, mapping.credit);
      const debit = debitText.trim() ? parseAmount(debitText, mapping.decimalMark) : 0;
      const credit = creditText.trim() ? parseAmount(creditText, mapping.decimalMark) : 0;
      if (debit === null) throw new StatementError("badAmount", line, debitText);
      if (credit === null) throw new StatementError("badAmount", line, creditText);
      // A debit column may write money out with or without its minus sign.
      amount = Math.abs(credit) - Math.abs(debit);
    }
    rows.push({
      date,
      amount,
      currency: currencyCode(at(r, mapping.currency)),
      description: cleanText(at(r, mapping.description)),
      payee: cleanText(at(r, mapping.payee)) || null,
      bankId: null,
      categoryHint: null,
      line,
    });
  }
  if (rows.length === 0 && limit > 0) throw new StatementError("noRows");
  return { format: "csv", rows, currency: null };
}

const MAPPINGS_KEY = "pennix.bankImport.csvMappings";

/** The mapping the user last confirmed for files of this shape, if any. */
export function rememberedMapping(storage: Pick<Storage, "getItem">, shape: string): CsvMapping | null {
  try {
    const all = JSON.parse(storage.getItem(MAPPINGS_KEY) ?? "{}") as Record<string, CsvMapping>;
    return all[shape] ?? null;
  } catch {
    return null;
  }
}

export function rememberMapping(storage: Pick<Storage, "getItem" | "setItem">, shape: string, mapping: CsvMapping): void {
  let all: Record<string, CsvMapping> = {};
  try {
    all = JSON.parse(storage.getItem(MAPPINGS_KEY) ?? "{}") as Record<string, CsvMapping>;
  } catch {
    all = {};
  }
  all[shape] = mapping;
  storage.setItem(MAPPINGS_KEY, JSON.stringify(all));
}
