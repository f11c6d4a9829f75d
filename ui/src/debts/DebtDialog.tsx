// The add and edit debt dialog. Only Save saves: the fields sit in no form, so Enter does not.
import { useTranslations } from "use-intl";
import { DEBT_DIRECTIONS } from "@/backend/types";
import { Button } from "@/components/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/dialog";
import { FormField, OptionSelect } from "@/components/field";
import { Input } from "@/components/input";
import { LimitHint } from "@/components/limit-hint";
import { MAX_AMOUNT, MAX_LENGTH } from "@/lib/limits";
import { canSaveDebt, debtProblems, DIRECTION_KEYS, type DebtFormValues } from "./debts";

export interface DebtDialogProps {
  mode: "add" | "edit";
  open: boolean;
  onOpenChange: (open: boolean) => void;
  values: DebtFormValues;
  onChange: (values: DebtFormValues) => void;
  currencies: readonly string[];
  running: boolean;
  failed: boolean;
  onSave: () => void;
}

export function DebtDialog(props: DebtDialogProps) {
  const t = useTranslations("account.debts");
  const { values, running } = props;
  const set = <K extends keyof DebtFormValues>(key: K, value: DebtFormValues[K]) => props.onChange({ ...values, [key]: value });
  const id = (name: string) => `debt-${name}`;
  const problems = debtProblems(values);

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-h-[90vh] overflow-y-auto" data-testid="debt-dialog">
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
          <FormField id={id("description")} label={t("description")} className="sm:col-span-2">
            <Input id={id("description")} value={values.description} onChange={(e) => set("description", e.target.value)} />
            <LimitHint problem={problems.description} text={values.description.trim()} max={MAX_LENGTH.item} testId={id("description-hint")} />
          </FormField>
          <FormField id={id("person")} label={t("person")}>
            <Input id={id("person")} value={values.person} onChange={(e) => set("person", e.target.value)} />
            <LimitHint problem={problems.person} text={values.person.trim()} max={MAX_LENGTH.person} testId={id("person-hint")} />
          </FormField>
          <OptionSelect
            id={id("direction")}
            label={t("direction")}
            value={values.direction}
            options={DEBT_DIRECTIONS.map((d) => ({ value: d, label: t(`directions.${DIRECTION_KEYS[d]}`) }))}
            onChange={(v) => set("direction", v as DebtFormValues["direction"])}
          />
          <FormField id={id("due-date")} label={t("dueDate")} className="sm:col-span-2">
            <Input id={id("due-date")} type="date" value={values.dueDate} onChange={(e) => set("dueDate", e.target.value)} />
            <LimitHint problem={problems.dueDate} testId={id("due-date-hint")} />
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
          <Button disabled={!canSaveDebt(values, running)} onClick={props.onSave}>
            {running ? t("saving") : t("save")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
