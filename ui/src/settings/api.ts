// Backend requests of the Settings screen. Every error is thrown, so the cache retries a read
// once and a write reports its failure.
import { getSupabase } from "@/backend/client";
import type { Category, Currency, ExchangeRate, Settings, SpokenLanguageVariant, Wallet } from "@/backend/types";
import type { CategoryFields, WalletFields } from "./rows";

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
 * Exchanges the `sort_order` of two rows in one request: a two-row upsert is one statement, so
 * either both rows take their new place or neither does. The name travels along only because
 * the proposed row must satisfy the column's not-null rule before the conflict is resolved.
 */
export async function writeSortOrders(
  table: RowTable,
  userId: string,
  rows: readonly { id: string; name: string; sort_order: number }[],
): Promise<void> {
  const body = rows.map((r) => ({ user_id: userId, id: r.id, name: r.name, sort_order: r.sort_order }));
  const { error } = await getSupabase().from(table).upsert(body, { onConflict: "user_id,id" });
  if (error) throw error;
}
