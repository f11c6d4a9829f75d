// The Data tab: export of everything the user owns to one file, and import of such a file into
// this account, after a preview of what it holds. An import is stored whole or not at all.
import { useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Database, Download, FileUp, Upload } from "lucide-react";
import { useTranslations } from "use-intl";
import type { Category, Wallet } from "@/backend/types";
import { Button } from "@/components/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/card";
import { formatCount, formatDateWithMonth, useCurrentLocale } from "@/i18n";
import {
  ACCOUNT_LISTS,
  MAX_IMPORT_BYTES,
  accountFileName,
  previewImport,
  problemFromBackend,
  readAccountFile,
  type AccountFile,
  type AccountList,
  type FileProblem,
  type ImportCounts,
  type Preview,
} from "./accountFile";
import { downloadFile } from "@/lib/download";
import { ImportRefused, exportAccount, importAccount } from "./accountData";

const LIST_KEYS: Record<AccountList | "settings", string> = {
  expenses: "expenses",
  debts: "debts",
  recurring_expenses: "recurringExpenses",
  categories: "categories",
  wallets: "wallets",
  settings: "settings",
};

type ImportState =
  | { step: "idle" }
  | { step: "reading" }
  | { step: "refused"; problem: FileProblem }
  | { step: "preview"; file: AccountFile; preview: Preview }
  | { step: "importing"; file: AccountFile; preview: Preview }
  | { step: "failed"; file: AccountFile; preview: Preview }
  | { step: "done"; counts: ImportCounts };

