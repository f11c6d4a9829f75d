// The Stats screen: wallet tabs, period picker and export in the toolbar; the summary, three
// counters, wallet budgets, charts and the recent expenses of the chosen period. Read-only.
import { useMemo, useState } from "react";
import { Banknote, CalendarDays, Download, ReceiptText, Tag, Wallet as WalletIcon } from "lucide-react";
import { useTranslations } from "use-intl";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { Skeleton } from "@/components/skeleton";
import { Tabs, TabsList, TabsTrigger } from "@/components/tabs";
import { ExportCsvDialog } from "@/expenses/ExportCsvDialog";
import { directionOf } from "@/i18n/locales";
import { formatCount, formatCurrency, formatFixedEnglishDate } from "@/i18n/format";
import { useCurrentLocale } from "@/i18n/useLocale";
import { todayLocal } from "@/lib/calendarDate";
import { cn } from "@/lib/utils";
import { resolveIcon } from "@/workspace/icons";
import { PageHeader, PageTitle } from "@/workspace/PageHeader";
import { useDashboardData } from "./api";
import {
  ALL_WALLETS,
  deriveStats,
  EMPTY_DASHBOARD,
  formatDelta,
  formatPercent,
  UNKNOWN_CATEGORY_COLOR,
  type DashboardExpense,
  type StatsView,
  type WalletBudget,
} from "./derive";
import { EmptyPanel, CategoryBreakdown, CategoryDonut, TopCategoryBars, TrendChart } from "./StatsCharts";
import { PeriodPicker } from "./PeriodPicker";
import { presetPeriod, type StatsPeriod } from "./period";

export function StatsScreen() {
  const t = useTranslations("account.dashboard");
  const te = useTranslations("account.expenses");
  const locale = useCurrentLocale();
  const dir = directionOf(locale);
  const query = useDashboardData();
  const [period, setPeriod] = useState<StatsPeriod>(() => presetPeriod("currentMonth"));
  const [walletFilter, setWalletFilter] = useState<string>(ALL_WALLETS);
  const [exportOpen, setExportOpen] = useState(false);

  // A failed load shows the figures of an empty data set, without an error text.
  const data = query.data ?? EMPTY_DASHBOARD;
  const today = todayLocal();
  const uncategorized = t("uncategorized");
  const view = useMemo(
    () => deriveStats({ data, period, walletFilter, today, uncategorized }),
    [data, period, walletFilter, today, uncategorized],
  );

  if (query.isPending) return <StatsSkeleton />;

  const money = (v: number) => formatCurrency(v, view.mainCurrency, locale, 0);
  const chart = { currency: view.mainCurrency, locale, rtl: dir === "rtl" };

  return (
    <div className="flex flex-col gap-6" data-testid="stats-screen">
      <PageHeader className="mb-0">
        <PageTitle>{t("title")}</PageTitle>
      </PageHeader>

      <div className="flex flex-wrap items-center gap-3" data-testid="stats-toolbar">
        {view.showWalletTabs && (
          <Tabs value={walletFilter} onValueChange={setWalletFilter}>
            <TabsList className="h-auto flex-wrap">
              <TabsTrigger value={ALL_WALLETS}>
                <WalletIcon aria-hidden />
                {t("allWallets")}
              </TabsTrigger>
              {view.wallets.map((w) => {
                const Icon = resolveIcon(w.icon);
                return (
                  <TabsTrigger key={w.id} value={w.id}>
                    <Icon style={{ color: w.color_hex }} aria-hidden />
                    {w.name}
                  </TabsTrigger>
                );
              })}
            </TabsList>
          </Tabs>
        )}
        <PeriodPicker period={period} onPeriod={setPeriod} dir={dir} />
        {view.filtered.length > 0 && (
          <Button variant="secondary" onClick={() => setExportOpen(true)} aria-label={te("exportCsv")} data-testid="export-button">
            <Download aria-hidden />
            <span className="hidden sm:inline">{te("exportCsv")}</span>
          </Button>
        )}
      </div>

      <SummaryCard view={view} period={period} money={money} />
      <Counters view={view} />
      <Budgets budgets={view.walletBudgets} money={money} />

      <div className="grid grid-cols-1 gap-4 xl:grid-cols-[1.35fr_0.9fr]">
        <TrendChart points={view.trendData} {...chart} />
        <CategoryDonut entries={view.categoryData} total={view.total} {...chart} />
      </div>
      <div className="grid grid-cols-1 gap-4 xl:grid-cols-[1fr_0.9fr]">
        <CategoryBreakdown entries={view.categoryData} {...chart} />
        <TopCategoryBars entries={view.categoryData} {...chart} />
      </div>

      <Recent view={view} locale={locale} />

      <ExportCsvDialog
        open={exportOpen}
        onOpenChange={setExportOpen}
        period={period}
        expenses={view.filtered}
        total={view.total}
        mainCurrency={view.mainCurrency}
        categoryMap={view.categoryMap}
        walletMap={view.walletMap}
        locale={locale}
      />
    </div>
  );
}

