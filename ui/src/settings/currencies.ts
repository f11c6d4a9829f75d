// Search and grouping of the currency catalogue on the Currencies tab.
import type { Currency, ExchangeRate } from "@/backend/types";
import { isCalendarDate } from "@/lib/calendarDate";

export type CatalogueRow = Pick<Currency, "code" | "symbol" | "display_name" | "is_popular">;

/**
 * Whether a catalogue row matches the search text. Text that is blank once trimmed matches
 * everything; otherwise the text is lower-cased as typed (not trimmed) and looked for in the
 * lower-cased code and name, and in the symbol as stored.
 */
export function matchesSearch(row: CatalogueRow, search: string): boolean {
  if (search.trim() === "") return true;
  const q = search.toLowerCase();
  return (
    String(row.code ?? "").toLowerCase().includes(q) ||
    String(row.display_name ?? "").toLowerCase().includes(q) ||
    String(row.symbol ?? "").includes(q)
  );
}

export interface CurrencyGroups<R extends CatalogueRow = CatalogueRow> {
  popular: R[];
  all: R[];
}

/** The matching rows not yet selected, in catalogue order, split by `is_popular`. */
export function currencyGroups<R extends CatalogueRow>(catalogue: readonly R[], selected: readonly string[], search: string): CurrencyGroups<R> {
  const chosen = new Set(selected);
  const popular: R[] = [];
  const all: R[] = [];
  for (const row of catalogue) {
    if (chosen.has(row.code) || !matchesSearch(row, search)) continue;
    (row.is_popular === true ? popular : all).push(row);
  }
  return { popular, all };
}

export interface SelectedLine<R extends CatalogueRow = CatalogueRow> {
  code: string;
  index: number;
  row: R;
  main: boolean;
}

/**
 * One line per selected code found in the catalogue, each with its position in the list.
 * Codes the catalogue lacks have no line but keep their place, so the Main badge goes only
 * to a line at position 0.
 */
export function selectedLines<R extends CatalogueRow>(list: readonly string[], catalogue: readonly R[]): SelectedLine<R>[] {
  const byCode = new Map(catalogue.map((r) => [r.code, r]));
  const out: SelectedLine<R>[] = [];
  list.forEach((code, index) => {
    const row = byCode.get(code);
    if (row) out.push({ code, index, row, main: index === 0 });
  });
  return out;
}

/**
 * The day the rates behind the user's figures are from: the oldest `as_of` among the selected
 * currencies that have a usable rate (USD alone when none is selected), since a currency the
 * rates source does not publish keeps an older day than the others. Null when no day is known.
 */
export function ratesDay(selected: readonly string[], rates: readonly ExchangeRate[]): string | null {
  const codes = new Set(selected.length > 0 ? selected : ["USD"]);
  let oldest: string | null = null;
  for (const row of rates) {
    if (!codes.has(row.currency_code) || !isCalendarDate(row.as_of)) continue;
    const rate = Number(row.rate_to_usd);
    if (!Number.isFinite(rate) || rate <= 0) continue;
    if (oldest === null || row.as_of < oldest) oldest = row.as_of;
  }
  return oldest;
}