export function DataTab({ userId, categories, wallets }: { userId: string; categories: readonly Category[]; wallets: readonly Wallet[] }) {
  const t = useTranslations("account.settings.data");
  const locale = useCurrentLocale();
  const queryClient = useQueryClient();
  const [exportState, setExportState] = useState<{ step: "idle" } | { step: "running"; rows: number } | { step: "done"; fileName: string } | { step: "failed" }>({
    step: "idle",
  });
  const [importState, setImportState] = useState<ImportState>({ step: "idle" });
  const fileInput = useRef<HTMLInputElement>(null);

  const runExport = async () => {
    setExportState({ step: "running", rows: 0 });
    try {
      const blob = await exportAccount(userId, (rows) => setExportState({ step: "running", rows }));
      const fileName = accountFileName();
      downloadFile(blob, fileName);
      setExportState({ step: "done", fileName });
    } catch (error) {
      console.error("[account-export] failed:", error);
      setExportState({ step: "failed" });
    }
  };

  const readFile = async (file: File) => {
    if (file.size > MAX_IMPORT_BYTES) {
      setImportState({ step: "refused", problem: { kind: "tooLarge" } });
      return;
    }
    setImportState({ step: "reading" });
    const result = readAccountFile(await file.text());
    if (!result.ok) {
      setImportState({ step: "refused", problem: result.problem });
      return;
    }
    setImportState({ step: "preview", file: result.file, preview: previewImport(result.file, categories, wallets) });
  };

  const runImport = async (file: AccountFile, preview: Preview) => {
    setImportState({ step: "importing", file, preview });
    try {
      const counts = await importAccount(file);
      setImportState({ step: "done", counts });
      // Everything a screen shows may have changed.
      await queryClient.invalidateQueries();
    } catch (error) {
      const problem = error instanceof ImportRefused ? problemFromBackend(error) : null;
      if (problem) setImportState({ step: "refused", problem });
      else {
        console.error("[account-import] failed:", error);
        setImportState({ step: "failed", file, preview });
      }
    }
  };

  const problemText = (p: FileProblem): string => {
    switch (p.kind) {
      case "notJson":
        return t("errors.notJson");
      case "tooLarge":
        return t("errors.tooLarge", { size: formatCount(Math.floor(MAX_IMPORT_BYTES / (1024 * 1024))) });
      case "notAccountFile":
        return t("errors.notAccountFile");
      case "version":
        return t("errors.version", { version: p.version });
      case "part":
        return t("errors.part", { part: p.part });
      case "row":
        return t("errors.row", { list: t(`lists.${LIST_KEYS[p.list]}`), row: formatCount(p.index + 1), field: p.field });
      case "duplicate":
        return t("errors.duplicate", { list: t(`lists.${LIST_KEYS[p.list]}`), id: p.id });
    }
  };

  const exporting = exportState.step === "running";
  const busy = importState.step === "reading" || importState.step === "importing";
  const shown = importState.step === "preview" || importState.step === "importing" || importState.step === "failed" ? importState : null;

  return (
    <Card data-testid="settings-data">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Database className="size-5" aria-hidden />
          <h2>{t("title")}</h2>
        </CardTitle>
        <CardDescription>{t("description")}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-6">
        <section className="flex flex-col gap-3" aria-labelledby="data-export-title">
          <h3 id="data-export-title" className="font-medium">
            {t("exportTitle")}
          </h3>
          <p className="text-sm text-muted-foreground">{t("exportHint")}</p>
          <div>
            <Button variant="outline" onClick={runExport} disabled={exporting} data-testid="data-export">
              <Download aria-hidden />
              {t("export")}
            </Button>
          </div>
          <p className="text-sm" role="status" data-testid="data-export-status">
            {exportState.step === "running" && t("exporting", { count: formatCount(exportState.rows) })}
            {exportState.step === "done" && t("exportDone", { fileName: exportState.fileName })}
          </p>
          {exportState.step === "failed" && (
            <p className="text-sm text-destructive" role="alert" data-testid="data-export-failed">
              {t("exportFailed")}
            </p>
          )}
        </section>

        <section className="flex flex-col gap-3" aria-labelledby="data-import-title">
          <h3 id="data-import-title" className="font-medium">
            {t("importTitle")}
          </h3>
          <p className="text-sm text-muted-foreground">{t("importHint")}</p>
          <input
            ref={fileInput}
            type="file"
            accept=".json,application/json"
            className="sr-only"
            tabIndex={-1}
            aria-hidden
            data-testid="data-import-file"
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              if (file) void readFile(file);
            }}
          />
          <div>
            <Button variant="outline" disabled={busy} onClick={() => fileInput.current?.click()} data-testid="data-import-choose">
              <FileUp aria-hidden />
              {t("chooseFile")}
            </Button>
          </div>
          {importState.step === "reading" && (
            <p className="text-sm" role="status">
              {t("reading")}
            </p>
          )}
          {importState.step === "refused" && (
            <p className="text-sm break-words text-destructive" role="alert" data-testid="data-import-refused">
              {problemText(importState.problem)}
            </p>
          )}
          {shown && (
            <div className="flex flex-col gap-3 rounded-md border p-4" data-testid="data-import-preview">
              <p className="font-medium">{t("previewTitle")}</p>
              <p className="text-sm text-muted-foreground">{t("exportedAt", { date: formatDateWithMonth(new Date(shown.preview.exportedAt), locale) })}</p>
              <table className="w-full max-w-sm text-sm">
                <tbody>
                  {ACCOUNT_LISTS.map((list) => (
                    <tr key={list} data-testid={`data-preview-${list}`}>
                      <th scope="row" className="py-1 text-start font-normal text-muted-foreground">
                        {t(`lists.${LIST_KEYS[list]}`)}
                      </th>
                      <td className="py-1 text-end tabular-nums" data-testid="data-preview-count">
                        {formatCount(shown.preview.counts[list])}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
              <p className="text-sm" data-testid="data-preview-merged">
                {t("merged", { count: formatCount(shown.preview.merged) })}
              </p>
              {shown.preview.renumbered > 0 && (
                <p className="text-sm" data-testid="data-preview-renumbered">
                  {t("renumbered", { count: formatCount(shown.preview.renumbered) })}
                </p>
              )}
              {importState.step === "failed" && (
                <p className="text-sm text-destructive" role="alert" data-testid="data-import-failed">
                  {t("importFailed")}
                </p>
              )}
              <div className="flex gap-2">
                <Button onClick={() => void runImport(shown.file, shown.preview)} disabled={busy} data-testid="data-import-confirm">
                  <Upload aria-hidden />
                  {importState.step === "importing" ? t("importing") : t("import")}
                </Button>
                <Button variant="ghost" onClick={() => setImportState({ step: "idle" })} disabled={busy} data-testid="data-import-cancel">
                  {t("cancel")}
                </Button>
              </div>
            </div>
          )}
          {importState.step === "done" && (
            <p className="text-sm" role="status" data-testid="data-import-done">
              {t("imported", {
                expenses: formatCount(importState.counts.expenses.added),
                debts: formatCount(importState.counts.debts.added),
                recurring: formatCount(importState.counts.recurring_expenses.added),
                categories: formatCount(importState.counts.categories.added),
                wallets: formatCount(importState.counts.wallets.added),
              })}
            </p>
          )}
        </section>
      </CardContent>
    </Card>
  );
}
