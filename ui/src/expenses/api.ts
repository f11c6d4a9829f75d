// Backend requests of the Home screen and its dialogs. Every error becomes a thrown failure so
// that the query cache can retry a read once and a write can show its dialog's error line.
import { getSupabase } from "@/backend/client";
import { HOME_EXPENSE_COLUMNS, type Category, type Currency, type Expense, type ExchangeRate, type HomeExpense, type Settings, type Wallet } from "@/backend/types";
import { markTimeline } from "@/lib/timeline";
import type { ExpenseFields, ExpenseInsert } from "./expenseForm";

// Newest date first; within a day in the order the rows were added (then by id), so that every
// read of the list (the whole of it, or its recent part) lists a day's rows in the same order.
function expenseList(columns: string, from?: string) {
  let q = getSupabase().from("expenses").select(columns).is("deleted_at", null);
  if (from !== undefined) q = q.gte("date", from);
  return q.order("date", { ascending: false }).order("created_at", { ascending: true }).order("id", { ascending: true });
}

export async function fetchExpenses(): Promise<Expense[]> {
  markTimeline("expenses-request");
  const { data, error } = await expenseList("*");
  markTimeline("expenses-parsed");
  if (error) throw error;
  return (data ?? []) as unknown as Expense[];
}

/** The expenses dated `from` (a calendar day) or later, with the columns the screen shows: what it first draws from. */
export async function fetchExpensesFrom(from: string): Promise<HomeExpense[]> {
  markTimeline("recent-request");
  const { data, error } = await homeQueries.recent(from);
  markTimeline("recent-parsed");
  if (error) throw error;
  return (data ?? []) as unknown as HomeExpense[];
}

/**
 * The requests of the Home screen's first reads, as query builders: the fetches below send them,
 * and the Home document starts the same requests before the page's modules are in.
 */
export const homeQueries = {
  recent: (from: string) => expenseList(HOME_EXPENSE_COLUMNS, from),
  categories: () => getSupabase().from("categories").select("*").eq("is_enabled", true).order("sort_order", { ascending: true }),
  wallets: () => getSupabase().from("wallets").select("*").eq("is_enabled", true).order("sort_order", { ascending: true }),
  settings: () => getSupabase().from("settings").select("*"),
  exchangeRates: () => getSupabase().from("exchange_rates").select("*"),
  currencies: () => getSupabase().from("currencies").select("*").order("code", { ascending: true }),
};

/** The address a query builder asks. */
export function requestUrl(query: PromiseLike<unknown>): string {
  return String((query as unknown as { url: URL }).url);
}

export async function fetchEnabledCategories(): Promise<Category[]> {
  const { data, error } = await homeQueries.categories();
  if (error) throw error;
  return (data ?? []) as Category[];
}

export async function fetchEnabledWallets(): Promise<Wallet[]> {
  const { data, error } = await homeQueries.wallets();
  if (error) throw error;
  return (data ?? []) as Wallet[];
}

/** The user's one settings row; none when no single row matched. */
export async function fetchSettings(): Promise<Settings | null> {
  const { data, error } = await homeQueries.settings().single();
  if (error) {
    if (error.code === "PGRST116") return null;
    throw error;
  }
  return data as Settings;
}

/** The settings row from the rows a plain read of the table answered, as `fetchSettings` gives it. */
export function settingsFromRows(rows: unknown): Settings | null {
  return Array.isArray(rows) && rows.length === 1 ? (rows[0] as Settings) : null;
}

export async function fetchExchangeRates(): Promise<ExchangeRate[]> {
  const { data, error } = await homeQueries.exchangeRates();
  if (error) throw error;
  return (data ?? []) as ExchangeRate[];
}

export async function fetchCurrencies(): Promise<Currency[]> {
  const { data, error } = await homeQueries.currencies();
  if (error) throw error;
  return (data ?? []) as Currency[];
}

export { currentUserId } from "@/backend/client";

/**
 * Inserts the new row under the id the form made. A unique-key conflict on that id means an
 * earlier attempt of this same Save was stored and only its answer got lost: that is a success.
 */
export async function insertExpense(row: ExpenseInsert): Promise<void> {
  const { error } = await getSupabase().from("expenses").insert(row);
  if (error && !(error.code === "23505" && (await expenseExists(row.id)))) throw error;
}

async function expenseExists(id: string): Promise<boolean> {
  const { data, error } = await getSupabase().from("expenses").select("id").eq("id", id).maybeSingle();
  return !error && data !== null;
}

export async function updateExpense(id: string, fields: ExpenseFields): Promise<void> {
  const { error } = await getSupabase().from("expenses").update(fields).eq("id", id);
  if (error) throw error;
}

export async function softDeleteExpense(id: string, patch: { deleted_at: string }): Promise<void> {
  const { error } = await getSupabase().from("expenses").update(patch).eq("id", id);
  if (error) throw error;
}
