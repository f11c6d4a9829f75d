// Listens for pennix://auth/... links from the host (the start-up link and later ones) and
// turns them into a session, then moves to the Home screen of the current locale.
import { useEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import type { EmailOtpType } from "@supabase/auth-js";
import { getSupabase } from "@/backend/client";
import { hostBridge } from "@/host/bridge";
import { defaultLocale, localeFromPath } from "@/i18n/locales";
import { createAuthLinkHandler } from "./authLinkHandler";
import { takeQueuedLinks } from "./deepLink";
import { clearPendingSignIn, hasPendingSignIn } from "./pendingSignIn";

export const STARTUP_DEEPLINK_COMMAND = "get_startup_deeplink";
export const DEEP_LINK_EVENT = "deep-link://new-url";

function linkList(payload: unknown): string[] {
  if (Array.isArray(payload)) return payload.filter((x): x is string => typeof x === "string");
  if (typeof payload === "string") return [payload];
  return [];
}

async function signedIn(): Promise<boolean> {
  return !!(await getSupabase().auth.getSession()).data.session;
}

export function DesktopAuthListener() {
  const navigate = useNavigate();
  const location = useLocation();
  // The handler outlives re-renders and locale changes; it reads the current route when it navigates.
  const pathRef = useRef(location.pathname);
  pathRef.current = location.pathname;
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  const handlerRef = useRef<((link: string) => Promise<void>) | null>(null);
  if (!handlerRef.current) {
    const locale = () => localeFromPath(pathRef.current) ?? defaultLocale;
    handlerRef.current = createAuthLinkHandler({
      auth: {
        exchangeCodeForSession: (code) => getSupabase().auth.exchangeCodeForSession(code),
        verifyOtp: ({ token_hash, type }) => getSupabase().auth.verifyOtp({ token_hash, type: type as EmailOtpType }),
        setSession: (tokens) => getSupabase().auth.setSession(tokens),
      },
      // Only a sign-in asked for here, and never in place of the account already signed in.
      tokenLinksAllowed: async () => hasPendingSignIn() && !(await signedIn()),
      onSuccess: () => {
        clearPendingSignIn();
        navigateRef.current(`/${locale()}/account`);
      },
      onFailure: (cause) => {
        console.error("[desktop-auth] callback failed:", cause);
        // A signed-in user stays where they are: a stale or foreign link changes nothing for them.
        void signedIn()
          .catch(() => false)
          .then((yes) => {
            if (!yes) navigateRef.current(`/${locale()}/sign-in?error=auth_failed`);
          });
      },
    });
  }

  useEffect(() => {
    const host = hostBridge();
    const handle = handlerRef.current!;
    if (!host) return;
    let stopped = false;
    let unlisten: (() => void) | null = null;

    (async () => {
      try {
        const links = linkList(await host.invoke(STARTUP_DEEPLINK_COMMAND));
        for (const link of links) {
          if (stopped) break;
          await handle(link);
        }
      } catch {
        // Unreadable start-up links are ignored; later links still arrive by event.
      }
      try {
        const un = await host.listen(DEEP_LINK_EVENT, (payload) => {
          for (const link of linkList(payload)) void handle(link);
        });
        if (stopped) un();
        else {
          unlisten = un;
          // Links handed over while this page was loading waited in the host until now.
          for (const link of await takeQueuedLinks(host)) void handle(link);
        }
      } catch {
        // Without the event subscription only the start-up link could be handled.
      }
    })();

    return () => {
      stopped = true;
      unlisten?.();
    };
  }, []);

  return null;
}
