// The add and edit expense dialogs: the same fields, different title, button and error texts.
// Each opening starts from the values it is given; a field explains what is wrong with it once
// the user has left it or pressed Save, never while it is being typed.
import { useReducer, useState, type MouseEvent } from "react";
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
import { MAX_AMOUNT, MAX_LENGTH } from "@/lib/limits";
import { canSave, expenseProblems, type ExpenseFormValues } from "./expenseForm";
import { useReturnFocus } from "./returnFocus";
import { expenseFormReducer, firstRefused, openedForm, shownMessages, type CheckedField } from "./expenseFormState";

// The pickers cannot carry an empty value; "None" is stored as an empty id in the form.
const NONE = "__none__";

export interface ExpenseFormDialogProps {
  mode: "add" | "edit";
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The values an opening starts from, read when the dialog opens. */
  initial: ExpenseFormValues;
  /** Shown while the values name no currency (the add form before the settings arrive). */
  fallbackCurrency: string;
  currencies: readonly string[];
  categories: readonly Category[];
  wallets: readonly Wallet[];
  running: boolean;
  failed: boolean;
  onSave: (values: ExpenseFormValues) => void;
}

/** A press on one of the dialog's own buttons (Save, Cancel, Close), not on a picker. */
function isActionButton(target: EventTarget | null): boolean {
  const button = target instanceof Element ? target.closest("button") : null;
  return button !== null && button.getAttribute("role") !== "combobox";
}

export function ExpenseFormDialog(props: ExpenseFormDialogProps) {
  const t = useTranslations("account.addExpense");
  const { mode, running } = props;
  const [state, dispatch] = useReducer(expenseFormReducer, props.initial, openedForm);
  // Every opening starts over from `initial`, before anything of the last one is drawn.
  const [openSeen, setOpenSeen] = useState(props.open);
  if (props.open !== openSeen) {
    setOpenSeen(props.open);
    if (props.open) dispatch({ type: "open", values: props.initial });
  }
  const values: ExpenseFormValues = state.values.currency
    ? state.values
    : { ...state.values, currency: props.fallbackCurrency };
  const set = <K extends keyof ExpenseFormValues>(key: K, value: ExpenseFormValues[K]) =>
    dispatch({ type: "change", values: { [key]: value } });
  const refused = firstRefused(expenseProblems(values));
  const messages = shownMessages(state, todayLocal());
  const id = (name: string) => `expense-${mode}-${name}`;
  const returnFocus = useReturnFocus();

  const leave = (field: CheckedField) => () => {
    // The window losing the focus is not the user leaving the field.
    if (!document.hasFocus()) return;
    dispatch({ type: "leave", field });
  };
  /** The props that tie a checked field to its message. */
  const checked = (field: CheckedField) => {
    const message = messages[field];
    const refusal = message !== null && message !== "dateFarAhead" && message !== "dateLongAgo";
    return {
      id: id(field),
      className: "aria-invalid:border-destructive aria-invalid:ring-destructive/20",
      onBlur: leave(field),
      "aria-invalid": refusal || undefined,
      "aria-describedby": message ? id(`${field}-message`) : undefined,
    };
  };
  const hint = (field: CheckedField, text = "", max = 0) =>
    messages[field] && (
      <div id={id(`${field}-message`)}>
        <LimitHint problem={messages[field]} text={text} max={max} testId={id(`${field}-hint`)} />
      </div>
    );
  // A mouse press on Save, Cancel or Close keeps the focus where it is: the field being left
  // would otherwise grow its message under the pointer and move the button away from it.
  const keepFocus = (e: MouseEvent) => {
    if (isActionButton(e.target)) e.preventDefault();
  };
  const save = () => {
    if (running) return;
    dispatch({ type: "saveTried" });
    if (!canSave(values, running)) {
      if (refused) document.getElementById(id(refused))?.focus();
      return;
    }
    props.onSave(values);
  };

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent
        className="max-h-[90vh] overflow-y-auto"
        aria-describedby={undefined}
        onMouseDown={keepFocus}
        {...returnFocus}
        data-testid={`expense-${mode}-dialog`}>
        <DialogHeader>
          <DialogTitle>{mode === "add" ? t("title") : t("editTitle")}</DialogTitle>
        </DialogHeader>
        <div className="grid gap-4">
          <div className="grid grid-cols-3 gap-3">
            <div className="col-span-2 grid gap-2">
              <Label htmlFor={id("amount")}>{t("amount")}</Label>
              <Input
                {...checked("amount")}
                type="number"
                inputMode="decimal"
                step="0.01"
                min="0"
                max={MAX_AMOUNT}
                placeholder={t("amountPlaceholder")}
                value={values.amount}
                onChange={(e) => set("amount", e.target.value)}
              />
              {hint("amount")}
            </div>
            <div className="grid content-start gap-2">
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
              {...checked("item")}
              placeholder={t("itemPlaceholder")}
              value={values.item}
              onChange={(e) => set("item", e.target.value)}
            />
            {hint("item", values.item, MAX_LENGTH.item)}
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
              {...checked("merchant")}
              placeholder={t("merchantPlaceholder")}
              value={values.merchant}
              onChange={(e) => set("merchant", e.target.value)}
            />
            {hint("merchant", values.merchant, MAX_LENGTH.merchant)}
          </div>
          <div className="grid gap-2">
            <Label htmlFor={id("note")}>{t("note")}</Label>
            <Input
              {...checked("note")}
              placeholder={t("notePlaceholder")}
              value={values.note}
              onChange={(e) => set("note", e.target.value)}
            />
            {hint("note", values.note, MAX_LENGTH.note)}
          </div>
          <div className="grid gap-2">
            <Label htmlFor={id("date")}>{t("date")}</Label>
            {/* The field's value is taken as it comes, even half-typed ("0002-03-07" on the way
                to 2025) or empty while a part is cleared: giving it anything else back would
                overwrite what the user is typing. It is judged when left or at Save. */}
            <Input
              {...checked("date")}
              type="date"
              value={values.date}
              onChange={(e) => set("date", e.target.value)}
            />
            {hint("date")}
          </div>
          {/* Save can be pressed while something is refused: it then writes nothing, says
              what is wrong under each field and takes the focus to the first. */}
          <Button
            className="w-full"
            disabled={running}
            onClick={save}>
            {mode === "add" ? (running ? t("saving") : t("save")) : running ? t("updating") : t("update")}
          </Button>
          {props.failed && (
            <p className="text-sm text-destructive" role="alert">
              {mode === "add" ? t("error") : t("updateError")}
            </p>
          )}
          <Button variant="outline" className="w-full" onClick={() => props.onOpenChange(false)}>
            {t("cancel")}
          </Button>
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
