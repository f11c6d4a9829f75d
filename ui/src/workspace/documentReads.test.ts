import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { homeQueries, requestUrl } from "@/expenses/api";
import { homeDocumentReads } from "@/expenses/homeDocumentReads";
import { projectRef } from "@/backend/client";
import { backendConfig } from "@/backend/config";
import { documentReadsScript, startDocumentReads, takeDocumentRead, type DocumentReadsConfig } from "./documentReads";

// The page's client (whose requests the document's are compared with) wants a WebSocket to exist.
globalThis.WebSocket ??= class {} as unknown as typeof WebSocket;

const NOW = new Date(2024, 2, 17, 23, 45); // local time: the month's part starts on 2024-03-01
const config: DocumentReadsConfig = {
  url: "http://127.0.0.1:54321",
  publishableKey: "sb_publishable_test",
  marginMs: 60_000,
  reads: homeDocumentReads,
};
// Where the page's client keeps its session: the document must read the same place.
const storageKey = `sb-${projectRef(config.url)}-auth-token`;
const validSession = { access_token: "token-a", expires_at: NOW.getTime() / 1000 + 3600, user: { id: "user-a" } };

let stored: Record<string, string> = {};
let asked: { url: string; headers: Record<string, string> }[] = [];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  stored = {};
  asked = [];
  vi.stubGlobal("localStorage", { getItem: (k: string) => stored[k] ?? null });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: URL, init: { headers: Record<string, string> }) => {
      asked.push({ url: String(url), headers: init.headers });
      return new Response(JSON.stringify([{ asked: String(url) }]), { status: 200 });
    }),
  );
  globalThis.__pennixDocumentReads = undefined;
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  globalThis.__pennixDocumentReads = undefined;
});

describe("the Home document's reads", () => {
  it("are the requests the screen's own queries make, with the stored session's token", () => {
    stored[storageKey] = JSON.stringify(validSession);
    startDocumentReads(config);
    expect(backendConfig().url).toBe(config.url);
    const expected = [
      requestUrl(homeQueries.recent("2024-03-01")),
      requestUrl(homeQueries.categories()),
      requestUrl(homeQueries.wallets()),
      requestUrl(homeQueries.settings()),
      requestUrl(homeQueries.exchangeRates()),
      requestUrl(homeQueries.currencies()),
    ];
    expect(asked.map((a) => a.url)).toEqual(expected);
    for (const a of asked) expect(a.headers).toEqual({ apikey: "sb_publishable_test", Authorization: "Bearer token-a" });
    expect(globalThis.__pennixDocumentReads?.user).toBe("user-a");
  });

  const noReads: [string, string | undefined][] = [
    ["no stored session", undefined],
    ["a stored value that is not JSON", "{not json"],
    ["a session without a user", JSON.stringify({ ...validSession, user: null })],
    ["a session without a token", JSON.stringify({ ...validSession, access_token: undefined })],
    ["a session expiring within the margin", JSON.stringify({ ...validSession, expires_at: NOW.getTime() / 1000 + 30 })],
    ["an expired session", JSON.stringify({ ...validSession, expires_at: NOW.getTime() / 1000 - 10 })],
    ["a session without an expiry", JSON.stringify({ ...validSession, expires_at: undefined })],
  ];
  it.each(noReads)("ask nothing with %s", (_, value) => {
    if (value !== undefined) stored[storageKey] = value;
    startDocumentReads(config);
    expect(asked).toEqual([]);
    expect(globalThis.__pennixDocumentReads).toBeUndefined();
  });

  it("go to the test configuration's backend when one is set before the page's scripts", () => {
    vi.stubGlobal("__PENNIX_TEST_CONFIG__", { url: "http://localhost:4100" });
    stored[`sb-${projectRef("http://localhost:4100")}-auth-token`] = JSON.stringify(validSession);
    startDocumentReads(config);
    expect(asked).toHaveLength(homeDocumentReads.length);
    expect(asked.every((a) => a.url.startsWith("http://localhost:4100/rest/v1/"))).toBe(true);
  });

  it("become an inline script that cannot close its own tag", () => {
    const script = documentReadsScript({ ...config, publishableKey: "</script><b>" });
    expect(script).not.toContain("</script>");
    expect(script).toContain("\\u003c/script>");
    stored[storageKey] = JSON.stringify(validSession);
    new Function(script)();
    expect(asked).toHaveLength(homeDocumentReads.length);
    expect(asked[0].headers.apikey).toBe("</script><b>");
  });
});

describe("taking a document's answer", () => {
  const part = () => requestUrl(homeQueries.recent("2024-03-01"));
  const cases: [string, { user?: string; url?: () => string; age?: number }, boolean][] = [
    ["the same request for the same user", {}, true],
    ["another user", { user: "user-b" }, false],
    ["another request", { url: () => requestUrl(homeQueries.recent("2024-02-01")) }, false],
    ["an answer older than the limit", { age: 10_001 }, false],
  ];
  it.each(cases)("%s", async (_, c, taken) => {
    stored[storageKey] = JSON.stringify(validSession);
    startDocumentReads(config);
    if (c.age) globalThis.__pennixDocumentReads!.startedAt = performance.now() - c.age;
    const answer = takeDocumentRead("recent", (c.url ?? part)(), c.user ?? "user-a", 10_000);
    if (taken) expect(await answer).toEqual([{ asked: asked[0].url }]);
    else expect(answer).toBeNull();
    // Taken or refused, it is gone: the next read asks the backend itself.
    expect(takeDocumentRead("recent", part(), "user-a", 10_000)).toBeNull();
  });

  it("passes a failed answer on, as the query's failure", async () => {
    vi.mocked(fetch).mockResolvedValueOnce(new Response("{}", { status: 503 }));
    stored[storageKey] = JSON.stringify(validSession);
    startDocumentReads(config);
    await expect(takeDocumentRead("recent", part(), "user-a", Number.POSITIVE_INFINITY)).rejects.toThrow("expenses: 503");
  });

  it("passes a body cut short on, as the query's failure, and reads a whole one in full", async () => {
    const rows = Array.from({ length: 3000 }, (_, i) => ({ id: `e-${i}`, item: "Café ☕ قهوة", amount: "12.50" }));
    vi.mocked(fetch)
      .mockResolvedValueOnce(new Response('[{"id":"e-1","item":"Caf', { status: 200 }))
      .mockResolvedValueOnce(new Response(JSON.stringify(rows), { status: 200 }));
    stored[storageKey] = JSON.stringify(validSession);
    startDocumentReads(config);
    await expect(takeDocumentRead("recent", part(), "user-a", Number.POSITIVE_INFINITY)).rejects.toThrow(SyntaxError);
    const categories = requestUrl(homeQueries.categories());
    await expect(takeDocumentRead("categories", categories, "user-a", Number.POSITIVE_INFINITY)).resolves.toEqual(rows);
  });
});
