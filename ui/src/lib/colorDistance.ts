// How far apart two colours look, for choosing a new row's colour that stands apart from the
// colours already in use. Distances are taken in CIE L*a*b* (D65), where equal distances look
// roughly equally different, unlike distances between RGB triples.

type Lab = readonly [number, number, number];

function channel(hex: string, at: number): number {
  const c = parseInt(hex.slice(at, at + 2), 16) / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

function lab(hex: string): Lab | null {
  if (!/^#[0-9a-f]{6}$/i.test(hex)) return null;
  const r = channel(hex, 1);
  const g = channel(hex, 3);
  const b = channel(hex, 5);
  const x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const f = (t: number) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116);
  return [116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))];
}

/** The CIE 1976 colour difference of two `#RRGGBB` colours; Infinity when either is not one. */
export function colorDistance(a: string, b: string): number {
  const p = lab(a);
  const q = lab(b);
  if (!p || !q) return Infinity;
  return Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

/**
 * The palette colour whose nearest colour in use is furthest away; among equals the first in
 * the palette. With nothing in use, the palette's first colour.
 */
export function furthestColor(palette: readonly string[], inUse: readonly string[]): string {
  let best = palette[0];
  let bestGap = -1;
  for (const candidate of palette) {
    const gap = Math.min(Infinity, ...inUse.map((c) => colorDistance(candidate, c)));
    if (gap > bestGap) {
      best = candidate;
      bestGap = gap;
    }
  }
  return best;
}
