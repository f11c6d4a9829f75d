import { describe, expect, it } from "vitest";
import { CATEGORY_COLORS } from "@/settings/rows";
import { colorDistance, furthestColor } from "./colorDistance";

// The starter rows' colours, as a new account has them.
const STARTER_CATEGORIES = ["#F97316", "#22C55E", "#3B82F6", "#EC4899", "#EAB308", "#EF4444", "#8B5CF6", "#64748B"];
const STARTER_WALLETS = ["#3B82F6", "#10B981"];

describe("colorDistance", () => {
  it.each([
    ["the same colour", "#3B82F6", "#3b82f6", 0, 0.001],
    ["black and white", "#000000", "#FFFFFF", 99.9, 100.1],
    ["two blues close together", "#007AFF", "#3B82F6", 0, 20],
    ["blue and orange far apart", "#007AFF", "#FF9500", 100, Infinity],
  ])("%s", (_n, a, b, low, high) => {
    const d = colorDistance(a, b);
    expect(d).toBeGreaterThanOrEqual(low);
    expect(d).toBeLessThanOrEqual(high);
  });

  it("a text that is no colour is infinitely far, so it never decides the choice", () => {
    expect(colorDistance("blue", "#000000")).toBe(Infinity);
    expect(furthestColor(["#000000", "#FFFFFF"], ["oops"])).toBe("#000000");
  });
});

describe("furthestColor", () => {
  it("with nothing in use: the palette's first colour", () => {
    expect(furthestColor(CATEGORY_COLORS, [])).toBe(CATEGORY_COLORS[0]);
  });

  it("a new account's next category is not Transport's blue, nor near any starter colour", () => {
    const chosen = furthestColor(CATEGORY_COLORS, STARTER_CATEGORIES);
    expect(chosen).not.toBe("#007AFF");
    const nearest = Math.min(...STARTER_CATEGORIES.map((c) => colorDistance(chosen, c)));
    // Each other palette colour lies at least as close to some starter colour.
    for (const other of CATEGORY_COLORS) {
      expect(Math.min(...STARTER_CATEGORIES.map((c) => colorDistance(other, c)))).toBeLessThanOrEqual(nearest);
    }
    expect(nearest).toBeGreaterThan(colorDistance("#007AFF", "#3B82F6"));
  });

  it("colours chosen one after another keep apart: no palette colour is taken twice while others are free", () => {
    const used = [...STARTER_WALLETS];
    for (let k = 0; k < CATEGORY_COLORS.length; k++) used.push(furthestColor(CATEGORY_COLORS, used));
    expect(new Set(used.slice(STARTER_WALLETS.length)).size).toBe(CATEGORY_COLORS.length);
  });
});
