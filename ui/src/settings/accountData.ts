// Backend requests of the Data tab: the export's paged reads of everything the user owns, and the
// import, one call of the backend's import_account function (one transaction: all or nothing).
import { getSupabase } from "@/backend/client";
import {
  ACCOUNT_FILE_MEDIA_TYPE,
  AccountFileWriter,
  EXPORT_COLUMNS,
  exportSettings,
  type AccountFile,
  type AccountList,
  type ImportCounts,
  type Row,
} from "./accountFile";

/**
 * Rows per request. Each page is read after the previous one, by id (a key that pages the same
 * way however rows are added meanwhile), so a large account is read in steps that leave the
 * window free between them.
 */
export const EXPORT_PAGE_SIZE = 1000;

// Soft-deleted rows are not exported: the file holds what the user sees in the program.
const SOFT_DELETED: ReadonlySet<AccountList> = new Set(["expenses", "debts", "recurring_expenses"]);

async function readPage(list: AccountList, after: string | null): Promise<Row[]> {
  let q = getSupabase().from(list).select(EXPORT_COLUMNS[list].join(","));
  if (SOFT_DELETED.has(list)) q = q.is("deleted_at", null);
  if (after !== null) q = q.gt("id", after);
  const { data, error } = await q.order("id", { ascending: true }).limit(EXPORT_PAGE_SIZE);
  if (error) throw error;
  return (data ?? []) as unknown as Row[];
}

/** Export order: the lists the others refer to come first. */
const EXPORT_ORDER: readonly AccountList[] = ["categories", "wallets", "expenses", "debts", "recurring_expenses"];

/**
 * Reads every row the user owns, page by page, and answers the file as pieces of text.
 * `onProgress` hears the number of rows read so far.
 */
export async function exportAccount(userId: string, onProgress: (rows: number) => void = () => {}, now: Date = new Date()): Promise<Blob> {
  const { data: settings, error } = await getSupabase().from("settings").select("*").maybeSingle();
  if (error) throw error;
  const writer = new AccountFileWriter(now.toISOString(), userId, exportSettings(settings as Row | null));
  let total = 0;
  for (const list of EXPORT_ORDER) {
    writer.beginList(list);
    let after: string | null = null;
    for (;;) {
      const rows = await readPage(list, after);
      writer.addRows(list, rows);
      total += rows.length;
      onProgress(total);
      if (rows.length < EXPORT_PAGE_SIZE) break;
      after = String(rows[rows.length - 1].id);
    }
    writer.endList();
  }
  return new Blob(writer.finish(), { type: ACCOUNT_FILE_MEDIA_TYPE });
}

/** The error of a refused import, with what the backend said (code, message, detail). */
export class ImportRefused extends Error {
  constructor(
    readonly code: string | undefined,
    message: string,
    readonly details: string | null,
  ) {
    super(message);
  }
}

export async function importAccount(file: AccountFile): Promise<ImportCounts> {
  const { data, error } = await getSupabase().rpc("import_account", { doc: file });
  if (error) throw new ImportRefused(error.code, error.message, error.details ?? null);
  return data as ImportCounts;
}
