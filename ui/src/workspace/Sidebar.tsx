// The workspace sidebar: logo and toggle, the navigation entries, the theme switch and the
// user menu. Wide windows show it as a column (expanded or icons only), narrow ones as a sheet.
import type { ReactNode } from "react";
import { useLocation } from "react-router";
import { useTranslations } from "use-intl";
import type { User } from "@supabase/auth-js";
import { Sheet, SheetContent, SheetDescription, SheetTitle } from "@/components/sheet";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/tooltip";
import { LocaleLink } from "@/i18n/LocaleLink";
import { directionOf } from "@/i18n/locales";
import { useCurrentLocale } from "@/i18n/useLocale";
import { cn } from "@/lib/utils";
import { isNavEntryActive, navEntries } from "./navigation";
import { SidebarToggle } from "./SidebarToggle";
import { useSidebar } from "./sidebarState";
import { ThemeSwitch } from "./ThemeSwitch";
import { UserMenu } from "./UserMenu";

interface SidebarProps {
  user: User | null;
  onSignOut(): void;
}

function SidebarBody({ user, onSignOut, collapsed }: SidebarProps & { collapsed: boolean }) {
  const t = useTranslations("account.nav");
  const { pathname } = useLocation();
  const { narrow, setSheetOpen } = useSidebar();
  const rtl = directionOf(useCurrentLocale()) === "rtl";

  return (
    <div className="flex h-full min-h-0 flex-col gap-2 bg-sidebar text-sidebar-foreground">
      <div className={cn("flex items-center gap-2 p-2", collapsed ? "justify-center" : "justify-between")}>
        {!collapsed && (
          <LocaleLink to="/" className="flex items-center ps-1">
            <img src="/nav-logo.png" alt="Pennix" className="h-12 w-auto" />
          </LocaleLink>
        )}
        {!narrow && <SidebarToggle />}
      </div>
      <nav className="min-h-0 flex-1 overflow-auto px-2">
        <ul className={cn("flex flex-col", narrow ? "gap-2" : "gap-1")}>
          {navEntries.map((entry) => {
            const active = isNavEntryActive(entry, pathname);
            const label = t(entry.labelKey);
            const link = (
              <LocaleLink
                to={entry.path}
                aria-current={active ? "page" : undefined}
                data-active={active}
                onClick={() => narrow && setSheetOpen(false)}
                className={cn(
                  "flex items-center gap-2 overflow-hidden rounded-md p-2 text-start outline-none hover:bg-sidebar-accent hover:text-sidebar-accent-foreground focus-visible:ring-2",
                  narrow ? "gap-3 text-base [&>svg]:size-5" : "text-sm [&>svg]:size-4",
                  collapsed && "size-8 justify-center p-2",
                  active && "bg-sidebar-accent font-medium text-sidebar-accent-foreground",
                )}
              >
                <entry.icon className="shrink-0" />
                {collapsed ? <span className="sr-only">{label}</span> : <span className="truncate">{label}</span>}
              </LocaleLink>
            );
            return (
              <li key={entry.path}>
                {collapsed ? (
                  <Tooltip>
                    <TooltipTrigger asChild>{link}</TooltipTrigger>
                    <TooltipContent side={rtl ? "left" : "right"} align="center">
                      {label}
                    </TooltipContent>
                  </Tooltip>
                ) : (
                  link
                )}
              </li>
            );
          })}
        </ul>
      </nav>
      <div className={cn("flex flex-col gap-2 p-2", collapsed && "items-center")}>
        {!collapsed && <ThemeSwitch />}
        <UserMenu user={user} onSignOut={onSignOut} />
      </div>
    </div>
  );
}

export function Sidebar(props: SidebarProps) {
  const { narrow, expanded, sheetOpen, setSheetOpen, toggle } = useSidebar();
  if (narrow) {
    return (
      <Sheet open={sheetOpen} onOpenChange={setSheetOpen}>
        <SheetContent
          side="start"
          className="w-72 p-0 sm:max-w-72"
          showCloseButton={false}
          data-testid="sidebar-sheet"
          // Focus the sheet itself: focusing its first button would pop up that button's tooltip.
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            (event.currentTarget as HTMLElement | null)?.focus();
          }}
        >
          <SheetTitle className="sr-only">Sidebar</SheetTitle>
          <SheetDescription className="sr-only">Displays the mobile sidebar.</SheetDescription>
          <SidebarBody {...props} collapsed={false} />
        </SheetContent>
      </Sheet>
    );
  }
  return (
    <aside
      data-testid="sidebar"
      data-state={expanded ? "expanded" : "collapsed"}
      className={cn(
        "sticky top-0 flex h-svh shrink-0 border-e border-sidebar-border transition-[width] duration-200 ease-linear",
        expanded ? "w-64" : "w-12",
      )}
    >
      <div className="w-full">
        <SidebarBody {...props} collapsed={!expanded} />
      </div>
      <button
        type="button"
        aria-label="Toggle Sidebar"
        title="Toggle Sidebar"
        tabIndex={-1}
        onClick={toggle}
        data-sidebar="rail"
        className="absolute inset-y-0 -end-2 z-20 hidden w-4 cursor-ew-resize after:absolute after:inset-y-0 after:start-1/2 after:w-[2px] hover:after:bg-sidebar-border sm:flex"
      />
    </aside>
  );
}

export function SidebarInset({ children }: { children: ReactNode }) {
  return (
    <main className="min-w-0 flex-1">
      <div className="mx-auto w-full max-w-5xl p-6 md:p-8">{children}</div>
    </main>
  );
}
