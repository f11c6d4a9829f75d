// Small records shared by the voice unit tests.
import type { Category, Currency, Settings, Wallet } from "@/backend/types";
import type { VoiceDraftItem } from "./draft";

export function category(id: string, name: string, description: string | null = null): Category {
  return {
    id,
    user_id: "u1",
    name,
    icon: "tag",
    color_hex: "#000000",
    description,
    is_enabled: true,
    sort_order: 0,
    is_protected: false,
  };
}

export function wallet(id: string, name: string, description: string | null = null): Wallet {
  return {
    id,
    user_id: "u1",
    name,
    icon: "wallet",
    color_hex: "#000000",
    description,
    is_enabled: true,
    sort_order: 0,
    monthly_goal: null,
  };
}

export function currency(code: string, spoken: string[] | null = null, popular = false): Currency {
  return { code, symbol: `${code}$`, display_name: `${code} name`, spoken_forms: spoken, is_popular: popular };
}

export function settings(patch: Partial<Settings> = {}): Settings {
  return {
    user_id: "u1",
    enabled_currencies: null,
    spoken_language_variant_id: null,
    transcription_language: null,
    dictionary_words: null,
    correction_patterns: null,
    webhook_url: null,
    ...patch,
  };
}

export function draft(patch: Partial<VoiceDraftItem> = {}): VoiceDraftItem {
  return {
    id: "00000000-0000-4000-8000-000000000001",
    amount: "10",
    currency: "USD",
    item: "Coffee",
    categoryId: "food",
    walletId: "personal",
    merchant: "",
    note: "",
    date: "2024-05-02",
    isRecurring: false,
    frequency: "monthly",
    isDebt: false,
    debtDueDate: "",
    ...patch,
  };
}
