// The paged table of the filtered expenses, or the empty text.
import { Pencil, Receipt, Trash2 } from "lucide-react";
import { useTranslations } from "use-intl";
import type { Category, HomeExpense, Wallet } from "@/backend/types";
import { Button } from "@/components/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { formatCount, formatFixedDate, formatPlainAmount } from "@/i18n/format";
import { pageCount, pageRows } from "./derive";

export function ExpenseTable(props: {
  rows: readonly HomeExpense[];
  page: number;
  onPage: (page: number) => void;
  categoriesById: ReadonlyMap<string, Category>;
  walletsById: ReadonlyMap<string, Wallet>;
  onEdit: (e: HomeExpense) => void;
  onDelete: (e: HomeExpense) => void;
}) {
  const t = useTranslations("account.expenses");
  const ta = useTranslations("account.addExpense");
  const pages = pageCount(props.rows.length);
  const page = Math.min(props.page, pages);
  const visible = pageRows(props.rows, page);

  return (
    <Card data-testid="expense-table">
      <CardHeader>
        <CardTitle>{t("recentExpenses")}</CardTitle>
      </CardHeader>
      <CardContent>
        {props.rows.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-10 text-center" data-testid="expenses-empty">
            <Receipt className="size-10 text-muted-foreground" aria-hidden />
            <p className="font-medium">{t("noExpenses")}</p>
            <p className="text-sm text-muted-foreground">{t("noExpensesDescription")}</p>
          </div>
        ) : (
          <>
            <table className="w-full text-sm">
              <thead className="text-muted-foreground">
                <tr className="border-b text-start">
                  <th className="py-2 pe-2 text-start font-medium">{t("date")}</th>
                  <th className="py-2 pe-2 text-start font-medium">{t("item")}</th>
                  <th className="py-2 pe-2 text-end font-medium">{t("amount")}</th>
                  <th className="hidden py-2 pe-2 text-start font-medium sm:table-cell">{t("category")}</th>
                  <th className="hidden py-2 pe-2 text-start font-medium md:table-cell">{t("wallet")}</th>
                  <th className="py-2 text-end font-medium">{t("actions")}</th>
                </tr>
              </thead>
              <tbody>
                {visible.map((e) => (
                  <tr key={e.id} className="group border-b last:border-0 hover:bg-muted/50" data-testid="expense-row">
                    <td className="py-2 pe-2 whitespace-nowrap">{formatFixedDate(e.date)}</td>
                    <td className="py-2 pe-2">{e.item}</td>
                    <td className="py-2 pe-2 text-end whitespace-nowrap tabular-nums" dir="ltr">
                      {formatPlainAmount(e.amount, e.currency)}
                    </td>
                    <td className="hidden py-2 pe-2 sm:table-cell">
                      {(e.category_id && props.categoriesById.get(e.category_id)?.name) || t("uncategorized")}
                    </td>
                    <td className="hidden py-2 pe-2 md:table-cell">
                      {(e.wallet_id && props.walletsById.get(e.wallet_id)?.name) || "—"}
                    </td>
                    <td className="py-1 text-end whitespace-nowrap">
                      {/* Shown while the pointer is over the row, while the focus is in it, and
                          always where there is no hovering pointer (touch screens). */}
                      <span
                        data-testid="expense-row-actions"
                        className="inline-flex gap-1 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100 [@media(hover:none)]:opacity-100">
                        <Button variant="ghost" size="icon" aria-label={ta("editTitle")} onClick={() => props.onEdit(e)}>
                          <Pencil />
                        </Button>
                        <Button
                          variant="ghost"
                          size="icon"
                          className="text-destructive hover:text-destructive"
                          aria-label={t("deleteTitle")}
                          onClick={() => props.onDelete(e)}
                        >
                          <Trash2 />
                        </Button>
                      </span>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
            {props.rows.length > 10 && (
              <div className="mt-4 flex items-center justify-between" data-testid="pager">
                <span className="text-sm text-muted-foreground">
                  {t("pageStatus", { page: formatCount(page), total: formatCount(pages) })}
                </span>
                <div className="flex gap-2">
                  <Button variant="outline" size="sm" disabled={page <= 1} onClick={() => props.onPage(page - 1)}>
                    {t("previousPage")}
                  </Button>
                  <Button variant="outline" size="sm" disabled={page >= pages} onClick={() => props.onPage(page + 1)}>
                    {t("nextPage")}
                  </Button>
                </div>
              </div>
            )}
          </>
        )}
      </CardContent>
    </Card>
  );
}
