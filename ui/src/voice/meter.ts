// Level meter and timer arithmetic of the recording view.

export const BAR_COUNT = 18;
export const LIMIT_SECONDS = 30;
/** Level shown for a whole recording when no analyser could be attached. */
export const FIXED_LEVEL = 0.35;

/** Loudness 0–1 from the analyser's byte magnitudes. */
export function levelFromBins(bins: ArrayLike<number>): number {
  if (bins.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < bins.length; i++) sum += bins[i];
  return Math.min(1, sum / bins.length / 90);
}

/** Height in pixels of bar `i` (0–17) at `level`. */
export function barHeight(i: number, level: number): number {
  return 12 + Math.max(0.12, level) * (0.45 + ((7 * i) % 5) * 0.12) * (58 - 2 * Math.abs(i - 8.5));
}

export function timerText(elapsed: number): string {
  const s = Math.max(0, Math.min(LIMIT_SECONDS, Math.floor(elapsed)));
  return `0:${String(s).padStart(2, "0")} / 0:30`;
}

export const HINT_KEYS = ["hint", "hintTransport", "hintDining", "hintBills"] as const;
export const HINT_INTERVAL_MS = 6000;

export function nextHint(index: number): number {
  return (index + 1) % HINT_KEYS.length;
}
