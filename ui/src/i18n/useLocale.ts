// The current locale is the first segment of the current route and nothing else.
import { useCallback } from "react";
import { useLocation, useNavigate, type NavigateOptions } from "react-router";
import { defaultLocale, localeFromPath, localizePath, type Locale } from "./locales";

export function useCurrentLocale(): Locale {
  const { pathname } = useLocation();
  return localeFromPath(pathname) ?? defaultLocale;
}

/** Navigation with paths written without the locale; the current locale is prefixed. */
export function useLocaleNavigate() {
  const navigate = useNavigate();
  const locale = useCurrentLocale();
  return useCallback(
    (path: string, options?: NavigateOptions) => navigate(localizePath(path, locale), options),
    [navigate, locale],
  );
}
