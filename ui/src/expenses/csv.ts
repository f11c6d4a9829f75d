// Export of expenses to a CSV file: the text (English header, shortest decimal amounts,
// quoting, LF between rows), the file name, the dialog's summary and the hand-over to the
// browser's download.
import { downloadFile } from "@/lib/download";
import type { Expense } from "@/backend/types";

export const CSV_HEADER = ["Date", "Item", "Amount", "Currency", "Category", "Wallet", "Merchant", "Note", "Amount (USD)"];
export const CSV_MEDIA_TYPE = "text/csv;charset=utf-8;";

export type CsvExpense = Pick<
  Expense,
  "date" | "item" | "amount" | "currency" | "category_id" | "wallet_id" | "merchant" | "note" | "amount_usd"
>;

/**
 * A field as written to the file. A comma, a double quote, a line feed or a carriage return
 * puts it in double quotes with every inner double quote doubled; a bare carriage return
 * would otherwise end the record for most readers and split the row.
 */
export function csvField(value: string): string {
  return /[",\n\r]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
}

/** Moves the point of a number written with an exponent ("1.5e-7") to plain decimals. */
function withoutExponent(text: string): string {
  const m = /^(-?)(\d+)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!m) return text;
  const [, sign, whole, fraction = "", exp] = m;
  const digits = whole + fraction;
  const point = whole.length + Number(exp);
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`.replace(/0+$/, "");
  if (point >= digits.length) return `${sign}${digits}${"0".repeat(point - digits.length)}`;
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

/** The shortest decimal text of a number: point, no grouping, no trailing zeros (12.5). */
export function decimalText(value: number | string | null | undefined): string {
  if (value === null || value === undefined || value === "") return "";
  const n = Number(value);
  if (!Number.isFinite(n)) return String(value);
  if (n === 0) return "0";
  return withoutExponent(String(n));
}

type Named = ReadonlyMap<string, { name: string }>;

/** The file's text: the header, then one row per expense in the given order; no line end after the last. */
export function expensesCsv(expenses: readonly CsvExpense[], categoryMap: Named, walletMap: Named): string {
  const lines: string[] = [CSV_HEADER.map(csvField).join(",")];
  for (const e of expenses) {
    const fields = [
      e.date,
      e.item ?? "",
      decimalText(e.amount),
      e.currency ?? "",
      (e.category_id !== null && categoryMap.get(e.category_id)?.name) || "",
      (e.wallet_id !== null && walletMap.get(e.wallet_id)?.name) || "",
      e.merchant ?? "",
      e.note ?? "",
      decimalText(e.amount_usd),
    ];
    lines.push(fields.map(csvField).join(","));
  }
  return lines.join("\n");
}

/** "pennix-expenses-" and the UTC date of `now`, whatever the computer's time zone. */
export function csvFileName(now: Date = new Date()): string {
  return `pennix-expenses-${now.toISOString().slice(0, 10)}.csv`;
}

export interface ExportSummary {
  count: number;
  /** Distinct non-empty category ids, disabled categories included. */
  categories: number;
}

export function exportSummary(expenses: readonly Pick<CsvExpense, "category_id">[]): ExportSummary {
  const ids = new Set<string>();
  for (const e of expenses) if (e.category_id) ids.add(e.category_id);
  return { count: expenses.length, categories: ids.size };
}

/** The total as the dialog shows it: the locale's number format, at most two decimals, the code. */
export function formatExportTotal(total: number, currency: string, locale: string): string {
  return `${new Intl.NumberFormat(locale, { maximumFractionDigits: 2 }).format(total)} ${currency}`;
}

/** Hands the text to the web view's download as a CSV file. */
export function downloadCsv(text: string, fileName: string, doc: Document = document): void {
  downloadFile(new Blob([text], { type: CSV_MEDIA_TYPE }), fileName, doc);
}
