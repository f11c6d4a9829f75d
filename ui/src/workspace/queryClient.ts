// The workspace's query cache and its defaults. A new client is made each time the workspace
// is entered with a session, so leaving it discards every entry.
import { keepPreviousData, QueryClient } from "@tanstack/react-query";
import { freshTimes, queryKeys } from "./queryKeys";

export const DEFAULT_STALE_TIME = freshTimes.expenses;
export const DEFAULT_GC_TIME = 15 * 60_000;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: DEFAULT_STALE_TIME,
        gcTime: DEFAULT_GC_TIME,
        refetchOnWindowFocus: false,
        retry: 1,
        placeholderData: keepPreviousData,
      },
      mutations: { retry: 0 },
    },
  });
}

/** Marks stale every entry whose key begins with `prefix`; visible ones fetch again. */
export function invalidate(client: QueryClient, prefix: readonly string[]): Promise<void> {
  return client.invalidateQueries({ queryKey: prefix });
}

/** After any expense write: the lists and every figure made from them (Home's and Stats'). */
export function invalidateExpenseFigures(client: QueryClient): Promise<unknown> {
  return Promise.all([invalidate(client, queryKeys.expenses), invalidate(client, queryKeys.dashboardData)]);
}
