// Every route of the interface. Only this module puts the screens together.
import type { ReactNode } from "react";
import { useParams, type RouteObject } from "react-router";
import { SignInScreen } from "@/auth/SignInScreen";
import { DebtsScreen } from "@/debts/DebtsScreen";
import { HomeScreen } from "@/expenses/HomeScreen";
import { isLocale } from "@/i18n/locales";
import { NotFoundPage } from "@/public/NotFoundPage";
import { DeleteAccountPage, LandingPage, PrivacyPage, SupportPage, TermsPage } from "@/public/pages";
import { PublicLayout } from "@/public/PublicLayout";
import { IntegrationsScreen } from "@/integrations/IntegrationsScreen";
import { RecurringScreen } from "@/recurring/RecurringScreen";
import { SettingsScreen } from "@/settings/SettingsScreen";
import { AccountShell } from "@/workspace/AccountShell";
import { PageFrame } from "@/workspace/PageFrame";
import { StatsScreen } from "@/stats/StatsScreen";

/** Account routes below `/{locale}/account`, also used to emit one page per route. */
export const accountRoutes = ["dashboard", "debts", "recurring", "integrations", "settings"] as const;
export const publicRoutes = ["support", "privacy", "terms", "delete-account"] as const;

function LocaleGate({ children }: { children: ReactNode }) {
  const { locale } = useParams();
  return isLocale(locale) ? children : <NotFoundPage />;
}

export const routes: RouteObject[] = [
  {
    element: <PageFrame />,
    children: [
      {
        path: ":locale",
        element: <LocaleGate><PublicLayout /></LocaleGate>,
        children: [
          { index: true, element: <LandingPage /> },
          { path: "support", element: <SupportPage /> },
          { path: "privacy", element: <PrivacyPage /> },
          { path: "terms", element: <TermsPage /> },
          { path: "delete-account", element: <DeleteAccountPage /> },
        ],
      },
      { path: ":locale/sign-in", element: <LocaleGate><SignInScreen /></LocaleGate> },
      {
        path: ":locale/account",
        element: <LocaleGate><AccountShell /></LocaleGate>,
        children: [
          { index: true, element: <HomeScreen /> },
          { path: "dashboard", element: <StatsScreen /> },
          { path: "debts", element: <DebtsScreen /> },
          { path: "recurring", element: <RecurringScreen /> },
          { path: "integrations", element: <IntegrationsScreen /> },
          { path: "settings/*", element: <SettingsScreen /> },
          { path: "*", element: <NotFoundPage /> },
        ],
      },
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];
