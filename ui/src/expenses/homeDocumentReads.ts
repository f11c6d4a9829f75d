// The reads the Home document starts before its modules have loaded (see workspace/documentReads):
// the month's part of the list and the small lists the screen draws with. Each is the request the
// screen's own query makes, parameter for parameter; the whole list is not among them, it waits
// for the part.
// Relative imports: the build configuration reads this module too.
import { HOME_EXPENSE_COLUMNS } from "../backend/types";
import type { DocumentRead } from "../workspace/documentReads";

export const homeDocumentReads: readonly DocumentRead[] = [
  {
    name: "recent",
    table: "expenses",
    params: [
      ["select", HOME_EXPENSE_COLUMNS],
      ["deleted_at", "is.null"],
      ["date", "gte.{month}"],
      ["order", "date.desc,created_at.asc,id.asc"],
    ],
    marks: ["recent-request", "recent-parsed"],
  },
  { name: "categories", table: "categories", params: [["select", "*"], ["is_enabled", "eq.true"], ["order", "sort_order.asc"]] },
  { name: "wallets", table: "wallets", params: [["select", "*"], ["is_enabled", "eq.true"], ["order", "sort_order.asc"]] },
  { name: "settings", table: "settings", params: [["select", "*"]] },
  { name: "exchangeRates", table: "exchange_rates", params: [["select", "*"]] },
  { name: "currencies", table: "currencies", params: [["select", "*"], ["order", "code.asc"]] },
];
