// The four message catalogues, each in its own chunk: a page loads its own locale's (its
// document preloads it) and another one only when the user switches language.
import type { Locale } from "./locales";

export type Messages = { [key: string]: string | Messages };

/** Each catalogue's module, by the file the build manifest names it after. */
export const catalogueModules = {
  en: "src/i18n/messages/en.json",
  es: "src/i18n/messages/es.json",
  fr: "src/i18n/messages/fr.json",
  ar: "src/i18n/messages/ar.json",
} as const satisfies Record<Locale, string>;

const importers: Record<Locale, () => Promise<{ default: unknown }>> = {
  en: () => import("./messages/en.json"),
  es: () => import("./messages/es.json"),
  fr: () => import("./messages/fr.json"),
  ar: () => import("./messages/ar.json"),
};

const loaded: Partial<Record<Locale, Messages>> = {};
const loading: Partial<Record<Locale, Promise<Messages>>> = {};

/** The locale's catalogue when it has arrived. */
export function loadedCatalogue(locale: Locale): Messages | undefined {
  return loaded[locale];
}

/** The locale's catalogue, fetched once; a failed fetch is tried again by the next call. */
export function loadCatalogue(locale: Locale): Promise<Messages> {
  loading[locale] ??= importers[locale]().then(
    (module) => (loaded[locale] = module.default as Messages),
    (cause: unknown) => {
      delete loading[locale];
      throw cause;
    },
  );
  return loading[locale];
}
