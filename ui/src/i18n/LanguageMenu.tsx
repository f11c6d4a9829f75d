// The language menu: the four locales in their fixed order, each with flag and native name, the
// current one highlighted. Choosing one shows the same page (path, query and fragment) in that
// locale and tells the desktop host, which opens the next start in it. The public navigation bar
// and the sign-in screen show it as a button; the user menu holds the same list as a sub-menu.
import { useCallback } from "react";
import { useLocation, useNavigate } from "react-router";
import { Check } from "lucide-react";
import { Button } from "@/components/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "@/components/dropdown-menu";
import { rememberLocale } from "@/host/utils";
import { cn } from "@/lib/utils";
import { loadCatalogue } from "./catalogues";
import { localeInfo, locales, switchLocale, type Locale } from "./locales";
import { useCurrentLocale } from "./useLocale";

// Flags are drawn by the system's emoji font. Left to the page's font list, a flag would go
// through the Arabic face (which covers no flag either) and download it on every Latin page.
const FLAG_FONT = { fontFamily: '"Apple Color Emoji", "Segoe UI Emoji", "Noto Color Emoji", emoji, sans-serif' } as const;

/** The address of the current page in another locale: only the locale segment changes. */
export function samePageIn(location: { pathname: string; search: string; hash: string }, to: Locale): string {
  return switchLocale(location.pathname, to) + location.search + location.hash;
}

/** Chooses an interface language: remembered by the host, then the same page in it. */
export function useChooseLocale(): (locale: Locale) => void {
  const navigate = useNavigate();
  const location = useLocation();
  return useCallback(
    (locale: Locale) => {
      // The choice outlives this run of the program; a host that cannot store it changes nothing here.
      rememberLocale(locale).catch((cause: unknown) => console.warn("[locale] not remembered:", cause));
      // The page changes language once its catalogue is here, never to a blank frame.
      void loadCatalogue(locale)
        .catch(() => undefined)
        .then(() => navigate(samePageIn(location, locale)));
    },
    [navigate, location],
  );
}

function LanguageItems() {
  const current = useCurrentLocale();
  const choose = useChooseLocale();
  return locales.map((code) => (
    <DropdownMenuItem
      key={code}
      lang={code}
      data-current={code === current}
      className={cn(code === current && "bg-accent font-medium")}
      onSelect={() => choose(code)}
    >
      <span aria-hidden="true" style={FLAG_FONT}>{localeInfo[code].flag}</span>
      <span>{localeInfo[code].nativeName}</span>
      {code === current && <Check className="ms-auto" />}
    </DropdownMenuItem>
  ));
}

function CurrentLocale({ nameClassName }: { nameClassName?: string }) {
  const info = localeInfo[useCurrentLocale()];
  return (
    <>
      <span aria-hidden="true" style={FLAG_FONT}>{info.flag}</span>
      <span className={nameClassName}>{info.nativeName}</span>
    </>
  );
}

/** A button with the current locale's flag and name (the name hidden on narrow windows). */
export function LanguageMenu({ className }: { className?: string }) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="sm" data-testid="language-menu" className={className}>
          <CurrentLocale nameClassName="hidden sm:inline" />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <LanguageItems />
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** The same list as an entry of another menu (the user menu). */
export function LanguageSubMenu() {
  return (
    <DropdownMenuSub>
      <DropdownMenuSubTrigger data-testid="language-menu">
        <CurrentLocale />
      </DropdownMenuSubTrigger>
      <DropdownMenuSubContent>
        <LanguageItems />
      </DropdownMenuSubContent>
    </DropdownMenuSub>
  );
}
