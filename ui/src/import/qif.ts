// QIF files: records of one-letter fields ended by "^", after a "!Type:" line. Split lines (S, E,
// $) become one row each, so that each part can take its own category. The order of day and
// month is decided for the whole file, as for CSV.
import { likelyDateOrders, parseDateAs, type DateOrder } from "./dates";
import { detectDecimalMark, parseAmount } from "./numbers";
import { cleanText, StatementError, type Statement, type StatementRow } from "./statement";

const TRANSACTION_TYPES = /^!type:(bank|cash|ccard|oth a|oth l)\s*$/i;

interface QifRecord {
  line: number;
  fields: { code: string; value: string }[];
}

export function readQifRecords(text: string): QifRecord[] {
  const lines = text.split(/\r\n|\r|\n/);
  const records: QifRecord[] = [];
  let inTransactions = false;
  let current: QifRecord | null = null;
  let sawType = false;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (!line.trim()) continue;
    if (line.startsWith("!")) {
      if (current && current.fields.length) throw new StatementError("damaged", current.line, "record without ^");
      current = null;
      if (/^!type:/i.test(line)) sawType = true;
      inTransactions = TRANSACTION_TYPES.test(line.trim());
      continue;
    }
    if (!inTransactions) continue;
    if (line.startsWith("^")) {
      if (current) records.push(current);
      current = null;
      continue;
    }
    current ??= { line: i + 1, fields: [] };
    current.fields.push({ code: line[0].toUpperCase(), value: line.slice(1) });
  }
  if (!sawType) throw new StatementError("unknownFormat");
  // The last record may go without its "^" only when it is empty.
  if (current && current.fields.length) throw new StatementError("damaged", current.line, "record without ^");
  return records;
}

function qifDateText(text: string): string {
  // 1/ 5'98 and 1/5'2026: the apostrophe separates the year.
  return text.replace(/\s+/g, "").replace(/'/g, "/");
}

/** The orders in which every date of the file reads. */
export function qifDateOrders(text: string): DateOrder[] {
  const records = readQifRecords(text);
  if (records.length === 0) throw new StatementError("noRows");
  return likelyDateOrders(records.map((r) => qifDateText(r.fields.find((f) => f.code === "D")?.value ?? "")));
}

export function parseQif(text: string, order: DateOrder): Statement {
  const records = readQifRecords(text);
  const amounts = records.flatMap((r) => r.fields.filter((f) => f.code === "T" || f.code === "U" || f.code === "$").map((f) => f.value));
  const mark = detectDecimalMark(amounts);
  const rows: StatementRow[] = [];
  for (const r of records) {
    const get = (code: string) => r.fields.find((f) => f.code === code)?.value ?? "";
    const dateText = get("D");
    const date = parseDateAs(qifDateText(dateText), order);
    if (!date) throw new StatementError("badDate", r.line, dateText);
    const payee = cleanText(get("P")) || null;
    const memo = cleanText(get("M"));
    const category = cleanText(get("L")).replace(/^\[.*\]$/, "") || null;
    // Splits: S opens a part, E and $ belong to the last S.
    const splits: { category: string; memo: string; amount: string }[] = [];
    for (const f of r.fields) {
      if (f.code === "S") splits.push({ category: cleanText(f.value), memo: "", amount: "" });
      else if (f.code === "E" && splits.length) splits[splits.length - 1].memo = cleanText(f.value);
      else if (f.code === "$" && splits.length) splits[splits.length - 1].amount = f.value;
    }
    if (splits.length) {
      const total = get("T") || get("U");
      const parts = splits.map((s) => parseAmount(s.amount, mark));
      const whole = total ? parseAmount(total, mark) : null;
      const sum = parts.reduce<number>((n, v) => n + (v ?? 0), 0);
      if (whole !== null && parts.every((v) => v !== null) && Math.abs(sum - whole) > 0.005)
        throw new StatementError("damaged", r.line, "the split amounts do not add up to the total");
      for (const s of splits) {
        const amount = parseAmount(s.amount, mark);
        if (amount === null) throw new StatementError("badAmount", r.line, s.amount);
        rows.push({
          date,
          amount,
          currency: null,
          description: s.memo || memo || payee || "",
          payee,
          bankId: null,
          categoryHint: s.category.replace(/^\[.*\]$/, "") || null,
          line: r.line,
        });
      }
      continue;
    }
    const amountText = get("T") || get("U");
    const amount = parseAmount(amountText, mark);
    if (amount === null) throw new StatementError("badAmount", r.line, amountText);
    rows.push({ date, amount, currency: null, description: memo || payee || "", payee, bankId: null, categoryHint: category, line: r.line });
  }
  return { format: "qif", rows, currency: null };
}
