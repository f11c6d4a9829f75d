// Goal cards and summary cards of the Home screen.
import { Hash, Tag, Wallet as WalletIcon } from "lucide-react";
import { useTranslations } from "use-intl";
import { Card, CardContent } from "@/components/card";
import { formatCount, formatCurrency } from "@/i18n/format";
import { cn } from "@/lib/utils";
import type { GoalCard } from "./derive";

export function GoalCards(props: { goals: GoalCard[]; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  if (props.goals.length === 0) return null;
  const money = (v: number) => formatCurrency(v, props.currency, props.locale, 2);
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3" data-testid="goal-cards">
      {props.goals.map((g) => (
        <Card key={g.wallet.id} data-testid="goal-card" data-over={g.over ? "true" : "false"}>
          <CardContent className="grid gap-3">
            <div className="flex items-start justify-between gap-2">
              <div>
                <p className="font-medium">{g.wallet.name}</p>
                <p className="text-sm text-muted-foreground">{t("monthlyGoal")}</p>
              </div>
              <span
                className={cn("text-lg font-semibold tabular-nums", g.over ? "text-destructive" : "text-primary")}
                data-testid="goal-percent"
              >
                {formatCount(Math.round(g.percent))}%
              </span>
            </div>
            <div className="h-2 w-full overflow-hidden rounded-full bg-muted">
              <div
                className={cn("h-full rounded-full", g.over ? "bg-destructive" : "bg-primary")}
                style={{ width: `${g.fill}%` }}
                data-testid="goal-bar"
              />
            </div>
            <p className="text-sm text-muted-foreground" data-testid="goal-line">
              {money(g.spent)} {t("ofGoal", { goal: money(g.goal) })}
            </p>
          </CardContent>
        </Card>
      ))}
    </div>
  );
}

export function SummaryCards(props: {
  total: number;
  count: number;
  topCategory: string | null;
  currency: string;
  locale: string;
}) {
  const t = useTranslations("account.expenses");
  const cards = [
    { key: "total", label: t("totalSpent"), value: formatCurrency(props.total, props.currency, props.locale, 2), Icon: WalletIcon },
    { key: "count", label: t("expenseCount"), value: formatCount(props.count), Icon: Hash },
    { key: "top", label: t("topCategory"), value: props.topCategory ?? t("uncategorized"), Icon: Tag },
  ];
  return (
    <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
      {cards.map(({ key, label, value, Icon }) => (
        <Card key={key} data-testid={`summary-${key}`}>
          <CardContent className="flex items-center justify-between gap-3">
            <div className="min-w-0">
              <p className="text-sm text-muted-foreground">{label}</p>
              <p className="truncate text-2xl font-bold tabular-nums" data-testid="summary-value">
                {value}
              </p>
            </div>
            <Icon className="size-5 shrink-0 text-muted-foreground" aria-hidden />
          </CardContent>
        </Card>
      ))}
    </div>
  );
}
