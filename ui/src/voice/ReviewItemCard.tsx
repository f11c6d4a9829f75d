// One detected item in review: kind, Remove, the field grid, Recurring/Debt and their fields.
import { useLocale, useTranslations } from "use-intl";
import type { Category, Currency, Wallet } from "@/backend/types";
import { Button } from "@/components/button";
import { Input } from "@/components/input";
import { LimitHint } from "@/components/limit-hint";
import { formatDateWithMonth } from "@/i18n/format";
import { Separator } from "@/components/separator";
import { MAX_LENGTH } from "@/lib/limits";
import { cn } from "@/lib/utils";
import { FREQUENCIES, type VoiceDraftItem } from "./draft";
import { itemKind, type FieldChanges } from "./merge";
import type { ReviewProblems } from "./save";

const selectClass =
  "flex h-9 w-full min-w-0 rounded-md border border-input bg-transparent px-3 py-1 text-base shadow-xs outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 md:text-sm dark:bg-input/30";

interface Option {
  value: string;
  label: string;
}

/** What a field showed before the last correction changed it, struck through beside its label. */
function Before({ id, value }: { id: string; value: string }) {
  const t = useTranslations("account.voiceExpense");
  return (
    <del data-testid={id} title={t("changedFrom", { value: value || "—" })} className="truncate text-xs text-amber-700 decoration-2 dark:text-amber-400">
      <span className="sr-only">{t("changedFrom", { value: value || "—" })}</span>
      <span aria-hidden>{value || "—"}</span>
    </del>
  );
}

function Field({ id, label, className, before, children }: { id: string; label: string; className?: string; before?: string; children: React.ReactNode }) {
  return (
    <div className={cn("flex min-w-0 flex-col gap-1.5", className)} data-changed={before !== undefined ? "" : undefined}>
      <div className="flex min-w-0 items-baseline justify-between gap-2">
        <label htmlFor={id} className="shrink-0 text-xs font-medium text-muted-foreground">
          {label}
        </label>
        {before !== undefined && <Before id={`${id}-before`} value={before} />}
      </div>
      <div className={cn("flex flex-col gap-1.5", before !== undefined && "rounded-md ring-2 ring-amber-400/70")}>{children}</div>
    </div>
  );
}

