// Confirmation before an expense is soft-deleted.
import { useTranslations } from "use-intl";
import type { HomeExpense } from "@/backend/types";
import { Button } from "@/components/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/dialog";
import { formatFixedDate, formatPlainAmount } from "@/i18n/format";
import { useReturnFocus } from "./returnFocus";

export function DeleteExpenseDialog(props: {
  expense: HomeExpense | null;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  running: boolean;
  failed: boolean;
  onConfirm: () => void;
}) {
  const t = useTranslations("account.expenses");
  const e = props.expense;
  const returnFocus = useReturnFocus();
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent data-testid="expense-delete-dialog" {...returnFocus}>
        <DialogHeader>
          <DialogTitle>{t("deleteTitle")}</DialogTitle>
          <DialogDescription>{t("deleteDescription")}</DialogDescription>
        </DialogHeader>
        {e && (
          <div className="grid gap-1 text-sm">
            <p className="font-semibold">{e.item}</p>
            <p className="text-muted-foreground">
              {formatPlainAmount(e.amount, e.currency)} — {formatFixedDate(e.date)}
            </p>
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={() => props.onOpenChange(false)}>
            {t("cancel")}
          </Button>
          <Button variant="destructive" disabled={props.running} onClick={props.onConfirm}>
            {props.running ? t("deleting") : t("deleteConfirm")}
          </Button>
        </DialogFooter>
        {props.failed && (
          <p className="text-sm text-destructive" role="alert">
            {t("deleteError")}
          </p>
        )}
      </DialogContent>
    </Dialog>
  );
}
