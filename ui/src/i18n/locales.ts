// The interface languages, in the order every list of them is shown.
export const locales = ["en", "fr", "ar", "es"] as const;
export type Locale = (typeof locales)[number];
export const defaultLocale: Locale = "en";

export interface LocaleInfo {
  code: Locale;
  nativeName: string;
  flag: string;
  dir: "ltr" | "rtl";
}

export const localeInfo: Record<Locale, LocaleInfo> = {
  en: { code: "en", nativeName: "English", flag: "🇬🇧", dir: "ltr" },
  fr: { code: "fr", nativeName: "Français", flag: "🇫🇷", dir: "ltr" },
  ar: { code: "ar", nativeName: "العربية", flag: "🇸🇦", dir: "rtl" },
  es: { code: "es", nativeName: "Español", flag: "🇪🇸", dir: "ltr" },
};

export function isLocale(value: string | undefined | null): value is Locale {
  return value != null && (locales as readonly string[]).includes(value);
}

export function directionOf(locale: Locale): "ltr" | "rtl" {
  return localeInfo[locale].dir;
}

/** The locale named by the first segment of a path, or null when it names none. */
export function localeFromPath(pathname: string): Locale | null {
  const first = pathname.split("/")[1];
  return isLocale(first) ? first : null;
}

/**
 * The path without its locale prefix and without a trailing slash ("/es/account/debts/" →
 * "/account/debts"; "/es/" → "/").
 */
export function pathWithoutLocale(pathname: string): string {
  const rest = localeFromPath(pathname) ? pathname.replace(/^\/[^/]+/, "") : pathname;
  const trimmed = rest.length > 1 ? rest.replace(/\/+$/, "") : rest;
  return trimmed === "" ? "/" : trimmed;
}

/**
 * An internal path written without locale, given the current locale as prefix. A path that
 * already names a locale keeps it: naming another locale explicitly switches to it.
 */
export function localizePath(path: string, locale: Locale): string {
  if (/^[a-z][a-z0-9+.-]*:/i.test(path)) return path;
  const absolute = path.startsWith("/") ? path : `/${path}`;
  if (localeFromPath(absolute)) return absolute;
  return absolute === "/" ? `/${locale}/` : `/${locale}${absolute}`;
}

/**
 * The same page in another locale: only the locale segment changes ("/en/account/settings/" →
 * "/fr/account/settings/"). A path without a locale gets the new one as prefix.
 */
export function switchLocale(pathname: string, to: Locale): string {
  if (localeFromPath(pathname)) return pathname.replace(/^\/[^/]+/, `/${to}`);
  return localizePath(pathWithoutLocale(pathname), to);
}
