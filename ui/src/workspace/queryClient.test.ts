import { describe, expect, it, vi } from "vitest";
import { QueryObserver } from "@tanstack/react-query";
import { createQueryClient, invalidate } from "./queryClient";
import { freshTimes, queryKeys } from "./queryKeys";

describe("query cache", () => {
  it("invalidating a prefix reaches every key that begins with it, and nothing else", async () => {
    const client = createQueryClient();
    for (const key of [queryKeys.settings, queryKeys.enabledCurrencies, queryKeys.expenses, queryKeys.categoriesAll]) {
      client.setQueryData(key, "cached");
    }
    await invalidate(client, ["settings"]);
    const stale = (key: readonly string[]) => client.getQueryState(key)?.isInvalidated;
    expect(stale(["settings"])).toBe(true);
    expect(stale(["settings", "enabled-currencies"])).toBe(true);
    expect(stale(["expenses"])).toBe(false);
    expect(stale(["categories", "all"])).toBe(false);

    await invalidate(client, ["categories"]);
    expect(stale(["categories", "all"])).toBe(true);
  });

  it("has the workspace defaults", () => {
    const defaults = createQueryClient().getDefaultOptions();
    expect(defaults.queries?.staleTime).toBe(120_000);
    expect(defaults.queries?.gcTime).toBe(900_000);
    expect(defaults.queries?.refetchOnWindowFocus).toBe(false);
    expect(defaults.queries?.retry).toBe(1);
    expect(defaults.mutations?.retry).toBe(0);
    expect(typeof defaults.queries?.placeholderData).toBe("function");
  });

  it("tries a failed query once more, then reports the error", async () => {
    const client = createQueryClient();
    client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, retryDelay: 0 } });
    const fetcher = vi.fn(async () => {
      throw new Error("down");
    });
    await expect(client.fetchQuery({ queryKey: ["expenses"], queryFn: fetcher, retry: client.getDefaultOptions().queries?.retry })).rejects.toThrow("down");
    expect(fetcher).toHaveBeenCalledTimes(2);
  });

  it("never retries a write", async () => {
    const client = createQueryClient();
    const write = vi.fn(async () => {
      throw new Error("refused");
    });
    const mutation = client.getMutationCache().build(client, { mutationFn: write });
    await expect(mutation.execute(undefined)).rejects.toThrow("refused");
    expect(write).toHaveBeenCalledTimes(1);
  });

  it("keeps the previous key's data while a new key loads", async () => {
    const client = createQueryClient();
    let release!: () => void;
    const observer = new QueryObserver(client, { queryKey: ["expenses", "a"], queryFn: async () => "A" });
    const unsubscribe = observer.subscribe(() => undefined);
    await vi.waitFor(() => expect(observer.getCurrentResult().data).toBe("A"));
    observer.setOptions({
      queryKey: ["expenses", "b"],
      queryFn: () => new Promise<string>((resolve) => (release = () => resolve("B"))),
    });
    expect(observer.getCurrentResult().data).toBe("A");
    expect(observer.getCurrentResult().isPlaceholderData).toBe(true);
    release();
    await vi.waitFor(() => expect(observer.getCurrentResult().data).toBe("B"));
    unsubscribe();
    client.clear();
  });

  it("defines a fresh time for every key", () => {
    expect(Object.keys(freshTimes).sort()).toEqual(Object.keys(queryKeys).sort());
    expect(freshTimes.exchangeRates).toBe(1_800_000);
    expect(freshTimes.spokenLanguageVariants).toBe(600_000);
    expect(freshTimes.categories).toBe(300_000);
  });
});