function SummaryCard({ view, period, money }: { view: StatsView; period: StatsPeriod; money: (v: number) => string }) {
  const t = useTranslations("account.dashboard");
  const count = view.filtered.length;
  const label = t("periodLabel", {
    from: formatFixedEnglishDate(period.first, false),
    to: formatFixedEnglishDate(period.last),
  });
  return (
    <Card data-testid="stats-summary">
      <CardContent className="grid grid-cols-1 gap-6 md:grid-cols-[1.35fr_1fr]">
        <div className="flex flex-col items-start gap-2">
          <span className="inline-flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs font-medium">
            <CalendarDays className="size-3.5" aria-hidden />
            <span dir="ltr" data-testid="period-label">
              {label}
            </span>
          </span>
          <p className="text-sm text-muted-foreground">{t("totalSpent")}</p>
          <p className="text-4xl font-bold tracking-tight" data-testid="stats-total">
            {money(view.total)}
          </p>
          <p className="text-sm text-muted-foreground" data-testid="stats-count-line">
            {count === 1 ? t("oneExpense") : t("expenseCount", { count: formatCount(count) })}
          </p>
        </div>
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          <div className="flex flex-col gap-1 rounded-lg border p-4">
            <p className="text-sm text-muted-foreground">{t("averagePerDay")}</p>
            <p className="text-2xl font-semibold" data-testid="stats-average">
              {money(view.averagePerDay)}
            </p>
          </div>
          <div className="flex flex-col gap-1 rounded-lg border p-4">
            <p className="text-sm text-muted-foreground">{t("vsPrevious")}</p>
            <p className="text-2xl font-semibold" data-testid="stats-delta">
              {view.delta === null ? t("noPrevious") : <span dir="ltr">{formatDelta(view.delta)}</span>}
            </p>
          </div>
        </div>
      </CardContent>
    </Card>
  );
}

function Counters({ view }: { view: StatsView }) {
  const t = useTranslations("account.dashboard");
  const cards = [
    { key: "expenses", label: t("expenseCountLabel"), value: formatCount(view.filtered.length), Icon: ReceiptText },
    { key: "top", label: t("topCategory"), value: view.topCategory?.name ?? t("none"), Icon: Tag },
    { key: "active", label: t("activeDays"), value: formatCount(view.activeDays), Icon: CalendarDays },
  ];
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
      {cards.map(({ key, label, value, Icon }) => (
        <Card key={key} data-testid={`counter-${key}`} className="py-4">
          <CardContent className="flex items-center gap-3 px-4">
            <div className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-muted">
              <Icon className="size-5" aria-hidden />
            </div>
            <div className="min-w-0">
              <p className="text-sm text-muted-foreground">{label}</p>
              <p className="truncate text-xl font-semibold" data-testid="counter-value">
                {value}
              </p>
            </div>
          </CardContent>
        </Card>
      ))}
    </div>
  );
}