/** A selector that shows its label as placeholder while its value is none of its entries. */
function Selector({ id, label, value, options, onChange }: { id: string; label: string; value: string; options: Option[]; onChange: (v: string) => void }) {
  const known = options.some((o) => o.value === value);
  return (
    <select id={id} className={cn(selectClass, !known && "text-muted-foreground")} value={known ? value : ""} onChange={(e) => onChange(e.target.value)}>
      <option value="" disabled hidden>
        {label}
      </option>
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

export interface ReviewItemCardProps {
  item: VoiceDraftItem;
  position: number;
  canRemove: boolean;
  offered: readonly Currency[];
  categories: readonly Category[];
  wallets: readonly Wallet[];
  /** What the database would refuse in each field, said under the field. */
  problems: ReviewProblems;
  /** Fields the last correction changed, with what they held. */
  changes?: FieldChanges;
  onChange: (patch: Partial<VoiceDraftItem>) => void;
  onRemove: () => void;
}

/** The id of a card's field control, for labels and for focusing the first refused field. */
export const reviewFieldId = (itemId: string, field: string) => `voice-${itemId}-${field}`;

export function ReviewItemCard({ item, position, canRemove, offered, categories, wallets, problems, changes = {}, onChange, onRemove }: ReviewItemCardProps) {
  const t = useTranslations("account.voiceExpense");
  const locale = useLocale();
  const id = (f: string) => reviewFieldId(item.id, f);
  const hint = (f: keyof ReviewProblems, text = "", max = 0) => <LimitHint problem={problems[f]} text={text} max={max} testId={id(`${f}-hint`)} />;
  const invalid = (f: keyof ReviewProblems) => (problems[f] !== null ? true : undefined);
  const kind = t(itemKind(item));
  const named = (list: readonly { id: string; name: string }[], v: string | undefined) =>
    v === undefined ? undefined : (list.find((r) => r.id === v)?.name ?? v);
  const before = {
    amount: changes.amount,
    currency: changes.currency,
    item: changes.item,
    category: named(categories, changes.categoryId),
    wallet: named(wallets, changes.walletId),
    merchant: changes.merchant,
    note: changes.note,
    date: changes.date && formatDateWithMonth(changes.date, locale),
    frequency: changes.frequency === undefined ? undefined : (FREQUENCIES as readonly string[]).includes(changes.frequency) ? t(`frequencies.${changes.frequency}` as "frequencies.monthly") : changes.frequency,
    dueDate: changes.debtDueDate && formatDateWithMonth(changes.debtDueDate, locale),
  };
  return (
    <div data-testid="voice-item" className="flex flex-col gap-4 rounded-lg border bg-background p-4">
      <div className="flex items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <span className="flex size-6 items-center justify-center rounded-full bg-muted text-xs font-semibold">{position}</span>
          <span data-testid="voice-item-kind" className="text-sm font-medium">
            {kind}
          </span>
          {changes.kind !== undefined && <Before id={id("kind-before")} value={t(changes.kind as "expense")} />}
        </div>
        {canRemove && (
          <Button variant="ghost" size="sm" className="text-destructive hover:text-destructive" onClick={onRemove}>
            {t("remove")}
          </Button>
        )}
      </div>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-6">
        <Field id={id("amount")} before={before.amount} label={t("amount")} className="sm:col-span-2">
          <Input id={id("amount")} type="number" inputMode="decimal" min={0} step="0.01" value={item.amount} aria-invalid={invalid("amount")} onChange={(e) => onChange({ amount: e.target.value })} />
          {hint("amount")}
        </Field>
        <Field id={id("currency")} before={before.currency} label={t("currency")} className="sm:col-span-1">
          <Selector id={id("currency")} label={t("currency")} value={item.currency} options={offered.map((c) => ({ value: c.code, label: c.code }))} onChange={(v) => onChange({ currency: v })} />
        </Field>
        <Field id={id("item")} before={before.item} label={t("item")} className="sm:col-span-3">
          <Input id={id("item")} value={item.item} aria-invalid={invalid("item")} onChange={(e) => onChange({ item: e.target.value })} />
          {hint("item", item.item.trim(), MAX_LENGTH.item)}
        </Field>
        <Field id={id("category")} before={before.category} label={t("category")} className="sm:col-span-3">
          <Selector id={id("category")} label={t("category")} value={item.categoryId} options={categories.map((c) => ({ value: c.id, label: c.name }))} onChange={(v) => onChange({ categoryId: v })} />
        </Field>
        <Field id={id("wallet")} before={before.wallet} label={t("wallet")} className="sm:col-span-3">
          <Selector id={id("wallet")} label={t("wallet")} value={item.walletId} options={wallets.map((w) => ({ value: w.id, label: w.name }))} onChange={(v) => onChange({ walletId: v })} />
        </Field>
        <Field id={id("merchant")} before={before.merchant} label={item.isDebt ? t("person") : t("merchant")} className="sm:col-span-3">
          <Input id={id("merchant")} value={item.merchant} aria-invalid={invalid("merchant")} onChange={(e) => onChange({ merchant: e.target.value })} />
          {hint("merchant", item.merchant.trim(), item.isDebt ? MAX_LENGTH.person : MAX_LENGTH.merchant)}
        </Field>
        <Field id={id("date")} before={before.date} label={t("date")} className="sm:col-span-3">
          <Input id={id("date")} type="date" value={item.date} aria-invalid={invalid("date")} onChange={(e) => onChange({ date: e.target.value })} />
          {hint("date")}
        </Field>
        <Field id={id("note")} before={before.note} label={t("note")} className="sm:col-span-6">
          <textarea
            id={id("note")}
            rows={2}
            className="w-full min-w-0 rounded-md border border-input bg-transparent px-3 py-2 text-base shadow-xs outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 md:text-sm dark:bg-input/30"
            value={item.note}
            aria-invalid={invalid("note")}
            onChange={(e) => onChange({ note: e.target.value })}
          />
          {hint("note", item.note.trim(), MAX_LENGTH.note)}
        </Field>
      </div>
      <Separator />
      <div className="flex flex-col gap-3 sm:flex-row sm:gap-6">
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" className="size-4 accent-primary" checked={item.isRecurring} onChange={(e) => onChange(e.target.checked ? { isRecurring: true, isDebt: false } : { isRecurring: false })} />
          {t("recurring")}
        </label>
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" className="size-4 accent-primary" checked={item.isDebt} onChange={(e) => onChange(e.target.checked ? { isDebt: true, isRecurring: false } : { isDebt: false })} />
          {t("debt")}
        </label>
      </div>
      {item.isRecurring && (
        <Field id={id("frequency")} before={before.frequency} label={t("frequency")}>
          <Selector id={id("frequency")} label={t("frequency")} value={item.frequency} options={FREQUENCIES.map((f) => ({ value: f, label: t(`frequencies.${f}`) }))} onChange={(v) => onChange({ frequency: v })} />
        </Field>
      )}
      {item.isDebt && (
        <Field id={id("dueDate")} before={before.dueDate} label={t("dueDate")}>
          <Input id={id("dueDate")} type="date" value={item.debtDueDate} aria-invalid={invalid("dueDate")} onChange={(e) => onChange({ debtDueDate: e.target.value })} />
          {hint("dueDate")}
        </Field>
      )}
    </div>
  );
}
