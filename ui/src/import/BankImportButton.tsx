// "Import from bank" on the Home screen: a statement file is read, mapped (CSV), reviewed row by
// row and stored in one transaction; the last import can be taken back from the same dialog.
import { useRef, useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useVirtualizer } from "@tanstack/react-virtual";
import { LandmarkIcon } from "lucide-react";
import { useTranslations } from "use-intl";
import { mainCurrency } from "@/backend/conversion";
import type { Category, ExchangeRate, Settings, Wallet } from "@/backend/types";
import { Button } from "@/components/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/dialog";
import { newUuid } from "@/lib/uuid";
import { invalidateExpenseFigures } from "@/workspace/queryClient";
import { importBankExpenses, knownBankRefs, undoBankImport } from "./api";
import {
  applyMapping,
  dateOrderChoices,
  guessMapping,
  mappingProblem,
  NO_COLUMN,
  rememberedMapping,
  rememberMapping,
  shapeKey,
  withFileDecisions,
  type CsvMapping,
  type CsvTable,
} from "./csv";
import type { DateOrder } from "./dates";
import { parseQif } from "./qif";
import { readStatementFile, type ReadProgress } from "./readInBackground";
import { importPayload, markKnown, reviewRows, rowStorable, type ReviewRow } from "./review";
import { StatementError, type Statement } from "./statement";

export interface BankImportButtonProps {
  categories: readonly Category[];
  wallets: readonly Wallet[];
  settings: Settings | null;
  exchangeRates: readonly ExchangeRate[];
}

type Step =
  | { kind: "choose" }
  | { kind: "map"; table: CsvTable; mapping: CsvMapping }
  | { kind: "order"; text: string; orders: DateOrder[]; order: DateOrder }
  | { kind: "review"; rows: ReviewRow[]; checking: boolean }
  | { kind: "done"; stored: number };

const selectClass =
  "h-9 w-full rounded-md border border-input bg-background px-2 text-sm shadow-xs outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50";

