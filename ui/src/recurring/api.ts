// Backend requests of the Recurring expenses screen. The load is four requests at once that
// must all succeed; every error is thrown so the cache retries once and a write can fail. Reads
// leave retrying to the cache alone, as the client library would retry them itself first.
import { getSupabase } from "@/backend/client";
import type { RecurringExpense, Settings } from "@/backend/types";
import type { NamedRow, RecurringFields, RecurringPage } from "./recurring";

export async function fetchRecurringPage(): Promise<RecurringPage> {
  const db = getSupabase();
  const [recurring, categories, wallets, settings] = await Promise.all([
    db
      .from("recurring_expenses")
      .select("*")
      .is("deleted_at", null)
      .order("is_active", { ascending: false })
      .order("next_due_date", { ascending: true }),
    db.from("categories").select("id,name").eq("is_enabled", true).order("sort_order", { ascending: true }),
    db.from("wallets").select("id,name").eq("is_enabled", true).order("sort_order", { ascending: true }),
    db.from("settings").select("enabled_currencies").maybeSingle(),
  ]);
  for (const r of [recurring, categories, wallets, settings]) if (r.error) throw r.error;
  return {
    recurring: (recurring.data ?? []) as RecurringExpense[],
    categories: (categories.data ?? []) as NamedRow[],
    wallets: (wallets.data ?? []) as NamedRow[],
    settings: (settings.data ?? null) as Pick<Settings, "enabled_currencies"> | null,
  };
}

export async function insertRecurring(row: RecurringFields & { id: string; user_id: string; is_active: true }): Promise<void> {
  const { error } = await getSupabase().from("recurring_expenses").insert(row);
  if (error) throw error;
}

export async function updateRecurring(id: string, userId: string, fields: RecurringFields): Promise<void> {
  const { error } = await getSupabase().from("recurring_expenses").update(fields).eq("id", id).eq("user_id", userId);
  if (error) throw error;
}

/** Pause, activate or soft-delete: one row by its id alone. */
export async function patchRecurring(id: string, patch: { is_active: boolean } | { deleted_at: string }): Promise<void> {
  const { error } = await getSupabase().from("recurring_expenses").update(patch).eq("id", id);
  if (error) throw error;
}

/**
 * Takes a deletion back: the row is listed again exactly as it was, since the deletion wrote
 * nothing but `deleted_at`. A row that no longer exists is an error.
 */
export async function restoreRecurring(id: string): Promise<void> {
  const { data, error } = await getSupabase().from("recurring_expenses").update({ deleted_at: null }).eq("id", id).select("id");
  if (error) throw error;
  if (!data || data.length === 0) throw new Error("the recurring expense no longer exists");
}
