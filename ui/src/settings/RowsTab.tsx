// The Categories and Wallets tabs: every row, enabled or not, in `sort_order`; protected rows
// with a lock instead of move buttons and without delete; the add and edit dialog; a deletion
// asked for first, saying what becomes of the row's expenses.
import { useMemo, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { ArrowDown, ArrowUp, Lock, Pencil, Plus, Tag, Trash2, Wallet as WalletIcon } from "lucide-react";
import { toast } from "sonner";
import { useTranslations } from "use-intl";
import type { Category, Wallet } from "@/backend/types";
import { Button } from "@/components/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/card";
import { ConfirmDialog } from "@/components/confirm-dialog";
import { formatCount } from "@/i18n/format";
import { cn } from "@/lib/utils";
import { newUuid } from "@/lib/uuid";
import { resolveIcon } from "@/workspace/icons";
import { invalidate } from "@/workspace/queryClient";
import { queryKeys } from "@/workspace/queryKeys";
import { countExpensesOf, deleteRow, insertRow, moveRows, updateRow } from "./api";
import { RowDialog, type RowForm } from "./RowDialog";
import {
  categoryFields,
  categoryFormFrom,
  categoryInsert,
  displayOrder,
  emptyCategoryForm,
  emptyWalletForm,
  goalText,
  moveWrites,
  tileBackground,
  type MoveWrite,
  walletFields,
  walletFormFrom,
  walletInsert,
  type CategoryForm,
  type WalletForm,
} from "./rows";

type Row = Category | Wallet;

export function RowsTab({ kind, userId, rows }: { kind: "categories" | "wallets"; userId: string; rows: readonly Row[] }) {
  const t = useTranslations(`account.settings.${kind}`);
  const ts = useTranslations("account.settings");
  const queryClient = useQueryClient();
  const key = kind === "categories" ? queryKeys.categories : queryKeys.wallets;
  // Stats shows the enabled categories and wallets by name: it reads them again too.
  const refresh = () => Promise.all([invalidate(queryClient, key), invalidate(queryClient, queryKeys.dashboardData)]);
  const ordered = useMemo(() => displayOrder(rows), [rows]);

  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<Row | null>(null);
  const [form, setForm] = useState<RowForm>(() => (kind === "categories" ? emptyCategoryForm(rows.map((r) => r.color_hex)) : emptyWalletForm()));

  const save = useMutation({
    retry: 0,
    mutationFn: async ({ form, editing }: { form: RowForm; editing: Row | null }) => {
      if (kind === "categories") {
        const f = form as CategoryForm;
        if (editing) await updateRow(kind, editing.id, userId, categoryFields(f));
        else await insertRow(kind, categoryInsert(f, newUuid(), userId, rows));
      } else {
        const f = form as WalletForm;
        if (editing) await updateRow(kind, editing.id, userId, walletFields(f));
        else await insertRow(kind, walletInsert(f, newUuid(), userId, rows));
      }
    },
    onSuccess: () => {
      void refresh();
      setOpen(false);
    },
  });
  // A deletion is asked for first; a failed one keeps the question open with its error line.
  const [pendingDelete, setPendingDelete] = useState<Row | null>(null);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const remove = useMutation({
    retry: 0,
    mutationFn: (id: string) => deleteRow(kind, id, userId),
    onSuccess: () => {
      void refresh();
      setDeleteOpen(false);
    },
  });
  // How many expenses name the row: their rows stay and lose the link. Its key sits under the
  // expenses, so any expense write counts again.
  const usage = useQuery({
    queryKey: [...queryKeys.expenses, "count", kind, pendingDelete?.id ?? ""],
    queryFn: () => countExpensesOf(kind, pendingDelete!.id),
    enabled: deleteOpen && pendingDelete !== null,
    staleTime: 0,
    retry: 0,
  });
  const askDelete = (row: Row) => {
    remove.reset();
    setPendingDelete(row);
    setDeleteOpen(true);
  };

  // A move writes places only. When another window deleted or moved one of its rows the move is
  // refused with a short notice; a failed move shows nothing. Either way the list is read again,
  // so it shows what is really stored.
  const move = useMutation({
    retry: 0,
    mutationFn: (writes: readonly MoveWrite[]) => moveRows(kind, userId, writes),
    onSuccess: (moved) => {
      if (!moved) toast(ts("moveRefused"), { id: `move-refused-${kind}` });
    },
    onSettled: () => void refresh(),
  });

  const openAdd = () => {
    save.reset();
    setEditing(null);
    setForm(kind === "categories" ? emptyCategoryForm(rows.map((r) => r.color_hex)) : emptyWalletForm());
    setOpen(true);
  };
  const openEdit = (row: Row) => {
    save.reset();
    setEditing(row);
    setForm(kind === "categories" ? categoryFormFrom(row as Category) : walletFormFrom(row as Wallet));
    setOpen(true);
  };
  const onMove = (index: number, direction: -1 | 1) => {
    const writes = moveWrites(ordered, index, direction);
    if (writes) move.mutate(writes);
  };

  const TitleIcon = kind === "categories" ? Tag : WalletIcon;
  const last = ordered.length - 1;

  return (
    <Card data-testid={`settings-${kind}`}>
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <TitleIcon className="size-5" aria-hidden />
          <h2>{t("title")}</h2>
        </CardTitle>
        <CardDescription>{t("description")}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        {ordered.length === 0 ? (
          <p className="text-sm text-muted-foreground" data-testid="rows-empty">
            {t("empty")}
          </p>
        ) : (
          <ul className="flex flex-col gap-1" data-testid="rows-list">
            {ordered.map((row, i) => {
              const Glyph = resolveIcon(row.icon);
              const isCategory = kind === "categories";
              const goal = !isCategory ? (row as Wallet).monthly_goal : null;
              return (
                <li
                  key={row.id}
                  className={cn("flex items-center gap-3 rounded-md px-2 py-2 hover:bg-muted/50", !row.is_enabled && "opacity-50")}
                  data-testid="settings-row"
                  data-id={row.id}
                  data-enabled={row.is_enabled ? "true" : "false"}
                >
                  <span
                    className={cn("flex size-9 shrink-0 items-center justify-center rounded-md", !isCategory && "bg-muted text-muted-foreground")}
                    style={isCategory ? { backgroundColor: tileBackground((row as Category).color_hex) } : undefined}
                    data-testid="row-tile"
                  >
                    <Glyph className="size-4" style={isCategory ? { color: (row as Category).color_hex } : undefined} aria-hidden data-icon={row.icon} />
                  </span>
                  <div className="flex min-w-0 flex-1 flex-col items-start sm:flex-row sm:items-baseline sm:gap-2">
                    <span className="max-w-full truncate font-medium" dir="auto" data-testid="row-name" title={row.name}>
                      {row.name}
                    </span>
                    {goal !== null && goal !== undefined && (
                      <span className="shrink-0 text-sm text-muted-foreground" data-testid="row-goal">
                        {t("goalLabel")}: {goalText(goal)}
                      </span>
                    )}
                  </div>
                  <div className="flex shrink-0 items-center">
                    {row.is_protected ? (
                      <span className="flex h-8 w-16 items-center justify-center text-muted-foreground" aria-label={ts("protected")} title={ts("protected")} data-testid="row-lock">
                        <Lock className="size-4" aria-hidden />
                      </span>
                    ) : (
                      <>
                        <Button variant="ghost" size="icon" className="size-8" aria-label={ts("moveUp")} title={ts("moveUp")} disabled={i === 0} onClick={() => onMove(i, -1)}>
                          <ArrowUp aria-hidden />
                        </Button>
                        <Button variant="ghost" size="icon" className="size-8" aria-label={ts("moveDown")} title={ts("moveDown")} disabled={i === last} onClick={() => onMove(i, 1)}>
                          <ArrowDown aria-hidden />
                        </Button>
                      </>
                    )}
                    <Button variant="ghost" size="icon" className="size-8" aria-label={ts("edit")} title={ts("edit")} onClick={() => openEdit(row)}>
                      <Pencil aria-hidden />
                    </Button>
                    {!row.is_protected && (
                      <Button
                        variant="ghost"
                        size="icon"
                        className="size-8 text-destructive hover:text-destructive"
                        aria-label={ts("delete")}
                        title={ts("delete")}
                        onClick={() => askDelete(row)}
                      >
                        <Trash2 aria-hidden />
                      </Button>
                    )}
                  </div>
                </li>
              );
            })}
          </ul>
        )}
        <div>
          <Button variant="outline" size="sm" onClick={openAdd}>
            <Plus aria-hidden />
            {t("add")}
          </Button>
        </div>
      </CardContent>
      <RowDialog
        kind={kind}
        mode={editing ? "edit" : "add"}
        open={open}
        onOpenChange={setOpen}
        form={form}
        onChange={setForm}
        saving={save.isPending}
        failed={save.isError}
        onSave={() => save.mutate({ form, editing })}
      />
      <ConfirmDialog
        open={deleteOpen}
        onOpenChange={setDeleteOpen}
        title={ts("deleteTitle", { name: pendingDelete?.name ?? "" })}
        cancelLabel={ts("deleteCancel")}
        confirmLabel={ts("deleteConfirm")}
        runningLabel={ts("deleting")}
        running={remove.isPending}
        error={remove.isError ? ts("deleteFailed") : null}
        onConfirm={() => pendingDelete && remove.mutate(pendingDelete.id)}
        testId="row-delete-dialog"
      >
        <p data-testid="row-delete-warning">{t("deleteWarning")}</p>
        {usage.data !== undefined && <p data-testid="row-delete-count">{ts("deleteCount", { count: formatCount(usage.data) })}</p>}
      </ConfirmDialog>
    </Card>
  );
}
