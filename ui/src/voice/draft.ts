// The item under review between interpretation and saving, and the offered currencies.
import { FREQUENCIES, type Category, type Currency, type Settings, type Wallet } from "@/backend/types";
import { newUuid } from "@/lib/uuid";

/** One detected item as the review view edits it; text fields hold what the controls show. */
export interface VoiceDraftItem {
  id: string;
  amount: string;
  currency: string;
  item: string;
  categoryId: string;
  walletId: string;
  merchant: string;
  note: string;
  date: string;
  isRecurring: boolean;
  frequency: string;
  isDebt: boolean;
  debtDueDate: string;
}

export const FALLBACK_ENABLED_CURRENCIES = ["USD", "EUR", "MAD"] as const;

export { FREQUENCIES };

/** The codes the user has enabled, or the three defaults when the list is missing or empty. */
export function enabledCurrencyCodes(settings: Settings | null | undefined): string[] {
  const list = settings?.enabled_currencies;
  return Array.isArray(list) && list.length > 0 ? [...list] : [...FALLBACK_ENABLED_CURRENCIES];
}

/**
 * Catalogue records of the enabled codes, in catalogue order. Without a matching record
 * (catalogue not loaded) each enabled code stands for itself.
 */
export function offeredCurrencies(
  settings: Settings | null | undefined,
  catalogue: readonly Currency[],
): Currency[] {
  const enabled = enabledCurrencyCodes(settings);
  const fromCatalogue = catalogue.filter((c) => enabled.includes(c.code));
  if (fromCatalogue.length > 0) return fromCatalogue;
  return enabled.map((code) => ({
    code,
    symbol: code,
    display_name: code,
    spoken_forms: [code.toLowerCase()],
    is_popular: false,
  }));
}

export function defaultCurrency(offered: readonly Currency[]): string {
  return offered[0]?.code ?? "USD";
}

export function defaultCategoryId(categories: readonly Pick<Category, "id">[]): string {
  if (categories.some((c) => c.id === "other")) return "other";
  return categories[0]?.id ?? "other";
}

export function defaultWalletId(wallets: readonly Pick<Wallet, "id">[]): string {
  if (wallets.some((w) => w.id === "personal")) return "personal";
  return wallets[0]?.id ?? "personal";
}

/** A UUID v4, lower case and hyphenated. */
export const newItemId = newUuid;

/** The amount text as the save and the correction request read it: empty reads as 0. */
export function amountValue(text: string): number {
  return text.trim() === "" ? 0 : Number(text);
}
