// Rules of the Language tab: language groups from the variants' localized names, the pickers'
// state and when Save is offered.
import type { SpokenLanguageVariant } from "@/backend/types";

export type Variant = Pick<SpokenLanguageVariant, "id" | "localized_name" | "display_name" | "provider">;

export interface LanguageGroup<V extends Variant = Variant> {
  name: string;
  variants: V[];
}

/** The part of a localized name before the first " (", or the whole name when that part is empty. */
export function languageName(localizedName: string): string {
  const cut = localizedName.indexOf(" (");
  const head = cut < 0 ? localizedName : localizedName.slice(0, cut);
  return head === "" ? localizedName : head;
}

/** Groups in the order their first variant is met; variants keep the order they come in. */
export function languageGroups<V extends Variant>(variants: readonly V[]): LanguageGroup<V>[] {
  const groups: LanguageGroup<V>[] = [];
  const byName = new Map<string, LanguageGroup<V>>();
  for (const v of variants) {
    const name = languageName(v.localized_name);
    let group = byName.get(name);
    if (!group) {
      group = { name, variants: [] };
      byName.set(name, group);
      groups.push(group);
    }
    group.variants.push(v);
  }
  return groups;
}

const PROVIDER_LABELS: Readonly<Record<string, string>> = {
  groq_whisper: "Whisper (Groq)",
  elevenlabs_scribe: "Scribe (ElevenLabs)",
};

export function providerLabel(provider: string): string {
  return Object.prototype.hasOwnProperty.call(PROVIDER_LABELS, provider) ? PROVIDER_LABELS[provider] : provider;
}

export interface LanguageChoice {
  language: string | null;
  variantId: string | null;
}

/** The saved variant, and its language when that variant is among the loaded ones. */
export function initialChoice(saved: string | null | undefined, groups: readonly LanguageGroup[]): LanguageChoice {
  const variantId = saved ?? null;
  const group = variantId === null ? undefined : groups.find((g) => g.variants.some((v) => v.id === variantId));
  return { language: group?.name ?? null, variantId };
}

/** Choosing a language picks its first variant; choosing none clears the variant. */
export function chooseLanguage(language: string | null, groups: readonly LanguageGroup[]): LanguageChoice {
  const group = language === null ? undefined : groups.find((g) => g.name === language);
  if (!group) return { language: null, variantId: null };
  return { language: group.name, variantId: group.variants[0]?.id ?? null };
}

export function canSaveLanguage(chosen: string | null, saved: string | null | undefined, saving: boolean): boolean {
  return !saving && chosen !== (saved ?? null);
}

/** The chosen variant when it is among the loaded ones. */
export function chosenVariant<V extends Variant>(variantId: string | null, groups: readonly LanguageGroup<V>[]): V | undefined {
  if (variantId === null) return undefined;
  for (const g of groups) {
    const v = g.variants.find((x) => x.id === variantId);
    if (v) return v;
  }
  return undefined;
}
