// The Debts screen: the Active and Settled sections of the debt book, each row's status,
// settle/reopen, edit and delete buttons (a deletion can be undone for a few seconds), and the
// add and edit dialog.
import { useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Banknote, CalendarDays, CircleCheck, Pencil, Plus, Trash2 } from "lucide-react";
import { useTranslations } from "use-intl";
import { enabledCurrencies } from "@/backend/conversion";
import { currentUserId } from "@/backend/client";
import type { Debt } from "@/backend/types";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { Skeleton } from "@/components/skeleton";
import { showUndoToast } from "@/components/undo-toast";
import { formatCurrency, formatNumericDate } from "@/i18n/format";
import { useCurrentLocale } from "@/i18n/useLocale";
import { newUuid } from "@/lib/uuid";
import { PageHeader, PageTitle } from "@/workspace/PageHeader";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import { fetchDebts, fetchEnabledCurrencySettings, insertDebt, patchDebt, restoreDebt, updateDebt } from "./api";
import { DebtDialog } from "./DebtDialog";
import { debtBadge, debtFields, debtFormFrom, debtInsert, debtSections, emptyDebtForm, settlementPatch, type DebtFormValues } from "./debts";

export function DebtsScreen() {
  const t = useTranslations("account.debts");
  const queryClient = useQueryClient();
  const debts = useQuery({ queryKey: queryKeys.debts, queryFn: fetchDebts, staleTime: freshTimes.debts });
  const settings = useQuery({
    queryKey: queryKeys.enabledCurrencies,
    queryFn: fetchEnabledCurrencySettings,
    staleTime: freshTimes.enabledCurrencies,
  });
  // Missing row or column, still loading, or failed: the three defaults. An empty list stays empty.
  const currencies = enabledCurrencies(settings.data);

  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<Debt | null>(null);
  const [values, setValues] = useState<DebtFormValues>(() => emptyDebtForm("USD"));

  const refresh = () => queryClient.invalidateQueries({ queryKey: queryKeys.debts });

  const save = useMutation({
    retry: 0,
    mutationFn: async ({ values, editing }: { values: DebtFormValues; editing: Debt | null }) => {
      const userId = await currentUserId();
      if (editing) await updateDebt(editing.id, userId, debtFields(values));
      else await insertDebt(debtInsert(values, newUuid(), userId));
    },
    onSuccess: () => {
      void refresh();
      setOpen(false);
    },
  });
  // Settle, reopen and delete: failures show nothing and leave the list as it was.
  const patch = useMutation({
    retry: 0,
    mutationFn: ({ id, change }: { id: string; change: Parameters<typeof patchDebt>[1] }) => patchDebt(id, change),
    onSuccess: () => void refresh(),
  });
  // Delete writes `deleted_at` alone, so Undo brings the row back exactly as it was.
  const remove = useMutation({
    retry: 0,
    mutationFn: (d: Debt) => patchDebt(d.id, { deleted_at: new Date().toISOString() }),
    onSuccess: (_data, d) => {
      void refresh();
      showUndoToast({
        message: t("deleted"),
        detail: d.description,
        undoLabel: t("undo"),
        failedMessage: t("undoFailed"),
        undo: async () => {
          await restoreDebt(d.id);
          await refresh();
        },
      });
    },
  });

  const openAdd = () => {
    save.reset();
    setEditing(null);
    setValues(emptyDebtForm(currencies[0] ?? "USD"));
    setOpen(true);
  };
  const openEdit = (d: Debt) => {
    save.reset();
    setEditing(d);
    setValues(debtFormFrom(d));
    setOpen(true);
  };

  const list = debts.data ?? [];
  const { active, settled } = debtSections(list);
  const now = new Date();

  return (
    <div className="flex flex-col" data-testid="debts-screen">
      <PageHeader>
        <PageTitle>{t("title")}</PageTitle>
        <Button className="ms-auto" onClick={openAdd} aria-label={t("add")} data-testid="debt-add">
          <Plus aria-hidden />
          <span className="hidden sm:inline">{t("add")}</span>
        </Button>
      </PageHeader>

      {debts.isPending ? (
        <div className="flex flex-col gap-4" data-testid="debts-loading">
          <Skeleton className="h-20 w-full" />
          <Skeleton className="h-20 w-full" />
        </div>
      ) : list.length > 0 ? (
        <div className="flex flex-col gap-6">
          {active.length > 0 && (
            <DebtSection title={t("active")} testId="debts-active" debts={active} now={now} onEdit={openEdit} onPatch={(id, change) => patch.mutate({ id, change })} onDelete={(d) => remove.mutate(d)} />
          )}
          {settled.length > 0 && (
            <DebtSection title={t("settled")} testId="debts-settled" debts={settled} now={now} onEdit={openEdit} onPatch={(id, change) => patch.mutate({ id, change })} onDelete={(d) => remove.mutate(d)} />
          )}
        </div>
      ) : (
        <Card data-testid="debts-empty">
          <CardContent className="flex flex-col items-center gap-2 py-10 text-center">
            <Banknote className="size-10 text-muted-foreground" aria-hidden />
            <p className="font-medium">{t("empty")}</p>
            <p className="text-sm text-muted-foreground">{t("emptyDescription")}</p>
          </CardContent>
        </Card>
      )}

      <DebtDialog
        mode={editing ? "edit" : "add"}
        open={open}
        onOpenChange={setOpen}
        values={values}
        onChange={setValues}
        currencies={currencies}
        running={save.isPending}
        failed={save.isError}
        onSave={() => save.mutate({ values, editing })}
      />
    </div>
  );
}

