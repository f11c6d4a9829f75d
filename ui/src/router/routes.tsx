// Every route of the interface. Only this module puts the screens together.
import type { ComponentType, ReactNode } from "react";
import { useParams, type RouteObject } from "react-router";
import { startHomeReads } from "@/expenses/homeReads";
import { isLocale } from "@/i18n/locales";
import { markTimeline } from "@/lib/timeline";
import { NotFoundPage } from "@/public/NotFoundPage";
import { PageFrame } from "@/workspace/PageFrame";
import { accountScreens, publicScreens, signInScreen } from "./screens";

/** Account routes below `/{locale}/account`, also used to emit one page per route. */
export const accountRoutes = ["dashboard", "debts", "recurring", "integrations", "settings"] as const;
export const publicRoutes = ["support", "privacy", "terms", "delete-account"] as const;

function LocaleGate({ children }: { children: ReactNode }) {
  const { locale } = useParams();
  return isLocale(locale) ? children : <NotFoundPage />;
}

/** A route whose component comes with its own chunk. */
function screen<M>(load: () => Promise<M>, pick: (m: M) => ComponentType, gate = false): Pick<RouteObject, "lazy"> {
  return {
    lazy: async () => {
      const Screen = pick(await load());
      markTimeline("screen-loaded");
      return { Component: gate ? () => <LocaleGate><Screen /></LocaleGate> : Screen };
    },
  };
}

/** Home's reads leave with its code, not after the shell and the screen have drawn. */
function loadHome() {
  startHomeReads();
  return accountScreens.home();
}

export const routes: RouteObject[] = [
  {
    element: <PageFrame />,
    children: [
      {
        path: ":locale",
        ...screen(publicScreens.layout, (m) => m.PublicLayout, true),
        children: [
          { index: true, ...screen(publicScreens.landing, (m) => m.LandingPage) },
          { path: "support", ...screen(publicScreens.support, (m) => m.SupportPage) },
          { path: "privacy", ...screen(publicScreens.legal, (m) => m.PrivacyPage) },
          { path: "terms", ...screen(publicScreens.legal, (m) => m.TermsPage) },
          { path: "delete-account", ...screen(publicScreens.deleteAccount, (m) => m.DeleteAccountPage) },
        ],
      },
      { path: ":locale/sign-in", ...screen(signInScreen, (m) => m.SignInScreen, true) },
      {
        path: ":locale/account",
        ...screen(accountScreens.shell, (m) => m.AccountShell, true),
        children: [
          { index: true, ...screen(loadHome, (m) => m.HomeScreen) },
          { path: "dashboard", ...screen(accountScreens.stats, (m) => m.StatsScreen) },
          { path: "debts", ...screen(accountScreens.debts, (m) => m.DebtsScreen) },
          { path: "recurring", ...screen(accountScreens.recurring, (m) => m.RecurringScreen) },
          { path: "integrations", ...screen(accountScreens.integrations, (m) => m.IntegrationsScreen) },
          { path: "settings/*", ...screen(accountScreens.settings, (m) => m.SettingsScreen) },
          { path: "*", element: <NotFoundPage /> },
        ],
      },
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];
