// The account file: one JSON document with everything a user owns (expenses, debts, recurring
// payments, categories, wallets, settings), written by the export and read by the import. The
// checks here are the ones the backend's import_account function makes again before it stores
// anything (a file it would refuse is refused here first, with the place of the fault); the
// import itself is one call of that function, so a file is stored whole or not at all.
import { EARLIEST_DATE, LATEST_DATE, MAX_AMOUNT, MAX_LENGTH, tooLong } from "@/lib/limits";
import { isCalendarDate } from "@/lib/calendarDate";

export const ACCOUNT_FILE_FORMAT = "pennix-account";
export const ACCOUNT_FILE_VERSION = 1;

/** The lists of a file, in the order they are written and shown. */
export const ACCOUNT_LISTS = ["expenses", "debts", "recurring_expenses", "categories", "wallets"] as const;
export type AccountList = (typeof ACCOUNT_LISTS)[number];

/**
 * A file is sent to the backend in one request, which takes at most 32 MiB: a larger file is
 * refused before it is read. (50 000 expenses with notes make about 20 MB.)
 */
export const MAX_IMPORT_BYTES = 30 * 1024 * 1024;

export type Row = Record<string, unknown>;

export interface SettingsPart {
  enabled_currencies?: string[] | null;
  spoken_language_variant_id?: string | null;
  transcription_language?: string | null;
  dictionary_words?: string[] | null;
  correction_patterns?: unknown[] | null;
  webhook_url?: string | null;
}

export interface AccountFile extends Record<AccountList, Row[]> {
  format: typeof ACCOUNT_FILE_FORMAT;
  version: typeof ACCOUNT_FILE_VERSION;
  exported_at: string;
  user_id?: string;
  settings: SettingsPart | null;
}

export type FileProblem =
  | { kind: "notJson" }
  | { kind: "tooLarge" }
  | { kind: "notAccountFile" }
  | { kind: "version"; version: string }
  | { kind: "part"; part: string }
  | { kind: "row"; list: AccountList | "settings"; index: number; field: string }
  | { kind: "duplicate"; list: AccountList; id: string };

// ---- what each list holds ---------------------------------------------------------------------

type Check =
  | { type: "any" }
  | { type: "text"; required?: boolean; nullable?: boolean; max?: number; nonEmpty?: boolean }
  | { type: "pattern"; pattern: RegExp; required?: boolean; nullable?: boolean }
  | { type: "choice"; values: readonly string[]; required?: boolean }
  | { type: "number"; required?: boolean; nullable?: boolean; min: number; minOpen?: boolean; max?: number }
  | { type: "integer"; required?: boolean; nullable?: boolean; min: number; max: number }
  | { type: "boolean"; nullable?: boolean }
  | { type: "date"; required?: boolean; nullable?: boolean }
  | { type: "timestamp"; required?: boolean; nullable?: boolean };

const CURRENCY = /^[A-Z]{3}$/;
const COLOR = /^#[0-9A-Fa-f]{6}$/;
const INT_MAX = 2147483647;

// The fields of every row, in the order they are checked (the backend checks in the same order,
// so both name the same field of a damaged row). user_id is allowed and never used.
const COMMON: [string, Check][] = [
  ["id", { type: "text", required: true, nonEmpty: true }],
  ["created_at", { type: "timestamp", nullable: true }],
  ["updated_at", { type: "timestamp", nullable: true }],
  ["user_id", { type: "any" }],
];
const MONEY: [string, Check][] = [
  ["amount", { type: "number", required: true, min: 0, minOpen: true, max: MAX_AMOUNT }],
  ["currency", { type: "pattern", pattern: CURRENCY, required: true }],
];
const SPENDING: [string, Check][] = [
  ["item", { type: "text", max: MAX_LENGTH.item }],
  ["category_id", { type: "text", nullable: true }],
  ["wallet_id", { type: "text", nullable: true }],
  ["merchant", { type: "text", nullable: true, max: MAX_LENGTH.merchant }],
  ["note", { type: "text", nullable: true, max: MAX_LENGTH.note }],
];
const NAMED: [string, Check][] = [
  ["name", { type: "text", required: true }],
  ["icon", { type: "text" }],
  ["color_hex", { type: "pattern", pattern: COLOR }],
  ["description", { type: "text", nullable: true }],
  ["is_enabled", { type: "boolean" }],
  ["sort_order", { type: "integer", min: -INT_MAX - 1, max: INT_MAX }],
  ["is_protected", { type: "boolean", nullable: true }],
];

