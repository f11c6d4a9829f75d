// Calendar days as banks write them. The order of day and month is decided for a whole file:
// an order is possible when every date of the file reads as a real day in it; when both
// day-first and month-first are possible (no day above 12), the user is asked.

export type DateOrder = "ymd" | "dmy" | "mdy";
export const DATE_ORDERS: readonly DateOrder[] = ["ymd", "dmy", "mdy"];

const MONTH_NAMES: Record<string, number> = {};
[
  ["jan", "janv", "janvier", "january", "ene", "enero", "januar", "gen"],
  ["feb", "fev", "févr", "fevr", "février", "fevrier", "february", "febrero", "februar"],
  ["mar", "mars", "march", "marzo", "märz", "marz", "mrz"],
  ["apr", "avr", "avril", "april", "abr", "abril"],
  ["may", "mai", "mayo"],
  ["jun", "juin", "june", "junio", "juni"],
  ["jul", "juil", "juillet", "july", "julio", "juli"],
  ["aug", "aou", "aoû", "août", "aout", "august", "ago", "agosto"],
  ["sep", "sept", "septembre", "september", "septiembre"],
  ["oct", "octobre", "october", "octubre", "okt", "oktober"],
  ["nov", "novembre", "november", "noviembre"],
  ["dec", "déc", "décembre", "decembre", "december", "dic", "diciembre", "dez", "dezember"],
].forEach((names, i) => names.forEach((n) => (MONTH_NAMES[n] = i + 1)));

function daysIn(year: number, month: number): number {
  if (month === 2) return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

function fullYear(text: string): number | null {
  if (/^\d{4}$/.test(text)) return Number(text);
  if (/^\d{2}$/.test(text)) {
    const y = Number(text);
    return y < 70 ? 2000 + y : 1900 + y;
  }
  return null;
}

function day(year: number | null, month: number, dayOfMonth: number): string | null {
  if (year === null || year < 1900 || year > 2100) return null;
  if (!Number.isInteger(month) || month < 1 || month > 12) return null;
  if (!Number.isInteger(dayOfMonth) || dayOfMonth < 1 || dayOfMonth > daysIn(year, month)) return null;
  return `${year}-${String(month).padStart(2, "0")}-${String(dayOfMonth).padStart(2, "0")}`;
}

/** The parts of a date text: a time of day after it is dropped. */
function parts(text: string): string[] | null {
  let t = text.trim().toLowerCase();
  if (!t) return null;
  // 2026-12-01T10:00:00Z, 01/12/2026 10:00, 20261201120000.000[-5:EST]
  t = t.replace(/[t\s]\d{1,2}:\d{2}(:\d{2}(\.\d+)?)?.*$/, "");
  const compact = /^(\d{4})(\d{2})(\d{2})(\d{6})?(\.\d+)?(\[.*\])?$/.exec(t);
  if (compact) return [compact[1], compact[2], compact[3]];
  const p = t.split(/[\s./\-',]+/).filter(Boolean);
  return p.length === 3 ? p : null;
}

/** The day written in `text` read with `order`, or null when it is no real day that way. */
export function parseDateAs(text: string, order: DateOrder): string | null {
  const p = parts(text);
  if (!p) return null;
  const named = p.findIndex((x) => /^[a-zéûä]+$/.test(x));
  if (named >= 0) {
    // A month written as a word says which number is the day: the year is the four-digit one,
    // or the last.
    const month = MONTH_NAMES[p[named].replace(/\.$/, "")];
    if (!month) return null;
    const rest = p.filter((_, i) => i !== named);
    if (!rest.every((x) => /^\d+$/.test(x))) return null;
    const yi = rest.findIndex((x) => x.length === 4) >= 0 ? rest.findIndex((x) => x.length === 4) : 1;
    return day(fullYear(rest[yi]), month, Number(rest[1 - yi]));
  }
  if (!p.every((x) => /^\d+$/.test(x))) return null;
  if (p[0].length === 4) return order === "ymd" ? day(Number(p[0]), Number(p[1]), Number(p[2])) : null;
  if (p[0].length > 2 || p[1].length > 2) return null;
  if (order === "dmy") return day(fullYear(p[2]), Number(p[1]), Number(p[0]));
  if (order === "mdy") return day(fullYear(p[2]), Number(p[0]), Number(p[1]));
  return null;
}

/** The orders in which every non-empty text reads as a real day (none for a column that is no date). */
export function possibleDateOrders(texts: readonly string[]): DateOrder[] {
  const values = texts.map((t) => t.trim()).filter(Boolean);
  if (values.length === 0) return [];
  return DATE_ORDERS.filter((order) => values.every((v) => parseDateAs(v, order) !== null));
}

/** Whether a text reads as a day in some order (used to tell headers and date columns). */
export function looksLikeDate(text: string): boolean {
  return DATE_ORDERS.some((o) => parseDateAs(text, o) !== null);
}

/**
 * The orders that read the most dates of a column, when they read at least four in five of
 * them: a column with one damaged date is still the date column, and the damaged row is then
 * refused by its line rather than the column by its name.
 */
export function likelyDateOrders(texts: readonly string[]): DateOrder[] {
  const values = texts.map((t) => t.trim()).filter(Boolean);
  if (values.length === 0) return [];
  const counts = DATE_ORDERS.map((order) => values.filter((v) => parseDateAs(v, order) !== null).length);
  const best = Math.max(...counts);
  if (best === 0 || best < values.length * 0.8) return [];
  return DATE_ORDERS.filter((_, i) => counts[i] === best);
}
