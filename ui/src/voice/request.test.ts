import { describe, expect, it } from "vitest";
import { offeredCurrencies } from "./draft";
import {
  currenciesField,
  recordingFileName,
  requestFields,
  toFormData,
  transcriptionChoice,
  type RequestInput,
} from "./request";
import { category, currency, draft, settings, wallet } from "./testRecords";

describe("recordingFileName", () => {
  it.each([
    ["audio/webm;codecs=opus", "voice-expense.webm"],
    ["audio/webm", "voice-expense.webm"],
    ["audio/ogg;codecs=opus", "voice-expense.ogg"],
    ["audio/mp4", "voice-expense.m4a"],
    ["audio/mp4;codecs=mp4a.40.2", "voice-expense.m4a"],
    ["audio/mpeg", "voice-expense.mp3"],
    ["audio/wav", "voice-expense.m4a"],
    ["", "voice-expense.m4a"],
  ])("%s → %s", (mime, name) => expect(recordingFileName(mime)).toBe(name));
});

describe("transcriptionChoice", () => {
  it.each([
    ["no settings", null, null, { provider: "groq_whisper", language: "auto" }],
    ["empty language", settings({ transcription_language: "" }), null, { provider: "groq_whisper", language: "auto" }],
    ["settings language", settings({ transcription_language: "fr" }), null, { provider: "groq_whisper", language: "fr" }],
    ["variant wins", settings({ transcription_language: "fr" }), { provider: "elevenlabs_scribe", iso_language_code: "ar" }, { provider: "elevenlabs_scribe", language: "ar" }],
  ])("%s", (_n, s, variant, want) => expect(transcriptionChoice(s, variant)).toEqual(want));
});

const recording = new Blob([new Uint8Array([1, 2, 3])], { type: "audio/webm;codecs=opus" });

function input(patch: Partial<RequestInput> = {}): RequestInput {
  return {
    recording,
    mode: "initial",
    choice: { provider: "groq_whisper", language: "auto" },
    wallets: [wallet("personal", "Personal", ""), wallet("w-biz", "Business", "work spending")],
    categories: [category("food", "Food", "groceries and restaurants"), category("other", "Other", "")],
    offered: offeredCurrencies(null, []),
    settings: null,
    locale: "en",
    transcript: "",
    items: [],
    ...patch,
  };
}

const names = (fields: ReturnType<typeof requestFields>) => fields.map((f) => f.name);
const value = (fields: ReturnType<typeof requestFields>, name: string) => {
  const f = fields.find((x) => x.name === name);
  if (!f || "file" in f) throw new Error(`no text field ${name}`);
  return JSON.parse(f.value) as unknown;
};
const BASE = ["audio", "provider", "wallets", "categories", "currencies", "dictionaryHints", "correctionMappings", "localDate", "timeZone"];

