// Navigation bar and footer around the public pages.
import { Outlet } from "react-router";
import { Moon, Sun } from "lucide-react";
import { useTranslations } from "use-intl";
import { Button, buttonVariants } from "@/components/button";
import { LanguageMenu } from "@/i18n/LanguageMenu";
import { LocaleLink } from "@/i18n/LocaleLink";
import { useTheme } from "@/workspace/ThemeProvider";
import { cn } from "@/lib/utils";
import { STORE_URL, SUPPORT_EMAIL } from "./links";

function NavBar() {
  const t = useTranslations("nav");
  const { theme, setTheme } = useTheme();
  return (
    <header className="fixed inset-x-0 top-0 z-40 border-b bg-background/80 backdrop-blur">
      <div className="mx-auto flex h-16 max-w-6xl items-center justify-between gap-2 px-4 md:grid md:grid-cols-[1fr_auto_1fr]">
        <nav className="hidden items-center gap-4 text-sm md:flex">
          <LocaleLink to="/#how-it-works" className="text-muted-foreground hover:text-foreground">{t("howItWorks")}</LocaleLink>
          <LocaleLink to="/#features" className="text-muted-foreground hover:text-foreground">{t("features")}</LocaleLink>
        </nav>
        <LocaleLink to="/" className="shrink-0 md:col-start-2 md:justify-self-center">
          <img src="/nav-logo.png" alt="Pennix" className="h-8 w-auto sm:h-10" />
        </LocaleLink>
        <div className="flex items-center justify-end gap-1 md:col-start-3">
          <LanguageMenu />
          <Button variant="ghost" size="icon" aria-label={t("toggleDarkMode")} onClick={() => setTheme(theme === "dark" ? "light" : "dark")}>
            {theme === "dark" ? <Sun /> : <Moon />}
          </Button>
          <LocaleLink to="/sign-in" className={buttonVariants({ size: "sm", variant: "outline" })}>{t("signIn")}</LocaleLink>
          <a
            href={STORE_URL}
            target="_blank"
            rel="noopener noreferrer"
            data-testid="download-app"
            className={cn(buttonVariants({ size: "sm" }), "hidden sm:inline-flex")}
          >
            {t("downloadApp")}
          </a>
        </div>
      </div>
    </header>
  );
}

function Footer() {
  const t = useTranslations("footer");
  return (
    <footer className="border-t">
      <div className="mx-auto flex max-w-6xl flex-col items-center gap-4 px-4 py-8 text-sm text-muted-foreground sm:flex-row sm:justify-between">
        <LocaleLink to="/">
          <img src="/nav-logo.png" alt="Pennix" className="h-8 w-auto" />
        </LocaleLink>
        <nav className="flex gap-4">
          <LocaleLink to="/privacy" className="hover:text-foreground">{t("privacy")}</LocaleLink>
          <LocaleLink to="/terms" className="hover:text-foreground">{t("terms")}</LocaleLink>
          <a href={`mailto:${SUPPORT_EMAIL}`} className="hover:text-foreground">{t("support")}</a>
        </nav>
        <p>{t("copyright", { year: String(new Date().getFullYear()) })}</p>
      </div>
    </footer>
  );
}

export function PublicLayout() {
  return (
    <div className="flex min-h-svh flex-col">
      <NavBar />
      <main className="flex-1 pt-16">
        <Outlet />
      </main>
      <Footer />
    </div>
  );
}
