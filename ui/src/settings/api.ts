// Backend requests of the Settings screen. Every error is thrown, so the cache retries a read
// once and a write reports its failure. Reads leave retrying to the cache alone, as the client
// library would retry them itself first.
import { getSupabase } from "@/backend/client";
import type { Category, Currency, ExchangeRate, Settings, SpokenLanguageVariant, Wallet } from "@/backend/types";
import { moveOutcome, type CategoryFields, type MoveWrite, type WalletFields, type WriteResult } from "./rows";

/** The user's one settings row; none when no single row matched. */
export async function fetchSettings(): Promise<Settings | null> {
  const { data, error } = await getSupabase().from("settings").select("*").single();
  if (error) {
    if (error.code === "PGRST116") return null;
    throw error;
  }
  return data as Settings;
}

// Rows with equal sort_order come back in an order the database does not fix (it can change
// when any row is rewritten); the id settles it, so a move that changes nothing shows nothing.
export async function fetchAllCategories(): Promise<Category[]> {
  const { data, error } = await getSupabase().from("categories").select("*").order("sort_order", { ascending: true }).order("id", { ascending: true });
  if (error) throw error;
  return (data ?? []) as Category[];
}

export async function fetchAllWallets(): Promise<Wallet[]> {
  const { data, error } = await getSupabase().from("wallets").select("*").order("sort_order", { ascending: true }).order("id", { ascending: true });
  if (error) throw error;
  return (data ?? []) as Wallet[];
}

export async function fetchCurrencies(): Promise<Currency[]> {
  const { data, error } = await getSupabase().from("currencies").select("*").order("code", { ascending: true });
  if (error) throw error;
  return (data ?? []) as Currency[];
}

/** Every rate with its day; the same read (and cache entry) as the Home screen's. */
export async function fetchExchangeRates(): Promise<ExchangeRate[]> {
  const { data, error } = await getSupabase().from("exchange_rates").select("*");
  if (error) throw error;
  return (data ?? []) as ExchangeRate[];
}

export async function fetchVariants(): Promise<SpokenLanguageVariant[]> {
  const { data, error } = await getSupabase()
    .from("spoken_language_variants")
    .select("*")
    .eq("is_active", true)
    .order("sort_order", { ascending: true });
  if (error) throw error;
  return (data ?? []) as SpokenLanguageVariant[];
}

export type SettingsPatch = Partial<Pick<Settings, "spoken_language_variant_id" | "dictionary_words" | "enabled_currencies">>;

export async function updateSettings(userId: string, patch: SettingsPatch): Promise<void> {
  const { error } = await getSupabase().from("settings").update(patch).eq("user_id", userId);
  if (error) throw error;
}

export type RowTable = "categories" | "wallets";

export async function insertRow(table: RowTable, row: Record<string, unknown>): Promise<void> {
  const { error } = await getSupabase().from(table).insert(row);
  if (error) throw error;
}

export async function updateRow(table: RowTable, id: string, userId: string, fields: CategoryFields | WalletFields): Promise<void> {
  const { error } = await getSupabase().from(table).update(fields).eq("id", id).eq("user_id", userId);
  if (error) throw error;
}

export async function deleteRow(table: RowTable, id: string, userId: string): Promise<void> {
  const { error } = await getSupabase().from(table).delete().eq("id", id).eq("user_id", userId);
  if (error) throw error;
}

/**
 * Writes one row's place by its id alone, only while it still holds the place this window saw;
 * answers how many rows changed (0: the row is gone or was moved elsewhere meanwhile). No other
 * column is sent, so a move can neither bring back a deleted row nor undo another edit.
 */
async function writePlace(table: RowTable, userId: string, w: MoveWrite): Promise<number> {
  const { data, error } = await getSupabase()
    .from(table)
    .update({ sort_order: w.to })
    .eq("id", w.id)
    .eq("user_id", userId)
    .eq("sort_order", w.from)
    .select("id");
  if (error) throw error;
  return (data ?? []).length;
}

const settle = (p: Promise<number>): Promise<WriteResult> => p.then((rows) => ({ rows }), (error: unknown) => ({ error }));

/**
 * Exchanges the places of two rows: both writes go at once; when only one of them takes (the
 * other row is gone, was moved by another window, or its write failed) that one is put back.
 * Answers whether the move happened; throws the error a failed write met.
 */
export async function moveRows(table: RowTable, userId: string, writes: readonly MoveWrite[]): Promise<boolean> {
  const results = await Promise.all(writes.map((w) => settle(writePlace(table, userId, w))));
  const outcome = moveOutcome(writes, results);
  await Promise.all(outcome.undo.map((w) => settle(writePlace(table, userId, w))));
  if (outcome.error !== undefined) throw outcome.error;
  return outcome.moved;
}

/** How many of the user's expenses, not deleted, name this category or wallet. */
export async function countExpensesOf(table: RowTable, id: string): Promise<number> {
  const column = table === "categories" ? "category_id" : "wallet_id";
  const { count, error } = await getSupabase().from("expenses").select("id", { count: "exact", head: true }).eq(column, id).is("deleted_at", null);
  if (error) throw error;
  return count ?? 0;
}
