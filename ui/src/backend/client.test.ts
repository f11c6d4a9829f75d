import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The page's client wants a WebSocket to exist.
globalThis.WebSocket ??= class {} as unknown as typeof WebSocket;

let answer: () => Response;
let asked: { url: string; method: string; headers: Headers }[] = [];

beforeEach(() => {
  vi.resetModules();
  asked = [];
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    asked.push({ url: String(input), method: init?.method ?? "GET", headers: new Headers(init?.headers) });
    return answer();
  });
});
afterEach(() => vi.unstubAllGlobals());

async function client() {
  const { getSupabase } = await import("./client");
  return getSupabase();
}

describe("the page's table requests", () => {
  it("read a long answer with every character kept and carry the key and a token", async () => {
    const rows = Array.from({ length: 2000 }, (_, i) => ({ id: `e-${i}`, item: "Café ☕ قهوة بالحليب", amount: "12.50" }));
    answer = () => new Response(JSON.stringify(rows), { status: 200, headers: { "Content-Type": "application/json", "Content-Range": "0-1999/*" } });
    const { data, error, status } = await (await client()).from("expenses").select("*");
    expect(error).toBeNull();
    expect(status).toBe(200);
    expect(data).toEqual(rows);
    expect(asked[0].headers.get("apikey")).toBeTruthy();
    expect(asked[0].headers.get("Authorization")).toMatch(/^Bearer /);
  });

  const failures: [string, number, string][] = [
    ["a refused read", 401, "JWT expired"],
    ["a read of an unknown column", 400, "column expenses.nope does not exist"],
  ];
  it.each(failures)("pass %s on as the request's error", async (_, status, message) => {
    answer = () => new Response(JSON.stringify({ code: "X", message }), { status, headers: { "Content-Type": "application/json" } });
    const { data, error } = await (await client()).from("expenses").select("*");
    expect(data).toBeNull();
    expect(error?.message).toBe(message);
  });

  it("leave writes and their answers as they come", async () => {
    answer = () => new Response(JSON.stringify([{ id: "e-1" }]), { status: 201, headers: { "Content-Type": "application/json" } });
    const { data, error, status } = await (await client()).from("expenses").insert({ item: "Tea" }).select("id");
    expect(error).toBeNull();
    expect(status).toBe(201);
    expect(data).toEqual([{ id: "e-1" }]);
    expect(asked[0].method).toBe("POST");
  });
});
