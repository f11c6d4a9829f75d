import { describe, expect, it } from "vitest";
import { labelStep, monotonePath, niceTicks, sectorAngles, sectorPath, type Point } from "./geometry";

describe("niceTicks", () => {
  it.each([
    [59, [0, 15, 30, 45, 60]],
    [60, [0, 15, 30, 45, 60]],
    [61, [0, 20, 40, 60, 80]],
    [4558, [0, 1500, 3000, 4500, 6000]],
    [100, [0, 25, 50, 75, 100]],
    [12, [0, 3, 6, 9, 12]],
    [3.2, [0, 1, 2, 3, 4]],
    [0.4, [0, 1, 2, 3, 4]],
    [0, [0, 1, 2, 3, 4]],
    [-5, [0, 1, 2, 3, 4]],
    [Number.NaN, [0, 1, 2, 3, 4]],
    [1_000_001, [0, 300_000, 600_000, 900_000, 1_200_000]],
  ])("up to %s: %j", (max, ticks) => {
    expect(niceTicks(max)).toEqual(ticks);
  });

  it("always reaches the largest value, in whole, evenly spaced steps", () => {
    for (const max of [0.01, 1, 7, 9.99, 10, 99, 101, 999, 1234.56, 87_654, 3_000_000.5]) {
      const ticks = niceTicks(max);
      expect(ticks).toHaveLength(5);
      expect(ticks[4]).toBeGreaterThanOrEqual(max);
      const step = ticks[1];
      expect(Number.isInteger(step)).toBe(true);
      ticks.forEach((t, i) => expect(t).toBe(i * step));
      // Not wastefully high: the top tick stays within a step and a half of the value.
      expect(ticks[4]).toBeLessThan(Math.max(max, 4) + 1.5 * step);
    }
  });
});

/** The points a path's pieces end at, and each cubic piece's control points. */
function pieces(d: string) {
  const numbers = (s: string) => s.split(",").map(Number);
  const start = numbers(/^M([^CL]+)/.exec(d)![1]);
  const curves = [...d.matchAll(/C([^C]+)/g)].map((m) => numbers(m[1]));
  return { start, curves };
}

describe("monotonePath", () => {
  const through = (ys: number[]): Point[] => ys.map((y, i) => ({ x: i * 10, y }));

  it("passes through every point", () => {
    const points = through([50, 20, 35, 35, 0, 80]);
    const { start, curves } = pieces(monotonePath(points));
    expect(start).toEqual([0, 50]);
    expect(curves.map((c) => [c[4], c[5]])).toEqual(points.slice(1).map((p) => [p.x, p.y]));
  });

  it("never swings beyond the two points a piece joins, and keeps a flat stretch flat", () => {
    const ys = [50, 20, 35, 35, 0, 80, 79, 200, 10];
    const { curves } = pieces(monotonePath(through(ys)));
    curves.forEach((c, i) => {
      const [lo, hi] = [Math.min(ys[i], ys[i + 1]), Math.max(ys[i], ys[i + 1])];
      for (const y of [c[1], c[3]]) {
        expect(y).toBeGreaterThanOrEqual(lo - 1e-9);
        expect(y).toBeLessThanOrEqual(hi + 1e-9);
      }
    });
    // 35 → 35: both control points on the line.
    expect([curves[2][1], curves[2][3]]).toEqual([35, 35]);
  });

  it.each([
    [[], ""],
    [[{ x: 5, y: 7 }], "M5,7"],
    [
      [
        { x: 0, y: 1 },
        { x: 10, y: 2 },
      ],
      "M0,1L10,2",
    ],
  ])("few points: %j", (points, d) => {
    expect(monotonePath(points)).toBe(d);
  });

  it("copes with points at the same x", () => {
    const d = monotonePath([
      { x: 0, y: 0 },
      { x: 0, y: 10 },
      { x: 10, y: 5 },
    ]);
    expect(d).not.toMatch(/NaN|Infinity/);
  });
});

describe("sectorAngles", () => {
  it("shares a full turn in proportion, in order", () => {
    expect(sectorAngles([1, 1, 2])).toEqual([
      [0, 90],
      [90, 180],
      [180, 360],
    ]);
  });
  it("gives nothing to negative or absent amounts, and no angle at all when there is no total", () => {
    expect(sectorAngles([3, -1, 1])).toEqual([
      [0, 270],
      [270, 270],
      [270, 360],
    ]);
    expect(sectorAngles([0, 0])).toEqual([
      [0, 0],
      [0, 0],
    ]);
  });
});

describe("sectorPath", () => {
  it("starts at three o'clock and turns counter-clockwise on screen", () => {
    // A quarter from 0° to 90°: from the right of the centre up to the top.
    expect(sectorPath(100, 100, 50, 80, 0, 90)).toBe("M180,100A80,80,0,0,0,100,20L100,50A50,50,0,0,1,150,100Z");
  });
  it("draws a whole turn as two halves and an empty sector as nothing", () => {
    const whole = sectorPath(100, 100, 50, 80, 0, 360);
    expect(whole.match(/A80,80/g)).toHaveLength(2);
    expect(whole).not.toMatch(/NaN/);
    expect(sectorPath(100, 100, 50, 80, 45, 45)).toBe("");
  });
  it("marks arcs over half a turn as large", () => {
    expect(sectorPath(0, 0, 0, 10, 0, 270)).toMatch(/^M10,0A10,10,0,1,0,/);
  });
});

describe("labelStep", () => {
  it.each([
    [20, 14, 1],
    [14, 14, 1],
    [13, 14, 2],
    [5, 14, 3],
    [0, 14, 1],
  ])("%s px apart, %s px each: every %s-th", (space, need, step) => {
    expect(labelStep(space, need)).toBe(step);
  });
});
