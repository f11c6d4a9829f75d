// The Currencies tab: the ordered list of enabled currencies (the first is the main one), and
// the catalogue to add from, searched and split into popular and other currencies.
import { useMemo, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { ArrowDown, ArrowUp, Coins, X } from "lucide-react";
import { useTranslations } from "use-intl";
import type { Currency, Settings } from "@/backend/types";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/card";
import { Input } from "@/components/input";
import { formatDateWithMonth } from "@/i18n/format";
import { useCurrentLocale } from "@/i18n/useLocale";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import { fetchExchangeRates } from "./api";
import { currencyGroups, ratesDay, selectedLines } from "./currencies";
import { addCode, moveItem, removeAll, storedList } from "./lists";
import { SaveFailed } from "./SaveFailed";
import { useSettingsSave } from "./useSettingsSave";

export function CurrenciesTab({ settings, catalogue }: { settings: Settings; catalogue: readonly Currency[] }) {
  const t = useTranslations("account.settings.currencies");
  const ts = useTranslations("account.settings");
  const [list, setList] = useState(() => storedList(settings.enabled_currencies));
  const [search, setSearch] = useState("");
  const { save, failed } = useSettingsSave(settings.user_id);
  const locale = useCurrentLocale();
  const rates = useQuery({ queryKey: queryKeys.exchangeRates, queryFn: fetchExchangeRates, staleTime: freshTimes.exchangeRates });

  const write = (next: string[] | null) => {
    if (!next) return;
    setList(next);
    save({ enabled_currencies: next }, (row) => setList(storedList(row?.enabled_currencies)));
  };

  const lines = useMemo(() => selectedLines(list, catalogue), [list, catalogue]);
  const groups = useMemo(() => currencyGroups(catalogue, list, search), [catalogue, list, search]);
  const last = list.length - 1;
  const day = useMemo(() => ratesDay(list, rates.data ?? []), [list, rates.data]);

  return (
    <Card data-testid="settings-currencies">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Coins className="size-5" aria-hidden />
          <h2>{t("title")}</h2>
        </CardTitle>
        <CardDescription>{t("description")}</CardDescription>
        {day && (
          <p className="text-xs text-muted-foreground" data-testid="currencies-rates-date" data-day={day}>
            {t("ratesFrom", { date: formatDateWithMonth(day, locale) })}
          </p>
        )}
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        {failed && <SaveFailed />}
        {list.length > 0 && (
          <section className="flex flex-col gap-2" data-testid="currencies-selected">
            <h3 className="text-xs font-medium tracking-wide text-muted-foreground uppercase" data-testid="currencies-selected-heading">
              {t("selected")} ({list.length})
            </h3>
            <ul className="flex flex-col gap-1">
              {lines.map(({ code, index, row, main }) => (
                <li key={`${index}:${code}`} className="flex items-center gap-2 rounded-md bg-muted/60 px-3 py-2" data-testid="currency-selected" data-code={code}>
                  <div className="flex min-w-0 flex-1 flex-wrap items-center gap-x-2">
                    <span className="font-bold">{code}</span>
                    <span className="min-w-0 truncate text-sm text-muted-foreground">
                      {row.symbol} — {row.display_name}
                    </span>
                    {main && (
                      <Badge variant="secondary" data-testid="currency-main">
                        {t("main")}
                      </Badge>
                    )}
                  </div>
                  <div className="flex shrink-0 items-center">
                    <Button variant="ghost" size="icon" className="size-8" aria-label={ts("moveUp")} title={ts("moveUp")} disabled={index === 0} onClick={() => write(moveItem(list, index, -1))}>
                      <ArrowUp aria-hidden />
                    </Button>
                    <Button variant="ghost" size="icon" className="size-8" aria-label={ts("moveDown")} title={ts("moveDown")} disabled={index === last} onClick={() => write(moveItem(list, index, 1))}>
                      <ArrowDown aria-hidden />
                    </Button>
                    <Button
                      variant="ghost"
                      size="icon"
                      className="size-8 text-destructive hover:text-destructive"
                      aria-label={t("remove")}
                      title={t("remove")}
                      onClick={() => write(removeAll(list, code))}
                    >
                      <X aria-hidden />
                    </Button>
                  </div>
                </li>
              ))}
            </ul>
          </section>
        )}
        <Input value={search} placeholder={t("searchPlaceholder")} aria-label={t("searchPlaceholder")} onChange={(e) => setSearch(e.target.value)} />
        <div className="flex max-h-60 flex-col gap-3 overflow-y-auto" data-testid="currencies-catalogue">
          {groups.popular.length > 0 && <CatalogueGroup title={t("popular")} testId="currencies-popular" rows={groups.popular} onAdd={(code) => write(addCode(list, code))} />}
          {groups.all.length > 0 && <CatalogueGroup title={t("all")} testId="currencies-all" rows={groups.all} onAdd={(code) => write(addCode(list, code))} />}
        </div>
      </CardContent>
    </Card>
  );
}

function CatalogueGroup({ title, testId, rows, onAdd }: { title: string; testId: string; rows: readonly Currency[]; onAdd: (code: string) => void }) {
  return (
    <section className="flex flex-col gap-1" data-testid={testId}>
      <h3 className="px-1 text-xs font-medium text-muted-foreground">{title}</h3>
      {rows.map((row) => (
        <button
          key={row.code}
          type="button"
          className="flex w-full cursor-pointer items-center gap-2 rounded-md px-3 py-2 text-start text-sm hover:bg-accent"
          data-testid="currency-option"
          data-code={row.code}
          onClick={() => onAdd(row.code)}
        >
          <span className="font-bold">{row.code}</span>
          <span className="min-w-0 truncate text-muted-foreground">
            {row.symbol} — {row.display_name}
          </span>
        </button>
      ))}
    </section>
  );
}
