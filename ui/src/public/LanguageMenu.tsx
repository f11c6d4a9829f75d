// The language menu of the public pages: the same page in another locale.
import { useLocation, useNavigate } from "react-router";
import { Check } from "lucide-react";
import { Button } from "@/components/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/components/dropdown-menu";
import { loadCatalogue } from "@/i18n/catalogues";
import { localeInfo, locales, switchLocale } from "@/i18n/locales";
import { useCurrentLocale } from "@/i18n/useLocale";
import { cn } from "@/lib/utils";

export function LanguageMenu() {
  const current = useCurrentLocale();
  const { pathname, hash } = useLocation();
  const navigate = useNavigate();
  const info = localeInfo[current];
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="sm" data-testid="language-menu">
          <span aria-hidden="true">{info.flag}</span>
          <span className="hidden sm:inline">{info.nativeName}</span>
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        {locales.map((code) => (
          <DropdownMenuItem
            key={code}
            lang={code}
            data-current={code === current}
            className={cn(code === current && "bg-accent font-medium")}
            // The page changes language once its catalogue is here, never to a blank frame.
            onSelect={() => void loadCatalogue(code).finally(() => navigate(switchLocale(pathname, code) + hash))}
          >
            <span aria-hidden="true">{localeInfo[code].flag}</span>
            <span>{localeInfo[code].nativeName}</span>
            {code === current && <Check className="ms-auto" />}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
