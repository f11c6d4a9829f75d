// The Settings screen: its four loads, the six tabs (only the chosen one exists, so leaving a
// tab drops its unsaved state), and the screen without a settings row.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { BookOpen, Coins, Database, Languages, Tag, Wallet } from "lucide-react";
import { useTranslations } from "use-intl";
import type { Settings } from "@/backend/types";
import { Skeleton } from "@/components/skeleton";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/tabs";
import { PageHeader, PageTitle } from "@/workspace/PageHeader";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import { fetchAllCategories, fetchAllWallets, fetchCurrencies, fetchSettings } from "./api";
import { CurrenciesTab } from "./CurrenciesTab";
import { DataTab } from "./DataTab";
import { DictionaryTab } from "./DictionaryTab";
import { LanguageTab } from "./LanguageTab";
import { RowsTab } from "./RowsTab";

const TABS = [
  { value: "language", Icon: Languages },
  { value: "dictionary", Icon: BookOpen },
  { value: "currencies", Icon: Coins },
  { value: "categories", Icon: Tag },
  { value: "wallets", Icon: Wallet },
  { value: "data", Icon: Database },
] as const;

type TabName = (typeof TABS)[number]["value"];

export function SettingsScreen() {
  const t = useTranslations("account.settings");
  const settings = useQuery({ queryKey: queryKeys.settings, queryFn: fetchSettings, staleTime: freshTimes.settings });
  const categories = useQuery({ queryKey: queryKeys.categoriesAll, queryFn: fetchAllCategories, staleTime: freshTimes.categoriesAll });
  const wallets = useQuery({ queryKey: queryKeys.walletsAll, queryFn: fetchAllWallets, staleTime: freshTimes.walletsAll });
  const currencies = useQuery({ queryKey: queryKeys.currencies, queryFn: fetchCurrencies, staleTime: freshTimes.currencies });
  const [tab, setTab] = useState<TabName>("language");

  // A load that failed no longer holds the screen; one without any result yet does.
  if ([settings, categories, wallets, currencies].some((q) => q.isPending)) {
    return (
      <div className="flex flex-col gap-6" data-testid="settings-loading">
        <Skeleton className="h-9 w-48" />
        <Skeleton className="h-9 w-full max-w-xl" />
        <Skeleton className="h-64 w-full" />
      </div>
    );
  }

  // A failed load without an earlier result leaves no row; a failed refresh keeps the last one.
  const row: Settings | null = settings.data ?? null;
  return (
    <div className="flex flex-col" data-testid="settings-screen">
      <PageHeader>
        <PageTitle>{t("title")}</PageTitle>
      </PageHeader>
      {row === null ? (
        <p className="text-muted-foreground" data-testid="settings-no-row">
          {t("noSettings")}
        </p>
      ) : (
        <Tabs value={tab} onValueChange={(v) => setTab(v as TabName)} className="gap-4">
          <TabsList className="w-full sm:w-fit">
            {TABS.map(({ value, Icon }) => (
              <TabsTrigger key={value} value={value} aria-label={t(`tabs.${value}`)} className="px-3" data-testid={`settings-tab-${value}`}>
                <Icon aria-hidden />
                <span className="hidden sm:inline">{t(`tabs.${value}`)}</span>
              </TabsTrigger>
            ))}
          </TabsList>
          <TabsContent value="language">
            <LanguageTab settings={row} />
          </TabsContent>
          <TabsContent value="dictionary">
            <DictionaryTab settings={row} />
          </TabsContent>
          <TabsContent value="currencies">
            <CurrenciesTab settings={row} catalogue={currencies.data ?? NO_ROWS} />
          </TabsContent>
          <TabsContent value="categories">
            <RowsTab kind="categories" userId={row.user_id} rows={categories.data ?? NO_ROWS} />
          </TabsContent>
          <TabsContent value="wallets">
            <RowsTab kind="wallets" userId={row.user_id} rows={wallets.data ?? NO_ROWS} />
          </TabsContent>
          <TabsContent value="data">
            <DataTab userId={row.user_id} categories={categories.data ?? NO_ROWS} wallets={wallets.data ?? NO_ROWS} />
          </TabsContent>
        </Tabs>
      )}
    </div>
  );
}

const NO_ROWS: never[] = [];