export const LIST_FIELDS: Record<AccountList, [string, Check][]> = {
  expenses: [
    ...COMMON,
    ...MONEY,
    ...SPENDING,
    ["date", { type: "date", required: true }],
    ["amount_usd", { type: "number", nullable: true, min: 0 }],
    ["rate_to_usd", { type: "number", nullable: true, min: 0, minOpen: true }],
    ["raw_transcript", { type: "text", nullable: true, max: 10000 }],
  ],
  debts: [
    ...COMMON,
    ...MONEY,
    ["description", { type: "text", max: MAX_LENGTH.item }],
    ["person", { type: "text", nullable: true, max: MAX_LENGTH.person }],
    ["direction", { type: "choice", values: ["unspecified", "owed_by_me", "owed_to_me"] }],
    ["due_date", { type: "date", nullable: true }],
    ["is_settled", { type: "boolean", nullable: true }],
    ["settled_at", { type: "timestamp", nullable: true }],
  ],
  recurring_expenses: [
    ...COMMON,
    ...MONEY,
    ...SPENDING,
    ["frequency", { type: "choice", values: ["weekly", "monthly", "quarterly", "yearly"], required: true }],
    ["day_of_month", { type: "integer", nullable: true, min: 1, max: 31 }],
    ["next_due_date", { type: "date", required: true }],
    ["is_active", { type: "boolean" }],
  ],
  categories: [...COMMON, ...NAMED],
  wallets: [...COMMON, ...NAMED, ["monthly_goal", { type: "number", nullable: true, min: 0, max: MAX_AMOUNT }]],
};

const SETTINGS_FIELDS = [
  "user_id",
  "enabled_currencies",
  "spoken_language_variant_id",
  "transcription_language",
  "dictionary_words",
  "correction_patterns",
  "webhook_url",
] as const;

const TOP_FIELDS = new Set(["format", "version", "exported_at", "user_id", "settings", ...ACCOUNT_LISTS]);

// ---- checks -----------------------------------------------------------------------------------

const TIME = /^(\d{4}-\d{2}-\d{2})T([01]\d|2[0-3]):[0-5]\d:[0-5]\d(\.\d{1,6})?(Z|[+-]\d{2}(:?\d{2})?)$/;

function isStoredDate(v: string): boolean {
  return /^\d{4}-\d{2}-\d{2}$/.test(v) && isCalendarDate(v) && v >= EARLIEST_DATE && v <= LATEST_DATE;
}

export function isTimestamp(v: string): boolean {
  const m = TIME.exec(v);
  return m !== null && isStoredDate(m[1]);
}

const isObject = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);

/** Whether a member's value is refused; `undefined` is a missing member. */
export function refused(v: unknown, c: Check): boolean {
  const required = "required" in c && c.required === true;
  const nullable = "nullable" in c && c.nullable === true;
  if (c.type === "any") return false;
  if (v === undefined) return required;
  if (v === null) return !nullable;
  switch (c.type) {
    case "text":
      return typeof v !== "string" || (c.nonEmpty === true && v === "") || (c.max !== undefined && tooLong(v, c.max));
    case "pattern":
      return typeof v !== "string" || !c.pattern.test(v);
    case "choice":
      return typeof v !== "string" || !c.values.includes(v);
    case "number":
      return typeof v !== "number" || !Number.isFinite(v) || (c.minOpen ? v <= c.min : v < c.min) || (c.max !== undefined && v > c.max);
    case "integer":
      return typeof v !== "number" || !Number.isInteger(v) || v < c.min || v > c.max;
    case "boolean":
      return typeof v !== "boolean";
    case "date":
      return typeof v !== "string" || !isStoredDate(v);
    case "timestamp":
      return typeof v !== "string" || !isTimestamp(v);
  }
}

/** The first refused field of a row ("row" when it is no object, or an unknown member's name). */
export function rowProblem(list: AccountList, row: unknown): string | null {
  if (!isObject(row)) return "row";
  const fields = LIST_FIELDS[list];
  for (const key of Object.keys(row)) if (!fields.some(([name]) => name === key)) return key;
  for (const [name, check] of fields) if (refused(row[name], check)) return name;
  return null;
}

