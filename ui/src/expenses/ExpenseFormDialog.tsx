// The add and edit expense dialogs: the same fields, different title, button and error texts.
import { useTranslations } from "use-intl";
import type { Category, Wallet } from "@/backend/types";
import { Button } from "@/components/button";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "@/components/dialog";
import { Input } from "@/components/input";
import { Label } from "@/components/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/select";
import { resolveIcon } from "@/workspace/icons";
import { LimitHint } from "@/components/limit-hint";
import { todayLocal } from "@/lib/calendarDate";
import { dateWarning, MAX_AMOUNT, MAX_LENGTH } from "@/lib/limits";
import { canSave, expenseProblems, type ExpenseFormValues } from "./expenseForm";

// The pickers cannot carry an empty value; "None" is stored as an empty id in the form.
const NONE = "__none__";

export interface ExpenseFormDialogProps {
  mode: "add" | "edit";
  open: boolean;
  onOpenChange: (open: boolean) => void;
  values: ExpenseFormValues;
  onChange: (values: ExpenseFormValues) => void;
  currencies: readonly string[];
  categories: readonly Category[];
  wallets: readonly Wallet[];
  running: boolean;
  failed: boolean;
  onSave: () => void;
}

export function ExpenseFormDialog(props: ExpenseFormDialogProps) {
  const t = useTranslations("account.addExpense");
  const { values, onChange, mode, running } = props;
  const set = <K extends keyof ExpenseFormValues>(key: K, value: ExpenseFormValues[K]) =>
    onChange({ ...values, [key]: value });
  const enabled = canSave(values, running);
  const problems = expenseProblems(values);
  const farDate = problems.date ? null : dateWarning(values.date, todayLocal());
  const id = (name: string) => `expense-${mode}-${name}`;

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent
        className="max-h-[90vh] overflow-y-auto"
        aria-describedby={undefined}
        data-testid={`expense-${mode}-dialog`}>
        <DialogHeader>
          <DialogTitle>{mode === "add" ? t("title") : t("editTitle")}</DialogTitle>
        </DialogHeader>
        <div className="grid gap-4">
          <div className="grid grid-cols-3 gap-3">
            <div className="col-span-2 grid gap-2">
              <Label htmlFor={id("amount")}>{t("amount")}</Label>
              <Input
                id={id("amount")}
                type="number"
                inputMode="decimal"
                step="0.01"
                min="0"
                max={MAX_AMOUNT}
                placeholder={t("amountPlaceholder")}
                value={values.amount}
                onChange={(e) => set("amount", e.target.value)}
              />
              <LimitHint problem={problems.amount} testId={id("amount-hint")} />
            </div>
            <div className="grid gap-2">
              <Label htmlFor={id("currency")}>{t("currency")}</Label>
              <Select value={values.currency} onValueChange={(v) => set("currency", v)}>
                <SelectTrigger id={id("currency")} className="w-full" aria-label={t("currency")}>
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {props.currencies.map((code) => (
                    <SelectItem key={code} value={code}>
                      {code}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </div>
          </div>
          <div className="grid gap-2">
            <Label htmlFor={id("item")}>{t("item")}</Label>
            <Input
              id={id("item")}
              placeholder={t("itemPlaceholder")}
              value={values.item}
              onChange={(e) => set("item", e.target.value)}
            />
            <LimitHint problem={problems.item} text={values.item} max={MAX_LENGTH.item} testId={id("item-hint")} />
          </div>
          <div className="grid grid-cols-2 gap-3">
            <RowPicker
              id={id("category")}
              label={t("category")}
              noneLabel={t("none")}
              rows={props.categories}
              value={values.categoryId}
              onChange={(v) => set("categoryId", v)}
            />
            <RowPicker
              id={id("wallet")}
              label={t("wallet")}
              noneLabel={t("none")}
              rows={props.wallets}
              value={values.walletId}
              onChange={(v) => set("walletId", v)}
            />
          </div>
          <div className="grid gap-2">
            <Label htmlFor={id("merchant")}>{t("merchant")}</Label>
            <Input
              id={id("merchant")}
              placeholder={t("merchantPlaceholder")}
              value={values.merchant}
              onChange={(e) => set("merchant", e.target.value)}
            />
            <LimitHint problem={problems.merchant} text={values.merchant} max={MAX_LENGTH.merchant} testId={id("merchant-hint")} />
          </div>
          <div className="grid gap-2">
            <Label htmlFor={id("note")}>{t("note")}</Label>
            <Input
              id={id("note")}
              placeholder={t("notePlaceholder")}
              value={values.note}
              onChange={(e) => set("note", e.target.value)}
            />
            <LimitHint problem={problems.note} text={values.note} max={MAX_LENGTH.note} testId={id("note-hint")} />
          </div>
          <div className="grid gap-2">
            <Label htmlFor={id("date")}>{t("date")}</Label>
            <Input
              id={id("date")}
              type="date"
              value={values.date}
              onChange={(e) => {
                // Clearing the picker would leave no day at all; keep the last one.
                if (e.target.value) set("date", e.target.value);
              }}
            />
            <LimitHint problem={problems.date ?? farDate} testId={id("date-hint")} />
          </div>
          <Button className="w-full" disabled={!enabled} onClick={props.onSave}>
            {mode === "add" ? (running ? t("saving") : t("save")) : running ? t("updating") : t("update")}
          </Button>
          {props.failed && (
            <p className="text-sm text-destructive" role="alert">
              {mode === "add" ? t("error") : t("updateError")}
            </p>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}

interface PickerRow {
  id: string;
  name: string;
  icon: string;
  color_hex: string;
}

/** "None" or one row, each with its icon in its colour. A value the list lacks stays selected. */
function RowPicker(props: {
  id: string;
  label: string;
  noneLabel: string;
  rows: readonly PickerRow[];
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <div className="grid gap-2">
      <Label htmlFor={props.id}>{props.label}</Label>
      <Select value={props.value === "" ? NONE : props.value} onValueChange={(v) => props.onChange(v === NONE ? "" : v)}>
        <SelectTrigger id={props.id} className="w-full" aria-label={props.label}>
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          <SelectItem value={NONE}>{props.noneLabel}</SelectItem>
          {props.rows.map((row) => {
            const Icon = resolveIcon(row.icon);
            return (
              <SelectItem key={row.id} value={row.id}>
                <span className="flex items-center gap-2">
                  <Icon className="size-4 shrink-0" style={{ color: row.color_hex }} aria-hidden />
                  {row.name}
                </span>
              </SelectItem>
            );
          })}
        </SelectContent>
      </Select>
    </div>
  );
}
