// The Stats screen's one cached read: five requests at once, failing as a whole with the
// first failure in request order (not in the order the answers happen to arrive).
import { useQuery } from "@tanstack/react-query";
import { getSupabase } from "@/backend/client";
import type { ExchangeRate } from "@/backend/types";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import {
  CATEGORY_COLUMNS,
  EXPENSE_COLUMNS,
  WALLET_COLUMNS,
  type DashboardCategory,
  type DashboardData,
  type DashboardExpense,
  type DashboardWallet,
} from "./derive";

interface Answer<T> {
  data: T | null;
  error: unknown;
}

async function rows<T>(request: PromiseLike<Answer<T>>): Promise<T> {
  const { data, error } = await request;
  if (error) throw error;
  return data as T;
}

/** The five answers joined, or the failure of the first request (in request order) that failed. */
export function joinDashboard(
  results: readonly [
    PromiseSettledResult<DashboardExpense[] | null>,
    PromiseSettledResult<DashboardCategory[] | null>,
    PromiseSettledResult<DashboardWallet[] | null>,
    PromiseSettledResult<DashboardData["settings"]>,
    PromiseSettledResult<ExchangeRate[] | null>,
  ],
): DashboardData {
  for (const r of results) if (r.status === "rejected") throw r.reason;
  const value = <T,>(r: PromiseSettledResult<T>) => (r as PromiseFulfilledResult<T>).value;
  return {
    expenses: value(results[0]) ?? [],
    categories: value(results[1]) ?? [],
    wallets: value(results[2]) ?? [],
    settings: value(results[3]) ?? null,
    exchangeRates: value(results[4]) ?? [],
  };
}

export async function fetchDashboardData(): Promise<DashboardData> {
  const db = getSupabase();
  const results = await Promise.allSettled([
    rows(db.from("expenses").select(EXPENSE_COLUMNS).is("deleted_at", null).order("date", { ascending: false })),
    rows(db.from("categories").select(CATEGORY_COLUMNS).eq("is_enabled", true).order("sort_order", { ascending: true })),
    rows(db.from("wallets").select(WALLET_COLUMNS).eq("is_enabled", true).order("sort_order", { ascending: true })),
    rows(db.from("settings").select("enabled_currencies").maybeSingle()),
    rows(db.from("exchange_rates").select("currency_code, rate_to_usd")),
  ] as const);
  return joinDashboard(
    results as unknown as Parameters<typeof joinDashboard>[0],
  );
}

/** Marked stale by every expense write and by writes that change its conversions or names
 * (enabled currencies, categories, wallets), so Stats never shows what Home no longer has. */
export function useDashboardData() {
  return useQuery({ queryKey: queryKeys.dashboardData, queryFn: fetchDashboardData, staleTime: freshTimes.dashboardData });
}
