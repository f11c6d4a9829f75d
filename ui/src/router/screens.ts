// Each screen's code, loaded when its route is first shown or fetched ahead when the program is
// idle. The route documents preload the chunks of their own route (scripts/emit-pages.mjs).
export const publicScreens = {
  layout: () => import("@/public/PublicLayout"),
  landing: () => import("@/public/LandingPage"),
  support: () => import("@/public/SupportPage"),
  legal: () => import("@/public/LegalPage"),
  deleteAccount: () => import("@/public/DeleteAccountPage"),
};

export const signInScreen = () => import("@/auth/SignInScreen");

export const accountScreens = {
  shell: () => import("@/workspace/AccountShell"),
  home: () => import("@/expenses/HomeScreen"),
  stats: () => import("@/stats/StatsScreen"),
  debts: () => import("@/debts/DebtsScreen"),
  recurring: () => import("@/recurring/RecurringScreen"),
  integrations: () => import("@/integrations/IntegrationsScreen"),
  settings: () => import("@/settings/SettingsScreen"),
};

/** Fetches every account screen's code once the browser has nothing else to do. */
export function prefetchAccountScreens(): () => void {
  const run = () => {
    for (const load of Object.values(accountScreens)) void load().catch(() => undefined);
  };
  if (typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback(run, { timeout: 4000 });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = window.setTimeout(run, 1500);
  return () => window.clearTimeout(timer);
}
