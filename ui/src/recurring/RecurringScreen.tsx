// The Recurring expenses screen: one card per stored payment in the loaded order (active ones
// first), pause/activate, edit and delete on each (a deletion can be undone for a few seconds),
// and the add and edit dialog.
import { useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { CalendarDays, Pencil, Plus, Repeat, Trash2 } from "lucide-react";
import { useTranslations } from "use-intl";
import { enabledCurrencies } from "@/backend/conversion";
import { currentUserId } from "@/backend/client";
import type { RecurringExpense } from "@/backend/types";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { Separator } from "@/components/separator";
import { Skeleton } from "@/components/skeleton";
import { showUndoToast } from "@/components/undo-toast";
import { formatCurrency, formatNumericDate } from "@/i18n/format";
import { useCurrentLocale } from "@/i18n/useLocale";
import { cn } from "@/lib/utils";
import { newUuid } from "@/lib/uuid";
import { PageHeader, PageTitle } from "@/workspace/PageHeader";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import { fetchRecurringPage, insertRecurring, patchRecurring, restoreRecurring, updateRecurring } from "./api";
import { RecurringDialog } from "./RecurringDialog";
import {
  emptyRecurringForm,
  isFrequency,
  nameOf,
  recurringFields,
  recurringFormFrom,
  recurringInsert,
  type RecurringFormValues,
  type RecurringPage,
} from "./recurring";

export function RecurringScreen() {
  const t = useTranslations("account.recurring");
  const queryClient = useQueryClient();
  const page = useQuery({ queryKey: queryKeys.recurringPage, queryFn: fetchRecurringPage, staleTime: freshTimes.recurringPage });
  const data = page.data;
  const currencies = enabledCurrencies(data?.settings);
  const canAdd = (data?.categories.length ?? 0) > 0 && (data?.wallets.length ?? 0) > 0;

  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<RecurringExpense | null>(null);
  const [values, setValues] = useState<RecurringFormValues>(() => emptyRecurringForm(undefined));

  const refresh = () => queryClient.invalidateQueries({ queryKey: queryKeys.recurringPage });

  const save = useMutation({
    retry: 0,
    mutationFn: async ({ values, editing }: { values: RecurringFormValues; editing: RecurringExpense | null }) => {
      const userId = await currentUserId();
      if (editing) await updateRecurring(editing.id, userId, recurringFields(values));
      else await insertRecurring(recurringInsert(values, newUuid(), userId));
    },
    onSuccess: () => {
      void refresh();
      setOpen(false);
    },
  });
  // Pause, activate and delete: failures show nothing and leave the list as it was.
  const patch = useMutation({
    retry: 0,
    mutationFn: ({ id, change }: { id: string; change: Parameters<typeof patchRecurring>[1] }) => patchRecurring(id, change),
    onSuccess: () => void refresh(),
  });
  // Delete writes `deleted_at` alone, so Undo brings the row back exactly as it was.
  const remove = useMutation({
    retry: 0,
    mutationFn: (r: RecurringExpense) => patchRecurring(r.id, { deleted_at: new Date().toISOString() }),
    onSuccess: (_data, r) => {
      void refresh();
      showUndoToast({
        message: t("deleted"),
        detail: r.item,
        undoLabel: t("undo"),
        failedMessage: t("undoFailed"),
        undo: async () => {
          await restoreRecurring(r.id);
          await refresh();
        },
      });
    },
  });

  const openAdd = () => {
    save.reset();
    setEditing(null);
    setValues(emptyRecurringForm(data, new Date()));
    setOpen(true);
  };
  const openEdit = (r: RecurringExpense) => {
    save.reset();
    setEditing(r);
    setValues(recurringFormFrom(r));
    setOpen(true);
  };

  const rows = data?.recurring ?? [];

  return (
    <div className="flex flex-col" data-testid="recurring-screen">
      <PageHeader>
        <PageTitle>{t("title")}</PageTitle>
        <Button className="ms-auto" onClick={openAdd} disabled={!canAdd} aria-label={t("add")} data-testid="recurring-add">
          <Plus aria-hidden />
          <span className="hidden sm:inline">{t("add")}</span>
        </Button>
      </PageHeader>

      {page.isPending ? (
        <div className="grid gap-4 lg:grid-cols-2" data-testid="recurring-loading">
          <Skeleton className="h-36 w-full" />
          <Skeleton className="h-36 w-full" />
        </div>
      ) : rows.length > 0 ? (
        <div className="grid gap-4 lg:grid-cols-2" data-testid="recurring-list">
          {rows.map((r) => (
            <RecurringCard
              key={r.id}
              row={r}
              page={data!}
              onEdit={() => openEdit(r)}
              onPatch={(change) => patch.mutate({ id: r.id, change })}
              onDelete={() => remove.mutate(r)}
            />
          ))}
        </div>
      ) : (
        <Card data-testid="recurring-empty">
          <CardContent className="flex flex-col items-center gap-2 py-10 text-center">
            <Repeat className="size-10 text-muted-foreground" aria-hidden />
            <p className="font-medium">{t("empty")}</p>
            <p className="text-sm text-muted-foreground">{t("emptyDescription")}</p>
          </CardContent>
        </Card>
      )}

      <RecurringDialog
        mode={editing ? "edit" : "add"}
        open={open}
        onOpenChange={setOpen}
        values={values}
        onChange={setValues}
        currencies={currencies}
        categories={data?.categories ?? []}
        wallets={data?.wallets ?? []}
        running={save.isPending}
        failed={save.isError}
        onSave={() => save.mutate({ values, editing })}
      />
    </div>
  );
}

function RecurringCard({
  row,
  page,
  onEdit,
  onPatch,
  onDelete,
}: {
  row: RecurringExpense;
  page: RecurringPage;
  onEdit: () => void;
  onPatch: (change: Parameters<typeof patchRecurring>[1]) => void;
  onDelete: () => void;
}) {
  const t = useTranslations("account.recurring");
  const locale = useCurrentLocale();
  const active = row.is_active !== false;
  return (
    <Card className={cn("gap-4 py-5", !active && "opacity-60")} data-testid="recurring-card" data-id={row.id}>
      <CardContent className="flex items-start gap-3 px-5">
        <Repeat className="mt-0.5 size-5 shrink-0 text-muted-foreground" aria-hidden />
        <div className="min-w-0 flex-1">
          <div className="flex min-w-0 items-center gap-2">
            <span className="truncate font-semibold" data-testid="recurring-item">
              {row.item}
            </span>
            <Badge variant={active ? "default" : "secondary"} data-testid="recurring-status">
              {active ? t("active") : t("inactive")}
            </Badge>
          </div>
          <p className="mt-1 truncate text-sm text-muted-foreground" data-testid="recurring-names">
            {nameOf(page.categories, row.category_id)} · {nameOf(page.wallets, row.wallet_id)}
          </p>
        </div>
        <span className="shrink-0 font-bold tabular-nums" data-testid="recurring-amount">
          {formatCurrency(Number(row.amount), row.currency, locale)}
        </span>
      </CardContent>
      <Separator />
      <CardContent className="flex flex-wrap items-center gap-2 px-5">
        <Badge variant="outline" data-testid="recurring-frequency">
          {isFrequency(row.frequency) ? t(`frequencies.${row.frequency}`) : String(row.frequency)}
        </Badge>
        <span className="inline-flex items-center gap-1 text-sm text-muted-foreground" data-testid="recurring-next">
          <CalendarDays className="size-3.5" aria-hidden />
          {t("next", { date: formatNumericDate(row.next_due_date, locale) })}
        </span>
        <div className="ms-auto flex items-center gap-1">
          <Button variant="outline" size="sm" onClick={() => onPatch({ is_active: !active })}>
            {active ? t("deactivate") : t("activate")}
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
      </CardContent>
    </Card>
  );
}
