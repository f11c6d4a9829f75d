// Turns the items answered by ai-process into review items checked against the user's own
// categories, wallets and offered currencies. Anything unusable is dropped or defaulted; an amount
// too large to store is left empty for the review to ask for.
import type { Category, Currency, Wallet } from "@/backend/types";
import { isCalendarDate, todayLocal } from "@/lib/calendarDate";
import { MAX_AMOUNT } from "@/lib/limits";
import {
  defaultCategoryId,
  defaultCurrency,
  defaultWalletId,
  newItemId,
  type VoiceDraftItem,
} from "./draft";

export interface NormalizeContext {
  categories: readonly Pick<Category, "id">[];
  wallets: readonly Pick<Wallet, "id" | "name">[];
  offered: readonly Pick<Currency, "code">[];
  locale: string;
  today?: string;
  makeId?: () => string;
}

function readAmount(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return Number(value);
  return Number.NaN;
}

/** JSON truthiness of the answer's flags: only false, null, 0, "" and absence are false. */
export function answerFlag(value: unknown): boolean {
  return !(value === undefined || value === null || value === false || value === 0 || value === "");
}

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function lower(value: string, locale: string): string {
  try {
    return value.toLocaleLowerCase(locale);
  } catch {
    return value.toLowerCase();
  }
}

export function matchWallet(
  answer: unknown,
  wallets: readonly Pick<Wallet, "id" | "name">[],
  locale: string,
  fallback: string,
): string {
  if (typeof answer !== "string") return fallback;
  const wanted = answer.trim();
  if (wallets.some((w) => w.id === wanted)) return wanted;
  const key = lower(wanted, locale);
  let found: string | null = null;
  for (const w of wallets) if (lower(w.name, locale) === key) found = w.id; // last one wins
  return found ?? fallback;
}

export function normalizeItems(expenses: unknown, ctx: NormalizeContext): VoiceDraftItem[] {
  if (!Array.isArray(expenses)) return [];
  const category = defaultCategoryId(ctx.categories);
  const wallet = defaultWalletId(ctx.wallets);
  const currency = defaultCurrency(ctx.offered as Currency[]);
  const today = ctx.today ?? todayLocal();
  const makeId = ctx.makeId ?? newItemId;
  const out: VoiceDraftItem[] = [];
  for (const raw of expenses) {
    if (raw === null || typeof raw !== "object") continue;
    const e = raw as Record<string, unknown>;
    const amount = readAmount(e.amount);
    if (!(amount > 0)) continue;
    const item = text(e.item);
    if (item === "") continue;
    const code = typeof e.currency === "string" ? e.currency.toUpperCase() : "";
    const isDebt = answerFlag(e.is_debt);
    const frequency =
      e.frequency === undefined || e.frequency === null || e.frequency === ""
        ? "monthly"
        : String(e.frequency);
    out.push({
      id: makeId(),
      // An amount past what can be stored is shown empty for the user to give, never dropped.
      amount: amount > MAX_AMOUNT ? "" : String(amount),
      currency: ctx.offered.some((c) => c.code === code) ? code : currency,
      item,
      categoryId:
        typeof e.category === "string" && ctx.categories.some((c) => c.id === e.category)
          ? e.category
          : category,
      walletId: matchWallet(e.wallet, ctx.wallets, ctx.locale, wallet),
      merchant: text(e.merchant),
      note: text(e.note),
      date: isCalendarDate(e.date) ? e.date : today,
      isDebt,
      isRecurring: answerFlag(e.is_recurring) && !isDebt,
      frequency,
      debtDueDate: isCalendarDate(e.due_date) ? e.due_date : "",
    });
  }
  return out;
}
