// What the add and edit dialogs hold between keystrokes: the values, which checked fields the
// user has left, and whether Save was pressed. Every opening starts over, and a field says what
// is wrong with it only once the user is done with it, never while it is being typed.
import type { DateWarning, LimitProblem } from "@/lib/limits";
import { dateWarning } from "@/lib/limits";
import { expenseProblems, type ExpenseFormValues, type ExpenseProblems } from "./expenseForm";

/** The fields that can refuse a Save, in the order the form shows them. */
export const CHECKED_FIELDS = ["amount", "item", "merchant", "note", "date"] as const;
export type CheckedField = (typeof CHECKED_FIELDS)[number];

export interface ExpenseFormState {
  values: ExpenseFormValues;
  /** Fields the focus has left since the dialog opened. */
  left: readonly CheckedField[];
  /** Save was pressed since the dialog opened: every field speaks. */
  saveTried: boolean;
}

export type ExpenseFormAction =
  /** The dialog opens with these values (the add form's defaults, or the edited row). */
  | { type: "open"; values: ExpenseFormValues }
  | { type: "change"; values: Partial<ExpenseFormValues> }
  | { type: "leave"; field: CheckedField }
  | { type: "saveTried" };

export function openedForm(values: ExpenseFormValues): ExpenseFormState {
  return { values, left: [], saveTried: false };
}

export function expenseFormReducer(state: ExpenseFormState, action: ExpenseFormAction): ExpenseFormState {
  switch (action.type) {
    case "open":
      return openedForm(action.values);
    case "change":
      // A value is kept exactly as the field gives it: a date input half-way through a year
      // ("0002-03-07" on the way to "2025-03-07") or with a cleared part ("") is not judged here.
      return { ...state, values: { ...state.values, ...action.values } };
    case "leave":
      return state.left.includes(action.field) ? state : { ...state, left: [...state.left, action.field] };
    case "saveTried":
      return state.saveTried ? state : { ...state, saveTried: true };
  }
}

export type ShownMessages = Record<CheckedField, LimitProblem | DateWarning | null>;

/**
 * The message under each field: its problem (or, for the date, the far-date warning) once the
 * field was left or Save was pressed; nothing before.
 */
export function shownMessages(state: ExpenseFormState, today: string): ShownMessages {
  const problems = expenseProblems(state.values);
  const out = {} as ShownMessages;
  for (const field of CHECKED_FIELDS) {
    const speaks = state.saveTried || state.left.includes(field);
    const warning = field === "date" && !problems.date ? dateWarning(state.values.date, today) : null;
    out[field] = speaks ? (problems[field] ?? warning) : null;
  }
  return out;
}

/** The first field, in the form's order, that keeps the values from being saved; null when none. */
export function firstRefused(problems: ExpenseProblems): CheckedField | null {
  return CHECKED_FIELDS.find((f) => problems[f] !== null) ?? null;
}