function settingsProblem(s: unknown): string | null {
  if (s === undefined || s === null) return null;
  if (!isObject(s)) return "settings";
  for (const key of Object.keys(s)) if (!(SETTINGS_FIELDS as readonly string[]).includes(key)) return key;
  const list = (v: unknown, ok: (x: unknown) => boolean) => v === undefined || v === null || (Array.isArray(v) && v.every(ok));
  if (!list(s.enabled_currencies, (c) => typeof c === "string" && CURRENCY.test(c))) return "enabled_currencies";
  if (!list(s.dictionary_words, (w) => typeof w === "string")) return "dictionary_words";
  if (!list(s.correction_patterns, () => true)) return "correction_patterns";
  if (refused(s.spoken_language_variant_id, { type: "text", nullable: true })) return "spoken_language_variant_id";
  if (refused(s.transcription_language, { type: "text", nullable: true })) return "transcription_language";
  if (refused(s.webhook_url, { type: "pattern", pattern: /^https:\/\//, nullable: true })) return "webhook_url";
  return null;
}

export type ReadResult = { ok: true; file: AccountFile } | { ok: false; problem: FileProblem };

/** Parses and checks a file's text: the file, or the first thing wrong with it. */
export function readAccountFile(text: string): ReadResult {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { ok: false, problem: { kind: "notJson" } };
  }
  return checkAccountFile(doc);
}

export function checkAccountFile(doc: unknown): ReadResult {
  const fail = (problem: FileProblem): ReadResult => ({ ok: false, problem });
  if (!isObject(doc) || doc.format !== ACCOUNT_FILE_FORMAT) return fail({ kind: "notAccountFile" });
  if (typeof doc.version !== "number") return fail({ kind: "part", part: "version" });
  if (doc.version !== ACCOUNT_FILE_VERSION) return fail({ kind: "version", version: String(doc.version) });
  for (const key of Object.keys(doc)) if (!TOP_FIELDS.has(key)) return fail({ kind: "part", part: key });
  if (typeof doc.exported_at !== "string" || !isTimestamp(doc.exported_at)) return fail({ kind: "part", part: "exported_at" });
  // Categories and wallets first, as the backend reads them.
  for (const list of ["categories", "wallets", "expenses", "debts", "recurring_expenses"] as const) {
    const rows = doc[list];
    if (!Array.isArray(rows)) return fail({ kind: "part", part: list });
    for (let i = 0; i < rows.length; i++) {
      const field = rowProblem(list, rows[i]);
      if (field !== null) return fail({ kind: "row", list, index: i, field });
    }
    const seen = new Set<string>();
    for (const row of rows as Row[]) {
      const id = row.id as string;
      if (seen.has(id)) return fail({ kind: "duplicate", list, id });
      seen.add(id);
    }
  }
  const field = settingsProblem(doc.settings);
  if (field !== null) return fail({ kind: "row", list: "settings", index: 0, field });
  return { ok: true, file: { ...(doc as unknown as AccountFile), settings: (doc.settings ?? null) as SettingsPart | null } };
}

/**
 * The backend's refusal of a file, as a problem of the file: its error detail names the list,
 * row and field ({"kind","index","field"}). Null when the error says nothing of the file.
 */
export function problemFromBackend(error: { code?: string; message?: string; details?: string | null }): FileProblem | null {
  if (error.code !== "22023" || !error.details) return null;
  let where: { kind?: unknown; index?: unknown; field?: unknown };
  try {
    where = JSON.parse(error.details) as typeof where;
  } catch {
    return null;
  }
  const list = where.kind;
  const field = typeof where.field === "string" ? where.field : null;
  if (field === "version" && /version (\S+);/.exec(error.message ?? "")) {
    return { kind: "version", version: /version (\S+);/.exec(error.message ?? "")![1] };
  }
  if (typeof list === "string" && (ACCOUNT_LISTS as readonly string[]).includes(list) && typeof where.index === "number" && field) {
    return { kind: "row", list: list as AccountList, index: where.index, field };
  }
  const twice = /the id "(.*)" twice/.exec(error.message ?? "");
  if (typeof list === "string" && (ACCOUNT_LISTS as readonly string[]).includes(list) && twice) {
    return { kind: "duplicate", list: list as AccountList, id: twice[1] };
  }
  if (list === "settings" && field) return { kind: "row", list: "settings", index: 0, field };
  if (field) return { kind: "part", part: field };
  return { kind: "notAccountFile" };
}

// ---- what an import will do with categories and wallets ------------------------------------------

export interface NamedRow {
  id: string;
  name: string;
}

export type RowFate = { id: string; fate: "kept" } | { id: string; fate: "merged" } | { id: string; fate: "renumbered" };

/**
 * What becomes of each category (or wallet) of a file in an account that has `mine`: a row whose
 * id is free keeps it; a row whose id the account has under the same name is the same row (the
 * starter rows are in every account) and is merged into it; a row whose id the account has
 * under another name is another row and is added under a new id. The backend applies the same
 * rule; expenses and recurring payments follow their category and wallet.
 */
export function namedRowFates(fromFile: readonly NamedRow[], mine: readonly NamedRow[]): RowFate[] {
  const byId = new Map(mine.map((r) => [r.id, r.name]));
  return fromFile.map((r) => {
    if (!byId.has(r.id)) return { id: r.id, fate: "kept" };
    return { id: r.id, fate: byId.get(r.id) === r.name ? "merged" : "renumbered" };
  });
}

export interface Preview {
  counts: Record<AccountList, number>;
  /** Categories and wallets that are merged into the account's own. */
  merged: number;
  /** Categories and wallets that are added under a new id (their id is taken by another name). */
  renumbered: number;
  exportedAt: string;
}

export function previewImport(file: AccountFile, myCategories: readonly NamedRow[], myWallets: readonly NamedRow[]): Preview {
  const fates = [
    ...namedRowFates(file.categories as unknown as NamedRow[], myCategories),
    ...namedRowFates(file.wallets as unknown as NamedRow[], myWallets),
  ];
  const counts = Object.fromEntries(ACCOUNT_LISTS.map((l) => [l, file[l].length])) as Record<AccountList, number>;
  return {
    counts,
    merged: fates.filter((f) => f.fate === "merged").length,
    renumbered: fates.filter((f) => f.fate === "renumbered").length,
    exportedAt: file.exported_at,
  };
}

/** What the backend answers: per list, rows added, of them under a new id, and merged rows. */
export type ImportCounts = Record<AccountList, { added: number; renumbered: number; merged?: number }>;

// ---- export -------------------------------------------------------------------------------------

/** The columns written for each list (the owner and the deletion mark are not). */
export const EXPORT_COLUMNS: Record<AccountList, readonly string[]> = Object.fromEntries(
  ACCOUNT_LISTS.map((l) => [l, LIST_FIELDS[l].map(([name]) => name).filter((n) => n !== "user_id")]),
) as unknown as Record<AccountList, readonly string[]>;

const TIME_COLUMNS = new Set(["created_at", "updated_at", "settled_at"]);

/**
 * A stored row as the file holds it: the listed columns only, times as ISO 8601 UTC with
 * milliseconds (the form every reader of the file parses), amounts as numbers.
 */
export function exportRow(list: AccountList, stored: Row): Row {
  const out: Row = {};
  for (const column of EXPORT_COLUMNS[list]) {
    let v = stored[column];
    if (v === undefined) continue;
    if (TIME_COLUMNS.has(column) && typeof v === "string") {
      const t = new Date(v);
      v = Number.isNaN(t.getTime()) ? v : t.toISOString();
    }
    if (typeof v === "string" && ["amount", "amount_usd", "rate_to_usd", "monthly_goal"].includes(column) && v.trim() !== "") v = Number(v);
    out[column] = v;
  }
  return out;
}

export function exportSettings(stored: Row | null): SettingsPart | null {
  if (!stored) return null;
  const out: Row = {};
  for (const f of SETTINGS_FIELDS) if (f !== "user_id" && stored[f] !== undefined) out[f] = stored[f];
  return out as SettingsPart;
}

/**
 * Writes the document in pieces, one per page of rows, so no single step holds the window for
 * long; the pieces joined are one JSON document with one row per line.
 */
export class AccountFileWriter {
  private readonly parts: string[] = [];
  private rowsInList = 0;

  constructor(exportedAt: string, userId: string | null, settings: SettingsPart | null) {
    const head: Row = { format: ACCOUNT_FILE_FORMAT, version: ACCOUNT_FILE_VERSION, exported_at: exportedAt };
    if (userId) head.user_id = userId;
    head.settings = settings;
    const text = JSON.stringify(head);
    this.parts.push(text.slice(0, -1));
  }

  beginList(list: AccountList): void {
    this.parts.push(`,\n${JSON.stringify(list)}:[`);
    this.rowsInList = 0;
  }

  addRows(list: AccountList, rows: readonly Row[]): void {
    if (rows.length === 0) return;
    const text = rows.map((r) => JSON.stringify(exportRow(list, r))).join(",\n");
    this.parts.push((this.rowsInList === 0 ? "\n" : ",\n") + text);
    this.rowsInList += rows.length;
  }

  endList(): void {
    this.parts.push(this.rowsInList === 0 ? "]" : "\n]");
  }

  finish(): string[] {
    return [...this.parts, "\n}\n"];
  }
}

/** "pennix-account-" and the current date in UTC, as the CSV export names its file. */
export function accountFileName(now: Date = new Date()): string {
  return `pennix-account-${now.toISOString().slice(0, 10)}.json`;
}

export const ACCOUNT_FILE_MEDIA_TYPE = "application/json";
