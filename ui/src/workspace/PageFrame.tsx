// The frame of every page: document language and direction, the catalogue of the route's
// locale, the desktop sign-in listener, the theme, the update notice and the toast area. It lives for one page
// load; moving between routes (even to another locale) keeps it.
import { useEffect, useLayoutEffect } from "react";
import { Outlet, useLocation } from "react-router";
import { DirectionProvider } from "@radix-ui/react-direction";
import { Toaster } from "sonner";
import { DesktopAuthListener } from "@/auth/DesktopAuthListener";
import { UpdateNotification } from "@/host/UpdateNotification";
import { I18nProvider } from "@/i18n/I18nProvider";
import { defaultLocale, directionOf, localeFromPath } from "@/i18n/locales";
import { ThemeProvider, useTheme } from "./ThemeProvider";

function Toasts() {
  const { resolvedTheme } = useTheme();
  return <Toaster position="top-center" richColors theme={resolvedTheme} />;
}

export function PageFrame() {
  const { pathname } = useLocation();
  const locale = localeFromPath(pathname) ?? defaultLocale;
  const dir = directionOf(locale);

  useLayoutEffect(() => {
    document.documentElement.lang = locale;
    document.documentElement.dir = dir;
  }, [locale, dir]);

  // Scroll to the top on a change of page, as a full load would.
  useEffect(() => {
    window.scrollTo(0, 0);
  }, [pathname]);

  return (
    <I18nProvider locale={locale}>
      <DirectionProvider dir={dir}>
        <DesktopAuthListener />
        <ThemeProvider>
          <Outlet />
          <UpdateNotification />
          <Toasts />
        </ThemeProvider>
      </DirectionProvider>
    </I18nProvider>
  );
}
