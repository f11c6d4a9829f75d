// The backend's side of an import: which references are already stored, storing the reviewed
// rows in one transaction, and taking the last import back.
import { getSupabase } from "@/backend/client";
import type { ImportRowPayload } from "./review";

/** References sent per question: keeps each request small whatever the file's size. */
const REFS_PER_REQUEST = 2000;

export async function knownBankRefs(refs: readonly string[]): Promise<Set<string>> {
  const known = new Set<string>();
  for (let i = 0; i < refs.length; i += REFS_PER_REQUEST) {
    const { data, error } = await getSupabase().rpc("known_bank_refs", { p_refs: refs.slice(i, i + REFS_PER_REQUEST) });
    if (error) throw error;
    for (const ref of (data ?? []) as string[]) known.add(ref);
  }
  return known;
}

export interface ImportResult {
  import_id: string;
  stored: number;
  skipped: string[];
}

/** All rows or none: the function refuses the whole list on any row the table refuses. */
export async function importBankExpenses(importId: string, rows: readonly ImportRowPayload[]): Promise<ImportResult> {
  const { data, error } = await getSupabase().rpc("import_bank_expenses", { p_import_id: importId, p_rows: rows });
  if (error) throw error;
  return data as ImportResult;
}

/**
 * Deletes the rows of one import the way every expense is deleted (marked, not removed), and
 * frees their references so that the same statement can be imported again.
 */
export async function undoBankImport(importId: string, now: Date = new Date()): Promise<number> {
  const { data, error } = await getSupabase()
    .from("expenses")
    .update({ deleted_at: now.toISOString(), bank_ref: null })
    .eq("import_id", importId)
    .is("deleted_at", null)
    .select("id");
  if (error) throw error;
  return (data ?? []).length;
}