function Budgets({ budgets, money }: { budgets: WalletBudget[]; money: (v: number) => string }) {
  const t = useTranslations("account.dashboard");
  if (budgets.length === 0) return null;
  return (
    <section className="flex flex-col gap-3" data-testid="stats-budgets">
      <h2 className="flex items-center gap-2 text-lg font-semibold">
        <WalletIcon className="size-5" aria-hidden />
        {t("budgets")}
      </h2>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
        {budgets.map((b) => {
          // A spend equal to the goal can come out a few ulps above 100 after conversion.
          const over = b.percentage > 100 + 1e-9;
          return (
            <Card key={b.wallet.id} className="py-4" data-testid="budget-card" data-over={over ? "true" : "false"}>
              <CardContent className="flex flex-col gap-3 px-4">
                <div className="flex items-start justify-between gap-3">
                  <div className="min-w-0">
                    <p className="truncate font-medium">{b.wallet.name}</p>
                    <p className="text-sm text-muted-foreground" data-testid="budget-line">
                      {money(b.spent)} / {money(b.goal)}
                    </p>
                  </div>
                  <span className={cn("font-bold tabular-nums", over && "text-destructive")} data-testid="budget-percent">
                    {formatPercent(b.percentage)}
                  </span>
                </div>
                <div className="h-2 w-full overflow-hidden rounded-full bg-muted">
                  <div
                    className={cn("h-full rounded-full", over ? "bg-destructive" : "bg-primary")}
                    style={{ width: `${Math.min(100, Math.max(0, b.percentage))}%` }}
                    data-testid="budget-bar"
                  />
                </div>
              </CardContent>
            </Card>
          );
        })}
      </div>
    </section>
  );
}

function Recent({ view, locale }: { view: StatsView; locale: string }) {
  const t = useTranslations("account.dashboard");
  const line = (e: DashboardExpense) => {
    const category = e.category_id === null ? undefined : view.categoryMap.get(e.category_id);
    const wallet = e.wallet_id === null ? undefined : view.walletMap.get(e.wallet_id);
    const parts = [formatFixedEnglishDate(e.date, false), category ? category.name : t("uncategorized")];
    if (wallet) parts.push(wallet.name);
    return { parts, color: category?.color_hex || UNKNOWN_CATEGORY_COLOR };
  };
  return (
    <Card data-testid="stats-recent">
      <CardContent className="flex flex-col gap-4">
        <h2 className="font-semibold">{t("recent")}</h2>
        {view.recent.length === 0 ? (
          <EmptyPanel>{t("emptyRecent")}</EmptyPanel>
        ) : (
          <ul className="divide-y">
            {view.recent.map((e) => {
              const { parts, color } = line(e);
              return (
                <li key={e.id} className="flex items-center gap-3 py-3" data-testid="recent-row">
                  <div className="flex size-9 shrink-0 items-center justify-center rounded-md" style={{ backgroundColor: color }}>
                    <Banknote className="size-4 text-white" aria-hidden />
                  </div>
                  <div className="min-w-0 flex-1">
                    <p className="truncate font-medium">{e.item}</p>
                    <p className="truncate text-xs text-muted-foreground" data-testid="recent-line">
                      {parts.join(" · ")}
                    </p>
                  </div>
                  <span className="font-mono text-sm" data-testid="recent-amount">
                    {formatCurrency(Number(e.amount), e.currency, locale, 2)}
                  </span>
                </li>
              );
            })}
          </ul>
        )}
      </CardContent>
    </Card>
  );
}

function StatsSkeleton() {
  return (
    <div className="flex flex-col gap-6" data-testid="stats-loading">
      <Skeleton className="h-8 w-40" />
      <Skeleton className="h-40 w-full" />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <Skeleton className="h-28" />
        <Skeleton className="h-28" />
        <Skeleton className="h-28" />
      </div>
      <Skeleton className="h-80 w-full" />
    </div>
  );
}

export default StatsScreen;
