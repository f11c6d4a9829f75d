// One interpretation of a recording (or a typed sentence) by ai-process: the transcription choice, the request,
// the answer read whatever its status, and the normalised items.
import type { Category, Currency, Settings, Wallet } from "@/backend/types";
import type { VoiceDraftItem } from "./draft";
import { normalizeItems } from "./normalize";
import { requestFields, toFormData, transcriptionChoice, type RecordingMode } from "./request";

export const REQUEST_TIMEOUT_MS = 120_000;

export interface InterpretBackend {
  functionsUrl: string;
  publishableKey: string;
  accessToken(): Promise<string | null>;
  /** The spoken-language variant's provider and language, or null (a failed read is null). */
  readVariant(id: string): Promise<{ provider: string; iso_language_code: string } | null>;
  fetch: typeof fetch;
}

export interface InterpretInput {
  /** The recording, or the sentence the user typed instead. */
  recording: Blob | string;
  mode: RecordingMode;
  categories: readonly Category[];
  wallets: readonly Wallet[];
  settings: Settings | null | undefined;
  offered: readonly Currency[];
  locale: string;
  transcript: string;
  items: readonly VoiceDraftItem[];
}

/**
 * A failure shows a catalogue message by key, or the function's own error text as it came. When
 * nothing usable was found in what was heard, `heard` is that transcript (empty when none).
 */
export type InterpretFailure = { key: "auth" | "processing" | "noExpense" | "network" | "timeout"; heard?: string } | { text: string };

export type InterpretOutcome =
  | { ok: true; transcript: string; items: VoiceDraftItem[] }
  | { ok: false; failure: InterpretFailure };

export async function interpretRecording(
  backend: InterpretBackend,
  input: InterpretInput,
): Promise<InterpretOutcome> {
  let token: string | null;
  try {
    token = await backend.accessToken();
  } catch {
    token = null;
  }
  if (!token) return { ok: false, failure: { key: "auth" } };

  let variant: { provider: string; iso_language_code: string } | null = null;
  const variantId = input.settings?.spoken_language_variant_id;
  if (variantId) {
    try {
      variant = await backend.readVariant(variantId);
    } catch {
      variant = null;
    }
  }
  const choice = transcriptionChoice(input.settings, variant);
  const body = toFormData(
    requestFields({
      recording: input.recording,
      mode: input.mode,
      choice,
      wallets: input.wallets,
      categories: input.categories,
      offered: input.offered,
      settings: input.settings,
      locale: input.locale,
      transcript: input.transcript,
      items: input.items,
    }),
  );

  // A request that never got an answer fails with a sentence from the catalogue, not the
  // transport's own word for it ("Failed to fetch", "Load failed", ...).
  let status: number;
  let text: string;
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), REQUEST_TIMEOUT_MS);
  try {
    const response = await backend.fetch(backend.functionsUrl, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, apikey: backend.publishableKey },
      body,
      signal: abort.signal,
    });
    status = response.status;
    text = await response.text();
  } catch {
    return { ok: false, failure: { key: abort.signal.aborted ? "timeout" : "network" } };
  } finally {
    clearTimeout(timer);
  }
  let answer: unknown;
  try {
    answer = JSON.parse(text);
  } catch {
    return { ok: false, failure: { key: "processing" } };
  }

  const obj = answer !== null && typeof answer === "object" ? (answer as Record<string, unknown>) : {};
  if (status < 200 || status > 299) {
    const error = obj.error;
    return {
      ok: false,
      failure: typeof error === "string" && error !== "" ? { text: error } : { key: "processing" },
    };
  }
  const items = normalizeItems(obj.expenses ?? [], {
    categories: input.categories,
    wallets: input.wallets,
    offered: input.offered,
    locale: input.locale,
  });
  const transcript = typeof obj.transcript === "string" ? obj.transcript : "";
  if (items.length === 0) return { ok: false, failure: { key: "noExpense", heard: transcript.trim() } };
  return { ok: true, transcript, items };
}
