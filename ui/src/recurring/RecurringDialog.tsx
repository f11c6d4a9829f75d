// The add and edit recurring-expense dialog. Only Save saves: the fields sit in no form.
import { useTranslations } from "use-intl";
import { FREQUENCIES } from "@/backend/types";
import { Button } from "@/components/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/dialog";
import { FormField, OptionSelect } from "@/components/field";
import { Input } from "@/components/input";
import { LimitHint } from "@/components/limit-hint";
import { MAX_AMOUNT, MAX_LENGTH } from "@/lib/limits";
import { canSaveRecurring, recurringProblems, type NamedRow, type RecurringFormValues } from "./recurring";

export interface RecurringDialogProps {
  mode: "add" | "edit";
  open: boolean;
  onOpenChange: (open: boolean) => void;
  values: RecurringFormValues;
  onChange: (values: RecurringFormValues) => void;
  currencies: readonly string[];
  categories: readonly NamedRow[];
  wallets: readonly NamedRow[];
  running: boolean;
  failed: boolean;
  onSave: () => void;
}

const named = (rows: readonly NamedRow[]) => rows.map((r) => ({ value: r.id, label: r.name }));

export function RecurringDialog(props: RecurringDialogProps) {
  const t = useTranslations("account.recurring");
  const { values, running } = props;
  const set = <K extends keyof RecurringFormValues>(key: K, value: RecurringFormValues[K]) => props.onChange({ ...values, [key]: value });
  const id = (name: string) => `recurring-${name}`;
  const problems = recurringProblems(values);

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-h-[90vh] overflow-y-auto" data-testid="recurring-dialog">
        <DialogHeader>
          <DialogTitle>{props.mode === "add" ? t("addTitle") : t("editTitle")}</DialogTitle>
          <DialogDescription>{t("formDescription")}</DialogDescription>
        </DialogHeader>
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
          <FormField id={id("amount")} label={t("amount")}>
            <Input
              id={id("amount")}
              type="number"
              inputMode="decimal"
              min="0"
              max={MAX_AMOUNT}
              step="0.01"
              value={values.amount}
              onChange={(e) => set("amount", e.target.value)}
            />
            <LimitHint problem={problems.amount} testId={id("amount-hint")} />
          </FormField>
          <OptionSelect
            id={id("currency")}
            label={t("currency")}
            value={values.currency}
            options={props.currencies.map((code) => ({ value: code, label: code }))}
            onChange={(v) => set("currency", v)}
          />
          <FormField id={id("item")} label={t("item")} className="sm:col-span-2">
            <Input id={id("item")} value={values.item} onChange={(e) => set("item", e.target.value)} />
            <LimitHint problem={problems.item} text={values.item.trim()} max={MAX_LENGTH.item} testId={id("item-hint")} />
          </FormField>
          <OptionSelect id={id("category")} label={t("category")} value={values.categoryId} options={named(props.categories)} onChange={(v) => set("categoryId", v)} />
          <OptionSelect id={id("wallet")} label={t("wallet")} value={values.walletId} options={named(props.wallets)} onChange={(v) => set("walletId", v)} />
          <OptionSelect
            id={id("frequency")}
            label={t("frequency")}
            value={values.frequency}
            options={FREQUENCIES.map((f) => ({ value: f, label: t(`frequencies.${f}`) }))}
            onChange={(v) => set("frequency", v)}
          />
          <FormField id={id("next-due-date")} label={t("nextDueDate")}>
            <Input id={id("next-due-date")} type="date" value={values.nextDueDate} onChange={(e) => set("nextDueDate", e.target.value)} />
            <LimitHint problem={problems.nextDueDate} testId={id("next-due-date-hint")} />
          </FormField>
          <FormField id={id("merchant")} label={t("merchant")}>
            <Input id={id("merchant")} value={values.merchant} onChange={(e) => set("merchant", e.target.value)} />
            <LimitHint problem={problems.merchant} text={values.merchant.trim()} max={MAX_LENGTH.merchant} testId={id("merchant-hint")} />
          </FormField>
          <FormField id={id("note")} label={t("note")}>
            <Input id={id("note")} value={values.note} onChange={(e) => set("note", e.target.value)} />
            <LimitHint problem={problems.note} text={values.note.trim()} max={MAX_LENGTH.note} testId={id("note-hint")} />
          </FormField>
        </div>
        {props.failed && (
          <p className="text-sm text-destructive" role="alert">
            {t("saveError")}
          </p>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={() => props.onOpenChange(false)}>
            {t("cancel")}
          </Button>
          <Button disabled={!canSaveRecurring(values, running)} onClick={props.onSave}>
            {running ? t("saving") : t("save")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
