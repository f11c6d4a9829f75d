// The sidebar's navigation entries and when each is marked active.
import { ChartColumn, HandCoins, House, Repeat, Settings, Webhook, type LucideIcon } from "lucide-react";
import { pathWithoutLocale } from "@/i18n/locales";

export interface NavEntry {
  labelKey: "expenses" | "dashboard" | "debts" | "recurring" | "integrations" | "settings";
  path: string;
  icon: LucideIcon;
  match: "exact" | "prefix";
}

export const navEntries: readonly NavEntry[] = [
  { labelKey: "expenses", path: "/account", icon: House, match: "exact" },
  { labelKey: "dashboard", path: "/account/dashboard", icon: ChartColumn, match: "exact" },
  { labelKey: "debts", path: "/account/debts", icon: HandCoins, match: "exact" },
  { labelKey: "recurring", path: "/account/recurring", icon: Repeat, match: "exact" },
  { labelKey: "integrations", path: "/account/integrations", icon: Webhook, match: "exact" },
  { labelKey: "settings", path: "/account/settings", icon: Settings, match: "prefix" },
];

/** Whether `entry` is active for a route pathname (with its locale prefix). */
export function isNavEntryActive(entry: NavEntry, pathname: string): boolean {
  const current = pathWithoutLocale(pathname);
  return entry.match === "exact" ? current === entry.path : current.startsWith(entry.path);
}