export default function BankImportButton(props: BankImportButtonProps) {
  const t = useTranslations("account.bankImport");
  const [open, setOpen] = useState(false);
  const [step, setStep] = useState<Step>({ kind: "choose" });
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [walletId, setWalletId] = useState<string>(props.wallets[0]?.id ?? "");
  const [lastImport, setLastImport] = useState<{ id: string } | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const queryClient = useQueryClient();

  const failure = (e: unknown): string => {
    if (e instanceof StatementError) {
      const problem = t(`errors.${e.code}`);
      const text = e.line !== null ? t("errors.atLine", { line: e.line, problem }) : problem;
      return `${text} ${t("errors.nothingStored")}`;
    }
    return `${t("errors.unreadable")} ${t("errors.nothingStored")}`;
  };

  const reset = () => {
    setStep({ kind: "choose" });
    setError(null);
    setProgress(null);
  };

  const toReview = async (statement: Statement) => {
    const rows = reviewRows(statement, { fallbackCurrency: mainCurrency(props.settings), categories: props.categories });
    setStep({ kind: "review", rows, checking: true });
    try {
      const known = await knownBankRefs(rows.map((r) => r.ref));
      setStep((s) => (s.kind === "review" ? { kind: "review", rows: markKnown(s.rows, known), checking: false } : s));
    } catch {
      // The import itself still leaves out what is stored; the marks are a courtesy.
      setStep((s) => (s.kind === "review" ? { ...s, checking: false } : s));
    }
  };

  const onFile = async (file: File | undefined) => {
    if (!file) return;
    setError(null);
    setNotice(null);
    setProgress(0);
    try {
      const reading = await readStatementFile(file, (p: ReadProgress) => setProgress(Math.round(p * 100)));
      setProgress(null);
      if (reading.format === "csv") {
        const guessed = guessMapping(reading.table);
        const remembered = rememberedMapping(window.localStorage, shapeKey(reading.table, guessed.hasHeader));
        const width = reading.table.records[0]?.length ?? 0;
        const fits = remembered && [remembered.date, remembered.amount, remembered.debit, remembered.credit, remembered.description, remembered.payee, remembered.currency].every((c) => c < width);
        setStep({ kind: "map", table: reading.table, mapping: fits ? withFileDecisions(reading.table, remembered) : guessed });
      } else if (reading.format === "qif") {
        if (reading.orders.length === 1) await toReview(parseQif(reading.text, reading.orders[0]));
        else setStep({ kind: "order", text: reading.text, orders: reading.orders, order: reading.orders[0] });
      } else {
        await toReview(reading.statement);
      }
    } catch (e) {
      setProgress(null);
      setError(failure(e));
    }
  };

  const importMutation = useMutation({
    retry: 0,
    mutationFn: async (rows: ReviewRow[]) => {
      const importId = newUuid();
      const result = await importBankExpenses(importId, importPayload(rows, walletId || null, props.exchangeRates, newUuid));
      return { importId, stored: result.stored };
    },
    onSuccess: ({ importId, stored }) => {
      void invalidateExpenseFigures(queryClient);
      if (stored > 0) setLastImport({ id: importId });
      setStep({ kind: "done", stored });
    },
  });

  const undoMutation = useMutation({
    retry: 0,
    mutationFn: (importId: string) => undoBankImport(importId),
    onSuccess: (count) => {
      void invalidateExpenseFigures(queryClient);
      setLastImport(null);
      setNotice(t("done.undone", { count }));
    },
  });

  const undoButton = lastImport && (
    <Button variant="outline" data-testid="bank-import-undo" disabled={undoMutation.isPending} onClick={() => undoMutation.mutate(lastImport.id)}>
      {undoMutation.isPending ? t("done.undoing") : t("done.undo")}
    </Button>
  );

  return (
    <>
      <Button variant="outline" size="sm" className="ms-auto" data-testid="bank-import-open" onClick={() => setOpen(true)}>
        <LandmarkIcon />
        <span className="hidden sm:inline">{t("open")}</span>
      </Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent className="max-h-[90%] sm:max-w-4xl" data-testid="bank-import-dialog">
          <DialogHeader>
            <DialogTitle>{t("title")}</DialogTitle>
            <DialogDescription>{t("description")}</DialogDescription>
          </DialogHeader>

          {step.kind === "choose" && (
            <div className="flex flex-col gap-3">
              <label className="flex flex-col gap-2 text-sm font-medium">
                {t("chooseFile")}
                <input
                  type="file"
                  data-testid="bank-import-file"
                  accept=".csv,.txt,.tsv,.ofx,.qfx,.qif,.xml,.053"
                  className="text-sm"
                  disabled={progress !== null}
                  onChange={(e) => {
                    void onFile(e.target.files?.[0]);
                    e.target.value = "";
                  }}
                />
              </label>
              {progress !== null && (
                <div className="flex flex-col gap-1" data-testid="bank-import-progress">
                  <span className="text-sm text-muted-foreground">{t("reading", { percent: progress })}</span>
                  <div className="h-2 w-full overflow-hidden rounded bg-muted">
                    <div className="h-full bg-primary transition-all" style={{ width: `${progress}%` }} />
                  </div>
                </div>
              )}
              {notice && (
                <p className="text-sm text-green-600" data-testid="bank-import-notice">
                  {notice}
                </p>
              )}
              {undoMutation.isError && <p className="text-sm text-destructive">{t("done.undoError")}</p>}
              {undoButton && <div>{undoButton}</div>}
            </div>
          )}

          {step.kind === "map" && (
            <MapStep
              table={step.table}
              mapping={step.mapping}
              onChange={(mapping) => setStep({ kind: "map", table: step.table, mapping })}
              onBack={reset}
              onContinue={() => {
                setError(null);
                try {
                  const statement = applyMapping(step.table, step.mapping);
                  rememberMapping(window.localStorage, shapeKey(step.table, step.mapping.hasHeader), step.mapping);
                  void toReview(statement);
                } catch (e) {
                  setError(failure(e));
                }
              }}
              failure={failure}
            />
          )}

          {step.kind === "order" && (
            <div className="flex flex-col gap-3">
              <p className="text-sm">{t("map.chooseOrder")}</p>
              <select className={selectClass} data-testid="bank-map-order" value={step.order} onChange={(e) => setStep({ ...step, order: e.target.value as DateOrder })}>
                {step.orders.map((o) => (
                  <option key={o} value={o}>
                    {t(orderKey(o))}
                  </option>
                ))}
              </select>
              <DialogFooter>
                <Button variant="outline" onClick={reset}>
                  {t("back")}
                </Button>
                <Button
                  data-testid="bank-import-continue"
                  onClick={() => {
                    try {
                      void toReview(parseQif(step.text, step.order));
                    } catch (e) {
                      setError(failure(e));
                    }
                  }}
                >
                  {t("continue")}
                </Button>
              </DialogFooter>
            </div>
          )}

          {step.kind === "review" && (
            <ReviewStep
              rows={step.rows}
              checking={step.checking}
              categories={props.categories}
              wallets={props.wallets}
              walletId={walletId}
              onWallet={setWalletId}
              onRows={(rows) => setStep({ ...step, rows })}
              onBack={reset}
              running={importMutation.isPending}
              failed={importMutation.isError}
              onImport={() => importMutation.mutate(step.rows)}
            />
          )}

          {step.kind === "done" && (
            <div className="flex flex-col gap-3" data-testid="bank-import-done">
              <p className="text-sm">{step.stored > 0 ? t("done.stored", { count: step.stored }) : t("done.nothingNew")}</p>
              {notice && (
                <p className="text-sm text-green-600" data-testid="bank-import-notice">
                  {notice}
                </p>
              )}
              {undoMutation.isError && <p className="text-sm text-destructive">{t("done.undoError")}</p>}
              <DialogFooter>
                {undoButton}
                <Button data-testid="bank-import-another" onClick={reset}>
                  {t("done.another")}
                </Button>
              </DialogFooter>
            </div>
          )}

          {error && (
            <p className="text-sm text-destructive" role="alert" data-testid="bank-import-error">
              {error}
            </p>
          )}
        </DialogContent>
      </Dialog>
    </>
  );
}

