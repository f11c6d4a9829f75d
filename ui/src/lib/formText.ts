// Turning what a dialog's text fields hold into stored values.

/** An amount field's number; empty or non-numeric text counts as zero. */
export function amountOf(text: string): number {
  const n = Number(text.trim() === "" ? 0 : text);
  return Number.isFinite(n) ? n : 0;
}

/** Optional text: trimmed, or null when nothing but white space was typed. */
export function textOrNull(text: string): string | null {
  const t = text.trim();
  return t === "" ? null : t;
}
