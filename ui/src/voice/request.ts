// The multipart form of one ai-process request, built as an ordered list of fields so its
// shape can be checked without a network.
import type { Category, Currency, Settings, Wallet } from "@/backend/types";
import { todayLocal } from "@/lib/calendarDate";
import { amountValue, type VoiceDraftItem } from "./draft";

export type RecordingMode = "initial" | "correction";

export interface TranscriptionChoice {
  provider: string;
  language: string;
}

/** Provider and language before and after the chosen spoken-language variant is read. */
export function transcriptionChoice(
  settings: Pick<Settings, "transcription_language"> | null | undefined,
  variant: { provider: string; iso_language_code: string } | null | undefined,
): TranscriptionChoice {
  if (variant) return { provider: variant.provider, language: variant.iso_language_code };
  const language = settings?.transcription_language;
  return { provider: "groq_whisper", language: language ? language : "auto" };
}

export function recordingFileName(mimeType: string): string {
  const base = mimeType.split(";")[0].trim().toLowerCase();
  switch (base) {
    case "audio/webm":
      return "voice-expense.webm";
    case "audio/ogg":
      return "voice-expense.ogg";
    case "audio/mpeg":
      return "voice-expense.mp3";
    default:
      return "voice-expense.m4a";
  }
}

export function walletsField(wallets: readonly Pick<Wallet, "name" | "description">[]) {
  return wallets.map((w) => ({ name: w.name, description: w.description ? w.description : null }));
}

export function categoriesField(
  categories: readonly Pick<Category, "id" | "name" | "description">[],
  locale: string,
) {
  return categories.map((c) => ({
    id: c.id,
    names: locale === "en" ? { en: c.name } : { [locale]: c.name, en: c.name },
    description: c.description ? c.description : null,
  }));
}

export function currenciesField(offered: readonly Currency[]) {
  return offered.map((c) => ({
    code: c.code,
    symbol: c.symbol,
    display_name: c.display_name,
    spoken_forms: Array.isArray(c.spoken_forms) ? c.spoken_forms : [c.code.toLowerCase()],
    is_popular: c.is_popular === true,
  }));
}

export function currentExpensesField(
  items: readonly VoiceDraftItem[],
  wallets: readonly Pick<Wallet, "id" | "name">[],
) {
  return items.map((i) => ({
    amount: amountValue(i.amount),
    currency: i.currency,
    item: i.item,
    category: i.categoryId,
    wallet: wallets.find((w) => w.id === i.walletId)?.name ?? i.walletId,
    merchant: i.merchant === "" ? null : i.merchant,
    note: i.note === "" ? null : i.note,
    date: i.date,
    is_recurring: i.isRecurring,
    frequency: i.isRecurring ? i.frequency : null,
    is_debt: i.isDebt,
    due_date: i.debtDueDate === "" ? null : i.debtDueDate,
  }));
}

export interface RequestInput {
  /** The recording, or the sentence the user typed instead. */
  recording: Blob | string;
  mode: RecordingMode;
  choice: TranscriptionChoice;
  wallets: readonly Wallet[];
  categories: readonly Category[];
  offered: readonly Currency[];
  settings: Settings | null | undefined;
  locale: string;
  transcript: string;
  items: readonly VoiceDraftItem[];
  /** When the request is made (the device's clock); now by default. */
  now?: Date;
}

/** The device's time zone name, or "" when the platform does not say. */
export function deviceTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? "";
  } catch {
    return "";
  }
}

export type FormField =
  | { name: "audio"; file: Blob; fileName: string }
  | { name: string; value: string };

/** The request's fields in the order they are sent. */
export function requestFields(input: RequestInput): FormField[] {
  const fields: FormField[] = [
    typeof input.recording === "string"
      ? { name: "text", value: input.recording }
      : { name: "audio", file: input.recording, fileName: recordingFileName(input.recording.type) },
    { name: "provider", value: input.choice.provider },
    { name: "wallets", value: JSON.stringify(walletsField(input.wallets)) },
    { name: "categories", value: JSON.stringify(categoriesField(input.categories, input.locale)) },
    { name: "currencies", value: JSON.stringify(currenciesField(input.offered)) },
    { name: "dictionaryHints", value: JSON.stringify(input.settings?.dictionary_words ?? []) },
    { name: "correctionMappings", value: JSON.stringify(input.settings?.correction_patterns ?? []) },
    // "Today" and "yesterday" are the user's days, wherever the backend runs.
    { name: "localDate", value: todayLocal(input.now) },
  ];
  const zone = deviceTimeZone();
  if (zone) fields.push({ name: "timeZone", value: zone });
  const language = input.choice.language;
  if (language && language !== "auto") fields.push({ name: "language", value: language });
  if (input.mode === "correction") {
    fields.push({ name: "originalTranscript", value: input.transcript });
    fields.push({
      name: "currentExpenses",
      value: JSON.stringify(currentExpensesField(input.items, input.wallets)),
    });
  }
  return fields;
}

export function toFormData(fields: readonly FormField[]): FormData {
  const form = new FormData();
  for (const f of fields) {
    if ("file" in f) form.append(f.name, f.file, f.fileName);
    else form.append(f.name, f.value);
  }
  return form;
}
