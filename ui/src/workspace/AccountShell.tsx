// The workspace shell around every account screen: the route guard, the query cache and the
// sidebar. The cache is made when the shell first draws with a session and dropped with it.
import { useEffect, useState } from "react";
import { Outlet, useNavigate } from "react-router";
import { QueryClientProvider } from "@tanstack/react-query";
import type { User } from "@supabase/auth-js";
import { Skeleton } from "@/components/skeleton";
import { TooltipProvider } from "@/components/tooltip";
import { signOut } from "@/auth/session";
import { useSession } from "@/auth/useSession";
import { useCurrentLocale } from "@/i18n/useLocale";
import { prefetchAccountScreens } from "@/router/screens";
import { markWorkspaceOpened, takeSettledEarlyReads } from "./earlyReads";
import { createQueryClient } from "./queryClient";
import { Sidebar, SidebarInset } from "./Sidebar";
import { SidebarProvider } from "./sidebarState";

export function ShellSkeleton() {
  return (
    <div className="flex min-h-svh" data-testid="shell-skeleton">
      <div className="hidden w-64 shrink-0 flex-col gap-3 border-e p-4 md:flex">
        <Skeleton className="h-8 w-full" />
        <Skeleton className="h-8 w-full" />
        <Skeleton className="h-8 w-full" />
      </div>
      <div className="mx-auto w-full max-w-5xl flex-1 p-6 md:p-8">
        <Skeleton className="mb-6 h-9 w-48" />
        <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
          <Skeleton className="h-32" />
          <Skeleton className="h-32" />
          <Skeleton className="h-32" />
        </div>
      </div>
    </div>
  );
}

function SignedInShell({ user }: { user: User }) {
  const [queryClient] = useState(() => {
    markWorkspaceOpened();
    const client = createQueryClient();
    for (const { key, value } of takeSettledEarlyReads(user.id)) client.setQueryData(key, value);
    return client;
  });
  // The other screens' code arrives while the user looks at this one.
  useEffect(() => prefetchAccountScreens(), []);
  const navigate = useNavigate();
  const locale = useCurrentLocale();

  useEffect(() => () => queryClient.clear(), [queryClient]);

  const onSignOut = () => {
    void signOut()
      .catch(() => undefined)
      .then(() => navigate(`/${locale}/`));
  };

  return (
    <QueryClientProvider client={queryClient}>
      <TooltipProvider>
        <SidebarProvider>
          <div className="flex min-h-svh w-full">
            <Sidebar user={user} onSignOut={onSignOut} />
            <SidebarInset>
              <Outlet />
            </SidebarInset>
          </div>
        </SidebarProvider>
      </TooltipProvider>
    </QueryClientProvider>
  );
}

export function AccountShell() {
  const { pending, session, user } = useSession();
  const navigate = useNavigate();
  const locale = useCurrentLocale();
  const [drawnOnce, setDrawnOnce] = useState(false);

  useEffect(() => {
    setDrawnOnce(true);
  }, []);
  useEffect(() => {
    if (!pending && !session) navigate(`/${locale}/sign-in`, { replace: true });
  }, [pending, session, navigate, locale]);

  if (!drawnOnce || pending) return <ShellSkeleton />;
  if (!session || !user) return null;
  return <SignedInShell key={user.id} user={user} />;
}
