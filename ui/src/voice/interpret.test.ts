import { describe, expect, it, vi } from "vitest";
import { offeredCurrencies } from "./draft";
import { REQUEST_TIMEOUT_MS, interpretRecording, type InterpretBackend, type InterpretInput } from "./interpret";
import { category, settings, wallet } from "./testRecords";

interface Sent {
  url: string;
  init: RequestInit;
  form: FormData;
}

function backend(reply: () => Promise<Response> | Response, patch: Partial<InterpretBackend> = {}) {
  const sent: Sent[] = [];
  const variantReads: string[] = [];
  const b: InterpretBackend = {
    functionsUrl: "http://127.0.0.1:1/functions/v1/ai-process",
    publishableKey: "pk",
    accessToken: async () => "tok",
    readVariant: async (id) => {
      variantReads.push(id);
      return { provider: "elevenlabs_scribe", iso_language_code: "fr" };
    },
    fetch: (async (url: string, init: RequestInit) => {
      sent.push({ url, init, form: init.body as FormData });
      return reply();
    }) as typeof fetch,
    ...patch,
  };
  return { b, sent, variantReads };
}

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });

function input(patch: Partial<InterpretInput> = {}): InterpretInput {
  return {
    recording: new Blob(["x"], { type: "audio/mp4" }),
    mode: "initial",
    categories: [category("food", "Food"), category("other", "Other")],
    wallets: [wallet("personal", "Personal")],
    settings: null,
    offered: offeredCurrencies(null, []),
    locale: "en",
    transcript: "",
    items: [],
    ...patch,
  };
}

const good = { transcript: "coffee five dollars", expenses: [{ amount: 5, currency: "usd", item: "Coffee", category: "food" }] };

describe("interpretRecording", () => {
  it("posts to the function with only the bearer token and the key", async () => {
    const { b, sent } = backend(() => json(200, good));
    const out = await interpretRecording(b, input());
    expect(out).toMatchObject({ ok: true, transcript: "coffee five dollars", items: [{ amount: "5", currency: "USD", item: "Coffee" }] });
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe("http://127.0.0.1:1/functions/v1/ai-process");
    expect(sent[0].init.method).toBe("POST");
    expect(sent[0].init.headers).toEqual({ Authorization: "Bearer tok", apikey: "pk" });
    expect((sent[0].form.get("audio") as File).name).toBe("voice-expense.m4a");
    expect(sent[0].form.get("provider")).toBe("groq_whisper");
    expect(sent[0].form.has("language")).toBe(false);
  });

  it("reads the chosen variant for provider and language", async () => {
    const { b, sent, variantReads } = backend(() => json(200, good));
    await interpretRecording(b, input({ settings: settings({ spoken_language_variant_id: "fr-MA", transcription_language: "en" }) }));
    expect(variantReads).toEqual(["fr-MA"]);
    expect(sent[0].form.get("provider")).toBe("elevenlabs_scribe");
    expect(sent[0].form.get("language")).toBe("fr");
  });

  it.each([
    ["a missing variant row", async () => null],
    ["a failed variant read", async () => Promise.reject(new Error("down"))],
  ])("%s changes nothing", async (_n, readVariant) => {
    const { b, sent } = backend(() => json(200, good), { readVariant });
    await interpretRecording(b, input({ settings: settings({ spoken_language_variant_id: "v", transcription_language: "es" }) }));
    expect(sent[0].form.get("provider")).toBe("groq_whisper");
    expect(sent[0].form.get("language")).toBe("es");
  });

  it("no variant read without a chosen variant", async () => {
    const { b, variantReads } = backend(() => json(200, good));
    await interpretRecording(b, input({ settings: settings({ transcription_language: "auto" }) }));
    expect(variantReads).toEqual([]);
  });

  it.each([
    ["no session", { accessToken: async () => null }, () => json(200, good), { key: "auth" }],
    ["session read fails", { accessToken: async () => Promise.reject(new Error("x")) }, () => json(200, good), { key: "auth" }],
    ["413 with error text", {}, () => json(413, { error: "Recording too long" }), { text: "Recording too long" }],
    ["500 without error", {}, () => json(500, { message: "x" }), { key: "processing" }],
    ["401 with empty error", {}, () => json(401, { error: "" }), { key: "processing" }],
    ["400 with transcript and items still fails", {}, () => json(400, { ...good, error: "bad field" }), { text: "bad field" }],
    ["body is not JSON", {}, () => new Response("<html>", { status: 502 }), { key: "processing" }],
    ["success whose body is not JSON", {}, () => new Response("ok", { status: 200 }), { key: "processing" }],
    ["network failure in Chromium", {}, () => Promise.reject(new TypeError("Failed to fetch")), { key: "network" }],
    ["network failure in the desktop web view", {}, () => Promise.reject(new TypeError("Load failed")), { key: "network" }],
    ["failure without description", {}, () => Promise.reject(new Error("")), { key: "network" }],
    ["502 from a failed recogniser", {}, () => json(502, { error: "The speech recogniser failed on this recording. Please try again." }), { text: "The speech recogniser failed on this recording. Please try again." }],
    ["no expenses member", {}, () => json(200, { transcript: "hmm" }), { key: "noExpense", heard: "hmm" }],
    ["empty expenses", {}, () => json(200, { transcript: " hmm ", expenses: [] }), { key: "noExpense", heard: "hmm" }],
    ["nothing heard", {}, () => json(200, { transcript: "", expenses: [] }), { key: "noExpense", heard: "" }],
    ["no transcript member", {}, () => json(200, { expenses: [] }), { key: "noExpense", heard: "" }],
    ["no usable item", {}, () => json(200, { transcript: "hmm", expenses: [{ amount: 0, item: "x" }, { amount: 4, item: " " }] }), { key: "noExpense", heard: "hmm" }],
  ])("%s", async (_n, patch, reply, failure) => {
    const { b, sent } = backend(reply, patch);
    const out = await interpretRecording(b, input());
    expect(out.ok).toBe(false);
    expect(out).toEqual({ ok: false, failure });
    if ("accessToken" in patch) expect(sent).toHaveLength(0);
  });

  it("a request that gets no answer in time is abandoned with the timeout message", async () => {
    vi.useFakeTimers();
    try {
      let signal: AbortSignal | undefined;
      const { b } = backend(() => json(200, good), {
        fetch: ((_url: string, init: RequestInit) =>
          new Promise<Response>((_resolve, reject) => {
            signal = init.signal ?? undefined;
            signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")));
          })) as typeof fetch,
      });
      const pending = interpretRecording(b, input());
      await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS - 1);
      expect(signal?.aborted).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await pending).toEqual({ ok: false, failure: { key: "timeout" } });
    } finally {
      vi.useRealTimers();
    }
  });

  it("a reply without a transcript reads as an empty transcript", async () => {
    const { b } = backend(() => json(200, { expenses: good.expenses }));
    expect(await interpretRecording(b, input())).toMatchObject({ ok: true, transcript: "" });
  });
});
