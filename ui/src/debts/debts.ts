// The debt book's own rules: the two sections, the overdue moment, the status badge, and the
// dialog's values, check and write payloads. Pure, so every rule is tested without React.
import { DEBT_DIRECTIONS, type Debt, type DebtDirection } from "@/backend/types";
import { calendarDateAtLocalTime } from "@/lib/calendarDate";
import { amountOf, textOrNull } from "@/lib/formText";
import { amountProblem, dateProblem, MAX_LENGTH, tooLong, type LimitProblem } from "@/lib/limits";

export const DIRECTION_KEYS = {
  unspecified: "unspecified",
  owed_by_me: "owedByMe",
  owed_to_me: "owedToMe",
} as const satisfies Record<DebtDirection, string>;

/** The message key of a stored direction; anything unknown reads as "unspecified". */
export function directionKey(direction: unknown): (typeof DIRECTION_KEYS)[DebtDirection] {
  return Object.hasOwn(DIRECTION_KEYS, direction as string) ? DIRECTION_KEYS[direction as DebtDirection] : "unspecified";
}

export function isSettled(d: Pick<Debt, "is_settled">): boolean {
  return d.is_settled === true;
}

/** Splits the loaded list in two, each keeping the backend's order. */
export function debtSections<T extends Pick<Debt, "is_settled">>(debts: readonly T[]): { active: T[]; settled: T[] } {
  const active: T[] = [];
  const settled: T[] = [];
  for (const d of debts) (isSettled(d) ? settled : active).push(d);
  return { active, settled };
}

/** Unsettled, dated, and 23:59:59.000 local time of the due day lies strictly before `now`. */
export function isOverdue(d: Pick<Debt, "is_settled" | "due_date">, now: Date): boolean {
  if (isSettled(d) || !d.due_date) return false;
  const lastSecond = calendarDateAtLocalTime(d.due_date, 23, 59, 59, 0);
  return lastSecond !== null && lastSecond.getTime() < now.getTime();
}

export type DebtBadge =
  | { kind: "settled" }
  | { kind: "overdue" }
  | { kind: "direction"; key: (typeof DIRECTION_KEYS)[DebtDirection] };

export function debtBadge(d: Pick<Debt, "is_settled" | "due_date" | "direction">, now: Date): DebtBadge {
  if (isSettled(d)) return { kind: "settled" };
  if (isOverdue(d, now)) return { kind: "overdue" };
  return { kind: "direction", key: directionKey(d.direction) };
}

export interface DebtFormValues {
  amount: string;
  currency: string;
  description: string;
  person: string;
  direction: DebtDirection;
  dueDate: string;
}

export function emptyDebtForm(currency: string): DebtFormValues {
  return { amount: "", currency, description: "", person: "", direction: "unspecified", dueDate: "" };
}

export function debtFormFrom(d: Debt): DebtFormValues {
  return {
    amount: String(Number(d.amount)),
    currency: d.currency,
    description: d.description,
    person: d.person ?? "",
    direction: (DEBT_DIRECTIONS as readonly string[]).includes(d.direction) ? d.direction : "unspecified",
    dueDate: d.due_date ?? "",
  };
}

export type DebtProblems = Record<"amount" | "description" | "person" | "dueDate", LimitProblem | null>;

/** Why each field keeps Save disabled (null: nothing); texts are checked as they are stored (trimmed). */
export function debtProblems(
  v: Pick<DebtFormValues, "amount" | "description"> & Partial<Pick<DebtFormValues, "person" | "dueDate">>,
): DebtProblems {
  const description = v.description.trim();
  return {
    amount: amountProblem(v.amount),
    description: description === "" ? "descriptionMissing" : tooLong(description, MAX_LENGTH.item) ? "textTooLong" : null,
    person: tooLong((v.person ?? "").trim(), MAX_LENGTH.person) ? "textTooLong" : null,
    dueDate: dateProblem(v.dueDate ?? "", true),
  };
}

export function canSaveDebt(
  v: Pick<DebtFormValues, "amount" | "description"> & Partial<Pick<DebtFormValues, "person" | "dueDate">>,
  running: boolean,
): boolean {
  return !running && Object.values(debtProblems(v)).every((p) => p === null);
}

export interface DebtFields {
  amount: number;
  currency: string;
  description: string;
  person: string | null;
  direction: DebtDirection;
  due_date: string | null;
}

export function debtFields(v: DebtFormValues): DebtFields {
  return {
    amount: amountOf(v.amount),
    currency: v.currency,
    description: v.description.trim(),
    person: textOrNull(v.person),
    direction: v.direction,
    due_date: v.dueDate === "" ? null : v.dueDate,
  };
}

/** A new row: the fields plus a client-made id and the owner; `is_settled` keeps its default. */
export function debtInsert(v: DebtFormValues, id: string, userId: string): DebtFields & { id: string; user_id: string } {
  return { ...debtFields(v), id, user_id: userId };
}

/** Settling or reopening the row as it is displayed. */
export function settlementPatch(
  d: Pick<Debt, "is_settled">,
  now: Date,
): { is_settled: boolean; settled_at: string | null } {
  const settle = !isSettled(d);
  return { is_settled: settle, settled_at: settle ? now.toISOString() : null };
}