type Change = Parameters<typeof patchDebt>[1];

function DebtSection(props: {
  title: string;
  testId: string;
  debts: readonly Debt[];
  now: Date;
  onEdit: (d: Debt) => void;
  onPatch: (id: string, change: Change) => void;
  onDelete: (d: Debt) => void;
}) {
  return (
    <Card data-testid={props.testId} className="gap-3">
      <CardHeader>
        <CardTitle>
          <h2>{props.title}</h2>
        </CardTitle>
      </CardHeader>
      <CardContent className="flex flex-col divide-y">
        {props.debts.map((d) => (
          <DebtRow key={d.id} debt={d} now={props.now} onEdit={() => props.onEdit(d)} onPatch={(change) => props.onPatch(d.id, change)} onDelete={() => props.onDelete(d)} />
        ))}
      </CardContent>
    </Card>
  );
}

function DebtRow({ debt, now, onEdit, onPatch, onDelete }: { debt: Debt; now: Date; onEdit: () => void; onPatch: (change: Change) => void; onDelete: () => void }) {
  const t = useTranslations("account.debts");
  const locale = useCurrentLocale();
  const badge = debtBadge(debt, now);
  return (
    <div className="flex flex-wrap items-center gap-3 py-3 sm:flex-nowrap" data-testid="debt-row" data-id={debt.id}>
      <Banknote className="size-5 shrink-0 text-muted-foreground" aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-2">
          <span className="truncate font-semibold" data-testid="debt-description">
            {debt.description}
          </span>
          {badge.kind === "settled" ? (
            <Badge variant="secondary" data-testid="debt-badge">
              {t("settled")}
            </Badge>
          ) : badge.kind === "overdue" ? (
            <Badge variant="destructive" data-testid="debt-badge">
              {t("overdue")}
            </Badge>
          ) : (
            <Badge variant="outline" data-testid="debt-badge">
              {t(`directions.${badge.key}`)}
            </Badge>
          )}
        </div>
        {(debt.person || debt.due_date) && (
          <div className="mt-1 flex flex-wrap items-center gap-x-3 gap-y-1 text-sm text-muted-foreground">
            {debt.person && <span data-testid="debt-person">{debt.person}</span>}
            {debt.due_date && (
              <span className="inline-flex items-center gap-1" data-testid="debt-due">
                <CalendarDays className="size-3.5" aria-hidden />
                {formatNumericDate(debt.due_date, locale)}
              </span>
            )}
          </div>
        )}
      </div>
      <span className="ms-auto text-lg font-bold tabular-nums" data-testid="debt-amount">
        {formatCurrency(Number(debt.amount), debt.currency, locale)}
      </span>
      <div className="flex items-center">
        <Button variant="ghost" size="icon" aria-label={t("toggleStatus")} title={t("toggleStatus")} onClick={() => onPatch(settlementPatch(debt, new Date()))}>
          <CircleCheck aria-hidden />
        </Button>
        <Button variant="ghost" size="icon" aria-label={t("edit")} title={t("edit")} onClick={onEdit}>
          <Pencil aria-hidden />
        </Button>
        <Button
          variant="ghost"
          size="icon"
          className="text-destructive hover:text-destructive"
          aria-label={t("delete")}
          title={t("delete")}
          onClick={onDelete}
        >
          <Trash2 aria-hidden />
        </Button>
      </div>
    </div>
  );
}
