// The user menu at the foot of the sidebar: who is signed in, the interface language, sign-out,
// and the version row.
import { useEffect, useState } from "react";
import { ChevronsUpDown, LogOut, RefreshCw } from "lucide-react";
import { useTranslations } from "use-intl";
import type { User } from "@supabase/auth-js";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/dropdown-menu";
import { CHECK_UPDATES_EVENT } from "@/host/UpdateNotification";
import { getAppVersion } from "@/host/utils";
import { LanguageSubMenu } from "@/i18n/LanguageMenu";
import { cn } from "@/lib/utils";
import { avatarLetter, displayName } from "./userDisplay";
import { useSidebar } from "./sidebarState";

function UserSummary({ user }: { user: User | null }) {
  return (
    <>
      <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-primary text-sm font-semibold text-primary-foreground" data-testid="avatar-letter">
        {avatarLetter(user)}
      </span>
      <span className="grid min-w-0 flex-1 text-start text-sm leading-tight">
        <span dir="auto" className="truncate text-left rtl:text-right font-medium" data-testid="display-name">{displayName(user)}</span>
        <span dir="auto" className="truncate text-left rtl:text-right text-xs text-muted-foreground">{user?.email ?? ""}</span>
      </span>
    </>
  );
}

export function UserMenu({ user, onSignOut }: { user: User | null; onSignOut(): void }) {
  const t = useTranslations();
  const { narrow, expanded } = useSidebar();
  const [version, setVersion] = useState<string | null>(null);
  const collapsed = !narrow && !expanded;

  useEffect(() => {
    let active = true;
    void getAppVersion().then((v) => active && setVersion(v));
    return () => {
      active = false;
    };
  }, []);

  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <button
          type="button"
          data-testid="user-menu"
          className={cn(
            "flex w-full cursor-pointer items-center gap-2 overflow-hidden rounded-md p-2 text-start outline-none hover:bg-sidebar-accent focus-visible:ring-2 data-[state=open]:bg-sidebar-accent",
            collapsed && "size-8 p-0",
          )}
        >
          <UserSummary user={user} />
          {!collapsed && <ChevronsUpDown className="ms-auto size-4" />}
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent side={narrow ? "bottom" : "right"} align="end" sideOffset={4} className="min-w-56 rounded-lg">
        <DropdownMenuLabel className="p-0 font-normal">
          <div className="flex items-center gap-2 px-1 py-1.5">
            <UserSummary user={user} />
          </div>
        </DropdownMenuLabel>
        <DropdownMenuSeparator />
        <LanguageSubMenu />
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={onSignOut} data-testid="sign-out">
          <LogOut />
          {t("account.signOut")}
        </DropdownMenuItem>
        {version && (
          <>
            <DropdownMenuSeparator />
            <div className="flex items-center justify-between gap-2 px-2 py-1 text-xs text-muted-foreground" data-testid="version-row">
              <span>v{version}</span>
              <button
                type="button"
                className="flex cursor-pointer items-center gap-1 rounded px-1.5 py-1 hover:bg-accent hover:text-accent-foreground"
                onClick={() => window.dispatchEvent(new Event(CHECK_UPDATES_EVENT))}
              >
                <RefreshCw className="size-3" />
                {t("desktop.updater.checkForUpdates")}
              </button>
            </div>
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