function orderKey(o: DateOrder): "map.orderDmy" | "map.orderMdy" | "map.orderYmd" {
  return o === "dmy" ? "map.orderDmy" : o === "mdy" ? "map.orderMdy" : "map.orderYmd";
}

const FIELDS = ["date", "amount", "debit", "credit", "description", "payee", "currency"] as const;

function MapStep({
  table,
  mapping,
  onChange,
  onBack,
  onContinue,
  failure,
}: {
  table: CsvTable;
  mapping: CsvMapping;
  onChange: (m: CsvMapping) => void;
  onBack: () => void;
  onContinue: () => void;
  failure: (e: unknown) => string;
}) {
  const t = useTranslations("account.bankImport");
  const width = table.records[0]?.length ?? 0;
  const columnName = (i: number) => (mapping.hasHeader && table.records[0][i]?.trim()) || t("map.column", { number: i + 1 });
  const choices = dateOrderChoices(table, mapping);
  const problem = mappingProblem(mapping);
  const set = (patch: Partial<CsvMapping>) => onChange(withFileDecisions(table, { ...mapping, ...patch }));

  let preview: { rows: Statement["rows"] } | { error: string } | null = null;
  if (!problem) {
    try {
      preview = { rows: applyMapping(table, mapping, 5).rows };
    } catch (e) {
      preview = { error: failure(e) };
    }
  }

  return (
    <div className="flex flex-col gap-4" data-testid="bank-import-map">
      <div>
        <h3 className="font-medium">{t("map.title")}</h3>
        <p className="text-sm text-muted-foreground">{t("map.description")}</p>
      </div>
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" data-testid="bank-map-header" checked={mapping.hasHeader} onChange={(e) => set({ hasHeader: e.target.checked })} />
        {t("map.hasHeader")}
      </label>
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        {FIELDS.map((field) => (
          <label key={field} className="flex flex-col gap-1 text-sm">
            {t(`map.${field}`)}
            <select
              className={selectClass}
              data-testid={`bank-map-${field}`}
              value={mapping[field]}
              onChange={(e) => {
                const column = Number(e.target.value);
                // One amount column, or debit and credit apart: choosing one side clears the other.
                const patch: Partial<CsvMapping> = { [field]: column };
                if (field === "amount" && column !== NO_COLUMN) Object.assign(patch, { debit: NO_COLUMN, credit: NO_COLUMN });
                if ((field === "debit" || field === "credit") && column !== NO_COLUMN) patch.amount = NO_COLUMN;
                set(patch);
              }}
            >
              <option value={NO_COLUMN}>{t("map.none")}</option>
              {Array.from({ length: width }, (_, i) => (
                <option key={i} value={i}>
                  {columnName(i)}
                </option>
              ))}
            </select>
          </label>
        ))}
        {choices.length > 0 && (
          <label className="flex flex-col gap-1 text-sm">
            {t("map.dateOrder")}
            <select
              className={selectClass}
              data-testid="bank-map-order"
              value={mapping.dateOrder ?? ""}
              onChange={(e) => set({ dateOrder: (e.target.value || null) as DateOrder | null })}
            >
              {mapping.dateOrder === null && <option value="">—</option>}
              {choices.map((o) => (
                <option key={o} value={o}>
                  {t(orderKey(o))}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      {mapping.amount !== NO_COLUMN && (
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" data-testid="bank-map-positive" checked={mapping.outIsPositive} onChange={(e) => set({ outIsPositive: e.target.checked })} />
          {t("map.outIsPositive")}
        </label>
      )}
      {problem === "noDate" && <p className="text-sm text-destructive">{t("map.noDate")}</p>}
      {problem === "noAmount" && <p className="text-sm text-destructive">{t("map.noAmount")}</p>}
      {problem === "dateOrder" && <p className="text-sm text-destructive">{t("map.chooseOrder")}</p>}
      {preview && "rows" in preview && (
        <div className="flex flex-col gap-1">
          <h4 className="text-sm font-medium">{t("map.preview")}</h4>
          <table className="w-full text-sm" data-testid="bank-import-preview">
            <thead className="text-muted-foreground">
              <tr>
                <th className="text-start font-normal">{t("map.date")}</th>
                <th className="text-start font-normal">{t("map.description")}</th>
                <th className="text-start font-normal">{t("map.payee")}</th>
                <th className="text-end font-normal">{t("map.amount")}</th>
              </tr>
            </thead>
            <tbody>
              {preview.rows.map((r) => (
                <tr key={r.line}>
                  <td className="tabular-nums">{r.date}</td>
                  <td className="max-w-64 truncate">{r.description}</td>
                  <td className="max-w-40 truncate">{r.payee ?? ""}</td>
                  <td className="text-end tabular-nums" dir="ltr">
                    {r.amount.toFixed(2)} {r.currency ?? ""}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {preview && "error" in preview && <p className="text-sm text-destructive">{preview.error}</p>}
      <DialogFooter>
        <Button variant="outline" onClick={onBack}>
          {t("back")}
        </Button>
        <Button data-testid="bank-import-continue" disabled={problem !== null} onClick={onContinue}>
          {t("continue")}
        </Button>
      </DialogFooter>
    </div>
  );
}

const ROW_HEIGHT = 44;

function ReviewStep({
  rows,
  checking,
  categories,
  wallets,
  walletId,
  onWallet,
  onRows,
  onBack,
  running,
  failed,
  onImport,
}: {
  rows: ReviewRow[];
  checking: boolean;
  categories: readonly Category[];
  wallets: readonly Wallet[];
  walletId: string;
  onWallet: (id: string) => void;
  onRows: (rows: ReviewRow[]) => void;
  onBack: () => void;
  running: boolean;
  failed: boolean;
  onImport: () => void;
}) {
  const t = useTranslations("account.bankImport");
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({ count: rows.length, getScrollElement: () => scroller.current, estimateSize: () => ROW_HEIGHT, overscan: 8 });
  const toImport = rows.filter((r) => r.selected && !r.known && rowStorable(r)).length;
  const edit = (i: number, patch: Partial<ReviewRow>) => onRows(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));

  return (
    <div className="flex min-h-0 flex-col gap-3" data-testid="bank-import-review">
      <div className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h3 className="font-medium">{t("review.title")}</h3>
          <p className="text-sm text-muted-foreground" data-testid="bank-import-summary">
            {checking ? t("checking") : t("review.summary", { count: rows.length, selected: toImport })} {t("review.creditsLeftOut")}
          </p>
        </div>
        <label className="flex flex-col gap-1 text-sm">
          {t("review.wallet")}
          <select className={selectClass} data-testid="bank-import-wallet" value={walletId} onChange={(e) => onWallet(e.target.value)}>
            <option value="">{t("review.noWallet")}</option>
            {wallets.map((w) => (
              <option key={w.id} value={w.id}>
                {w.name}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="grid grid-cols-[2rem_6.5rem_minmax(0,1fr)_7rem_3.5rem_10rem] gap-2 border-b pb-1 text-xs text-muted-foreground">
        <span className="sr-only">{t("review.include")}</span>
        <span>{t("review.date")}</span>
        <span>{t("review.item")}</span>
        <span className="text-end">{t("review.amount")}</span>
        <span />
        <span>{t("review.category")}</span>
      </div>
      <div ref={scroller} className="h-[min(22rem,45vh)] overflow-auto" data-testid="bank-import-rows">
        <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
          {virtualizer.getVirtualItems().map((v) => {
            const r = rows[v.index];
            return (
              <div
                key={v.key}
                data-testid="bank-import-row"
                data-known={r.known || undefined}
                data-credit={r.credit || undefined}
                className={`absolute inset-x-0 grid grid-cols-[2rem_6.5rem_minmax(0,1fr)_7rem_3.5rem_10rem] items-center gap-2 text-sm ${r.known ? "opacity-50" : ""}`}
                style={{ top: v.start, height: ROW_HEIGHT }}
              >
                <input
                  type="checkbox"
                  aria-label={t("review.include")}
                  checked={r.selected && !r.known}
                  disabled={r.known}
                  onChange={(e) => edit(v.index, { selected: e.target.checked })}
                />
                <span className="tabular-nums">{r.date}</span>
                <div className="flex min-w-0 flex-col">
                  <input className="h-7 min-w-0 rounded border border-input bg-transparent px-1" value={r.item} maxLength={200} onChange={(e) => edit(v.index, { item: e.target.value })} aria-label={t("review.item")} />
                  {(r.known || r.credit) && <span className="text-xs text-muted-foreground">{r.known ? t("review.known") : t("review.credit")}</span>}
                </div>
                <input
                  className="h-7 rounded border border-input bg-transparent px-1 text-end tabular-nums"
                  type="number"
                  step="0.01"
                  min="0"
                  dir="ltr"
                  value={r.amount}
                  aria-label={t("review.amount")}
                  onChange={(e) => edit(v.index, { amount: Number(e.target.value) || 0 })}
                />
                <span className="text-xs">{r.currency}</span>
                <select className="h-7 rounded border border-input bg-background text-sm" value={r.categoryId ?? ""} aria-label={t("review.category")} onChange={(e) => edit(v.index, { categoryId: e.target.value || null })}>
                  <option value="">{t("review.uncategorized")}</option>
                  {categories.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
              </div>
            );
          })}
        </div>
      </div>
      {failed && <p className="text-sm text-destructive">{t("review.importError")}</p>}
      <DialogFooter>
        <Button variant="outline" onClick={onBack} disabled={running}>
          {t("back")}
        </Button>
        <Button data-testid="bank-import-submit" disabled={running || checking || toImport === 0} onClick={onImport}>
          {running ? t("review.importing") : t("review.import", { count: toImport })}
        </Button>
      </DialogFooter>
    </div>
  );
}