describe("requestFields", () => {
  it.each([
    ["initial, auto", input(), BASE],
    ["initial, language", input({ choice: { provider: "p", language: "en" } }), [...BASE, "language"]],
    ["correction, auto", input({ mode: "correction" }), [...BASE, "originalTranscript", "currentExpenses"]],
    ["correction, language", input({ mode: "correction", choice: { provider: "p", language: "fr" } }), [...BASE, "language", "originalTranscript", "currentExpenses"]],
    ["empty language", input({ choice: { provider: "p", language: "" } }), BASE],
  ])("order: %s", (_n, i, want) => expect(names(requestFields(i))).toEqual(want));

  it("carries the device's calendar day and time zone", () => {
    // Late evening on the device's clock: its own day, not the UTC one.
    const now = new Date(2025, 2, 12, 23, 30);
    const f = requestFields(input({ now }));
    const text = (name: string) => {
      const field = f.find((x) => x.name === name);
      if (!field || "file" in field) throw new Error(`no text field ${name}`);
      return field.value;
    };
    expect(text("localDate")).toBe("2025-03-12");
    expect(text("timeZone")).toBe(Intl.DateTimeFormat().resolvedOptions().timeZone);
  });

  it("sends the recording with its file name and full type", () => {
    const [audio] = requestFields(input());
    expect(audio).toMatchObject({ name: "audio", fileName: "voice-expense.webm" });
    expect("file" in audio && audio.file.type).toBe("audio/webm;codecs=opus");
  });

  it("with no settings row: defaults and empty arrays", () => {
    const f = requestFields(input());
    expect(f[1]).toEqual({ name: "provider", value: "groq_whisper" });
    expect((f[5] as { value: string }).value).toBe("[]");
    expect((f[6] as { value: string }).value).toBe("[]");
    expect((value(f, "currencies") as { code: string }[]).map((c) => c.code)).toEqual(["USD", "EUR", "MAD"]);
  });

  it("sends dictionary words and correction patterns as stored", () => {
    const patterns = [{ from: "dirham", to: "MAD" }, "x"];
    const f = requestFields(input({ settings: settings({ dictionary_words: ["Carrefour", "Marjane"], correction_patterns: patterns }) }));
    expect(value(f, "dictionaryHints")).toEqual(["Carrefour", "Marjane"]);
    expect(value(f, "correctionMappings")).toEqual(patterns);
  });

  it("wallets: name and description, null when empty", () => {
    expect(value(requestFields(input()), "wallets")).toEqual([
      { name: "Personal", description: null },
      { name: "Business", description: "work spending" },
    ]);
  });

  it.each([
    ["en", [{ en: "Food" }, { en: "Other" }]],
    ["fr", [{ fr: "Food", en: "Food" }, { fr: "Other", en: "Other" }]],
    ["ar", [{ ar: "Food", en: "Food" }, { ar: "Other", en: "Other" }]],
  ])("categories in %s", (locale, namesWanted) => {
    const cats = value(requestFields(input({ locale })), "categories") as { id: string; names: object; description: unknown }[];
    expect(cats.map((c) => c.id)).toEqual(["food", "other"]);
    expect(cats.map((c) => c.names)).toEqual(namesWanted);
    expect(cats.map((c) => Object.keys(c.names))).toEqual(namesWanted.map((n) => Object.keys(n)));
    expect(cats.map((c) => c.description)).toEqual(["groceries and restaurants", null]);
  });

  it("currencies: spoken forms default to the lower-case code; is_popular boolean", () => {
    const rec = { ...currency("MAD", null), is_popular: undefined as unknown as boolean };
    expect(currenciesField([currency("EUR", ["euros", "euro"], true), rec])).toEqual([
      { code: "EUR", symbol: "EUR$", display_name: "EUR name", spoken_forms: ["euros", "euro"], is_popular: true },
      { code: "MAD", symbol: "MAD$", display_name: "MAD name", spoken_forms: ["mad"], is_popular: false },
    ]);
  });

  it("correction: the shown transcript and the items as edited", () => {
    const items = [
      draft({ id: "a", amount: "12.5", currency: "EUR", item: " Bread ", categoryId: "food", walletId: "w-biz", merchant: "", note: " n ", date: "2024-05-02" }),
      draft({ id: "b", amount: "", item: "Gym", walletId: "gone-wallet", isRecurring: true, frequency: "weekly", merchant: "FitClub" }),
      draft({ id: "c", amount: "40", item: "Loan", isDebt: true, debtDueDate: "2024-07-01", frequency: "monthly" }),
    ];
    const f = requestFields(input({ mode: "correction", transcript: "Bread 12.5 [Correction: gym]", items }));
    expect(f.find((x) => x.name === "originalTranscript")).toEqual({ name: "originalTranscript", value: "Bread 12.5 [Correction: gym]" });
    expect(value(f, "currentExpenses")).toEqual([
      { amount: 12.5, currency: "EUR", item: " Bread ", category: "food", wallet: "Business", merchant: null, note: " n ", date: "2024-05-02", is_recurring: false, frequency: null, is_debt: false, due_date: null },
      { amount: 0, currency: "USD", item: "Gym", category: "food", wallet: "gone-wallet", merchant: "FitClub", note: null, date: "2024-05-02", is_recurring: true, frequency: "weekly", is_debt: false, due_date: null },
      { amount: 40, currency: "USD", item: "Loan", category: "food", wallet: "Personal", merchant: null, note: null, date: "2024-05-02", is_recurring: false, frequency: null, is_debt: true, due_date: "2024-07-01" },
    ]);
  });

  it("FormData keeps the order and the file part", async () => {
    const form = toFormData(requestFields(input({ mode: "correction", choice: { provider: "p", language: "es" } })));
    expect([...form.keys()]).toEqual([...BASE, "language", "originalTranscript", "currentExpenses"]);
    const audio = form.get("audio") as File;
    expect(audio.name).toBe("voice-expense.webm");
    expect(audio.type).toBe("audio/webm;codecs=opus");
    expect(new Uint8Array(await audio.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
  });
});
