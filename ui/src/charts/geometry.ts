// Geometry of the small charts the program draws itself: axis ticks, smooth lines through daily
// totals, ring sectors and how many category labels fit.

/**
 * Round ticks from zero up to at least `max`: `count` ticks evenly apart, the step rounded up to
 * 1, 2, 3 … in its first digit for one-digit steps and to 5, 10, 15 … of the next-lower power of
 * ten for longer ones (15, 1 500, 2 500 …). Steps are whole numbers: the axis shows whole amounts.
 */
export function niceTicks(max: number, count = 5): number[] {
  const intervals = Math.max(1, count - 1);
  const rough = Number.isFinite(max) && max > 0 ? max / intervals : 1;
  const digits = Math.floor(Math.log10(rough)) + 1;
  const grain = digits <= 1 ? 1 : 5 * 10 ** (digits - 2);
  const step = Math.max(1, Math.ceil(rough / grain - 1e-9) * grain);
  return Array.from({ length: intervals + 1 }, (_, i) => i * step);
}

export interface Point {
  x: number;
  y: number;
}

/**
 * A smooth path through `points` (x ascending) that never swings beyond its neighbours: cubic
 * pieces whose tangents are limited so that a rise stays a rise and a flat stretch stays flat
 * (monotone cubic interpolation). One point is a bare move, two a straight line.
 */
export function monotonePath(points: readonly Point[]): string {
  const n = points.length;
  if (n === 0) return "";
  const at = (p: Point) => `${round(p.x)},${round(p.y)}`;
  if (n === 1) return `M${at(points[0])}`;
  if (n === 2) return `M${at(points[0])}L${at(points[1])}`;
  const h: number[] = [];
  const slope: number[] = [];
  for (let i = 0; i < n - 1; i++) {
    h.push(points[i + 1].x - points[i].x);
    slope.push(h[i] === 0 ? 0 : (points[i + 1].y - points[i].y) / h[i]);
  }
  const tangent = new Array<number>(n);
  for (let i = 1; i < n - 1; i++) {
    const a = slope[i - 1];
    const b = slope[i];
    const width = h[i - 1] + h[i];
    const mid = width === 0 ? 0 : (a * h[i] + b * h[i - 1]) / width;
    tangent[i] = (Math.sign(a) + Math.sign(b)) * Math.min(Math.abs(a), Math.abs(b), 0.5 * Math.abs(mid)) || 0;
  }
  tangent[0] = h[0] === 0 ? tangent[1] : (3 * slope[0] - tangent[1]) / 2;
  tangent[n - 1] = h[n - 2] === 0 ? tangent[n - 2] : (3 * slope[n - 2] - tangent[n - 2]) / 2;
  let d = `M${at(points[0])}`;
  for (let i = 0; i < n - 1; i++) {
    const p = points[i];
    const q = points[i + 1];
    const third = h[i] / 3;
    d += `C${round(p.x + third)},${round(p.y + tangent[i] * third)},${round(q.x - third)},${round(q.y - tangent[i + 1] * third)},${at(q)}`;
  }
  return d;
}

/**
 * A ring sector between two angles (degrees, 0 at three o'clock, counter-clockwise as on paper),
 * centred at (cx, cy). A whole turn is drawn as two halves, which an SVG arc cannot do in one.
 */
export function sectorPath(cx: number, cy: number, inner: number, outer: number, start: number, end: number): string {
  const sweep = Math.min(360, Math.max(0, end - start));
  if (sweep === 0) return "";
  if (sweep >= 359.999) {
    const half = start + 180;
    return `${sectorPath(cx, cy, inner, outer, start, half)}${sectorPath(cx, cy, inner, outer, half, start + 360)}`;
  }
  const point = (r: number, deg: number) => {
    const rad = (deg * Math.PI) / 180;
    return `${round(cx + r * Math.cos(rad))},${round(cy - r * Math.sin(rad))}`;
  };
  const large = sweep > 180 ? 1 : 0;
  // Counter-clockwise on screen is sweep flag 0 (the y axis points down).
  let d = `M${point(outer, start)}A${round(outer)},${round(outer)},0,${large},0,${point(outer, start + sweep)}`;
  d += inner > 0 ? `L${point(inner, start + sweep)}A${round(inner)},${round(inner)},0,${large},1,${point(inner, start)}Z` : `L${round(cx)},${round(cy)}Z`;
  return d;
}

/** Each value's share of a full turn, as [start, end] angles in order from `startAngle`. */
export function sectorAngles(values: readonly number[], startAngle = 0): [number, number][] {
  const total = values.reduce((sum, v) => sum + Math.max(0, v), 0);
  let angle = startAngle;
  return values.map((v) => {
    const sweep = total > 0 ? (Math.max(0, v) / total) * 360 : 0;
    const range: [number, number] = [angle, angle + sweep];
    angle += sweep;
    return range;
  });
}

/** Write every `step`-th of a run of labels `space` pixels apart, each needing `need` pixels. */
export function labelStep(space: number, need: number): number {
  return space >= need || !(space > 0) ? 1 : Math.ceil(need / space);
}

function round(v: number): string {
  return String(Math.round(v * 100) / 100);
}
