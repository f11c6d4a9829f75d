// The export dialog: a summary of what will be written, then the file handed to the download.
// It works on the rows already shown and sends nothing to the backend.
import { Download } from "lucide-react";
import { useTranslations } from "use-intl";
import { Button } from "@/components/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/dialog";
import { formatCount, formatDateWithMonth } from "@/i18n/format";
import { csvFileName, downloadCsv, expensesCsv, exportSummary, formatExportTotal, type CsvExpense } from "./csv";

export function ExportCsvDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  period: { first: string; last: string };
  expenses: readonly CsvExpense[];
  total: number;
  mainCurrency: string;
  categoryMap: ReadonlyMap<string, { name: string }>;
  walletMap: ReadonlyMap<string, { name: string }>;
  locale: string;
}) {
  const t = useTranslations("account.expenses");
  const summary = exportSummary(props.expenses);
  const rows: [string, string, string][] = [
    [
      "range",
      t("exportDateRange"),
      `${formatDateWithMonth(props.period.first, props.locale)} - ${formatDateWithMonth(props.period.last, props.locale)}`,
    ],
    ["count", t("expenseCount"), formatCount(summary.count)],
    ["total", t("totalSpent"), formatExportTotal(props.total, props.mainCurrency, props.locale)],
    ["categories", t("exportCategories"), formatCount(summary.categories)],
  ];

  const run = () => {
    try {
      downloadCsv(expensesCsv(props.expenses, props.categoryMap, props.walletMap), csvFileName());
    } finally {
      // Whatever becomes of the download, the dialog closes.
      props.onOpenChange(false);
    }
  };

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent data-testid="export-dialog">
        <DialogHeader>
          <DialogTitle>{t("exportCsv")}</DialogTitle>
          <DialogDescription>{t("exportDescription")}</DialogDescription>
        </DialogHeader>
        <table className="w-full text-sm">
          <tbody>
            {rows.map(([key, label, value]) => (
              <tr key={key} className="border-b last:border-b-0" data-testid={`export-${key}`}>
                <th scope="row" className="py-2 text-start font-normal text-muted-foreground">
                  {label}
                </th>
                <td className="py-2 text-end font-medium" data-testid="export-value">
                  {value}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <DialogFooter>
          <Button variant="outline" onClick={() => props.onOpenChange(false)}>
            {t("cancel")}
          </Button>
          <Button onClick={run} data-testid="export-confirm">
            <Download aria-hidden />
            {t("exportConfirm")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
