// A spoken correction answers with the whole corrected list; identities are kept by position
// so a save retried after a correction still overwrites the same rows.
import type { VoiceDraftItem } from "./draft";

export function mergeCorrectionItems(
  previous: readonly VoiceDraftItem[],
  corrected: readonly VoiceDraftItem[],
): VoiceDraftItem[] {
  return corrected.map((item, k) => (k < previous.length ? { ...item, id: previous[k].id } : item));
}

export function appendCorrectionTranscript(
  previous: string,
  correctionLabel: string,
  answerTranscript: string,
): string {
  return `${previous} [${correctionLabel}: ${answerTranscript}]`;
}

/** The fields a card shows that a correction can change; `kind` stands for Recurring and Debt. */
export type MarkedField =
  | "amount"
  | "currency"
  | "item"
  | "categoryId"
  | "walletId"
  | "merchant"
  | "note"
  | "date"
  | "kind"
  | "frequency"
  | "debtDueDate";

/** What each field held before a correction changed it. */
export type FieldChanges = Partial<Record<MarkedField, string>>;

export type ItemKind = "expense" | "recurring" | "debt";

export function itemKind(i: Pick<VoiceDraftItem, "isDebt" | "isRecurring">): ItemKind {
  return i.isDebt ? "debt" : i.isRecurring ? "recurring" : "expense";
}

const TEXT_FIELDS = ["amount", "currency", "item", "categoryId", "walletId", "merchant", "note", "date"] as const;

/**
 * For every item kept through a correction (same id), the fields whose value the correction
 * changed and what they held, so the review can show both: a correction may change a field
 * the user never mentioned. A field that only the changed kind shows (frequency, due date)
 * counts only when the item shows it both before and after.
 */
export function correctionChanges(
  previous: readonly VoiceDraftItem[],
  merged: readonly VoiceDraftItem[],
): Map<string, FieldChanges> {
  const before = new Map(previous.map((i) => [i.id, i]));
  const out = new Map<string, FieldChanges>();
  for (const now of merged) {
    const was = before.get(now.id);
    if (!was) continue;
    const changes: FieldChanges = {};
    for (const f of TEXT_FIELDS) if (was[f].trim() !== now[f].trim()) changes[f] = was[f];
    if (itemKind(was) !== itemKind(now)) changes.kind = itemKind(was);
    if (was.isRecurring && now.isRecurring && was.frequency !== now.frequency) changes.frequency = was.frequency;
    if (was.isDebt && now.isDebt && was.debtDueDate !== now.debtDueDate) changes.debtDueDate = was.debtDueDate;
    if (Object.keys(changes).length > 0) out.set(now.id, changes);
  }
  return out;
}
