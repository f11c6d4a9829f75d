// Backend requests of the Debts screen. Every error is thrown, so the cache retries a read once
// and a write fails with its dialog's error line. Reads leave retrying to the cache alone (the
// client library would otherwise retry a refused read three times itself, with a back-off of
// seconds, before the cache's own retry began).
import { getSupabase } from "@/backend/client";
import type { Debt, Settings } from "@/backend/types";
import type { DebtFields } from "./debts";

/** Not deleted; unsettled first, then by due date with undated debts last. */
export async function fetchDebts(): Promise<Debt[]> {
  const { data, error } = await getSupabase()
    .from("debts")
    .select("*")
    .is("deleted_at", null)
    .order("is_settled", { ascending: true })
    .order("due_date", { ascending: true, nullsFirst: false });
  if (error) throw error;
  return (data ?? []) as Debt[];
}

/** The user's `enabled_currencies` alone; no settings row is no error. */
export async function fetchEnabledCurrencySettings(): Promise<Pick<Settings, "enabled_currencies"> | null> {
  const { data, error } = await getSupabase().from("settings").select("enabled_currencies").maybeSingle();
  if (error) throw error;
  return data as Pick<Settings, "enabled_currencies"> | null;
}

export async function insertDebt(row: DebtFields & { id: string; user_id: string }): Promise<void> {
  const { error } = await getSupabase().from("debts").insert(row);
  if (error) throw error;
}

export async function updateDebt(id: string, userId: string, fields: DebtFields): Promise<void> {
  const { error } = await getSupabase().from("debts").update(fields).eq("id", id).eq("user_id", userId);
  if (error) throw error;
}

/** Settle, reopen or soft-delete: one row by its id alone. */
export async function patchDebt(
  id: string,
  patch: { is_settled: boolean; settled_at: string | null } | { deleted_at: string },
): Promise<void> {
  const { error } = await getSupabase().from("debts").update(patch).eq("id", id);
  if (error) throw error;
}

/**
 * Takes a deletion back: the row is listed again exactly as it was, since the deletion wrote
 * nothing but `deleted_at`. A row that no longer exists is an error.
 */
export async function restoreDebt(id: string): Promise<void> {
  const { data, error } = await getSupabase().from("debts").update({ deleted_at: null }).eq("id", id).select("id");
  if (error) throw error;
  if (!data || data.length === 0) throw new Error("the debt no longer exists");
}
