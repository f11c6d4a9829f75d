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
