import { describe, expect, it } from "vitest";
import { barHeight, levelFromBins, nextHint, timerText } from "./meter";

describe("barHeight", () => {
  // 12 + max(0.12, level) × (0.45 + ((7i) mod 5) × 0.12) × (58 − 2|i − 8.5|)
  it.each([
    [0, 1, 12 + 1 * 0.45 * 41],
    [1, 1, 12 + 1 * (0.45 + 2 * 0.12) * 43],
    [8, 1, 12 + 1 * (0.45 + 1 * 0.12) * 57],
    [9, 1, 12 + 1 * (0.45 + 3 * 0.12) * 57],
    [17, 1, 12 + 1 * (0.45 + 4 * 0.12) * 41],
    [3, 0.5, 12 + 0.5 * (0.45 + 1 * 0.12) * 47],
    [0, 0, 12 + 0.12 * 0.45 * 41],
    [5, 0.05, 12 + 0.12 * (0.45 + 0 * 0.12) * 51],
  ])("bar %i at level %s", (i, level, want) => {
    expect(barHeight(i, level)).toBeCloseTo(want, 10);
  });
});

describe("levelFromBins", () => {
  it.each([
    [new Uint8Array(128), 0],
    [new Uint8Array(128).fill(45), 0.5],
    [new Uint8Array(128).fill(90), 1],
    [new Uint8Array(128).fill(255), 1],
    [Uint8Array.from({ length: 128 }, (_, k) => (k < 64 ? 90 : 0)), 0.5],
  ])("bins → %s", (bins, want) => {
    expect(levelFromBins(bins)).toBeCloseTo(want as number, 10);
  });
});

describe("timerText", () => {
  it.each([
    [0, "0:00 / 0:30"],
    [7, "0:07 / 0:30"],
    [10, "0:10 / 0:30"],
    [30, "0:30 / 0:30"],
    [31, "0:30 / 0:30"],
  ])("%i → %s", (s, want) => expect(timerText(s)).toBe(want));
});

describe("hint rotation", () => {
  it.each([
    [0, 1],
    [1, 2],
    [2, 3],
    [3, 0],
  ])("%i → %i", (a, b) => expect(nextHint(a)).toBe(b));
});
