// Typing instead of speaking: the example shown in the field is a sentence in the spoken
// language (the one the backend reads it in), and the shortcut that reaches the field.

const EXAMPLES: Record<string, string> = {
  en: "Coffee 4 euros yesterday, taxi 18 from the company card",
  fr: "Café 4 euros hier, taxi 18 avec la carte de la boîte",
  es: "Café 4 euros ayer, taxi 18 con la tarjeta de la empresa",
  ar: "قهوة 15 درهم البارح، طاكسي 30 درهم بالكاش",
};

/** An example sentence in the spoken language (its base code), else in the interface's. */
export function typedExample(spokenBase: string, locale: string): string {
  return EXAMPLES[spokenBase] ?? EXAMPLES[locale] ?? EXAMPLES.en;
}

/** The key that puts the cursor in the panel's typing field from anywhere on the screen. */
export const TYPE_SHORTCUT = "/";

/** Whether a key press should open typing: the shortcut, pressed outside any field of text. */
export function opensTyping(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey">, target: EventTarget | null): boolean {
  if (e.key !== TYPE_SHORTCUT || e.ctrlKey || e.metaKey || e.altKey) return false;
  const el = target as HTMLElement | null;
  if (!el || typeof el.closest !== "function") return true;
  return !el.closest("input, textarea, select, [contenteditable=''], [contenteditable='true'], [role='dialog']");
}
