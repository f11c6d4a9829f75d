import { describe, expect, it } from "vitest";
import { demoSetFor, step, swipeStep } from "./demoExamples";

describe("demonstration sets", () => {
  it.each([
    ["en", "🌍 International", "€25.00"],
    ["fr", "🇫🇷 France", "25,00 €"],
    ["es", "🇪🇸 España", "43,20 €"],
    ["ar", "🇲🇦 المغرب", "430 د.م."],
    ["de", "🌍 International", "€25.00"],
    ["", "🌍 International", "€25.00"],
  ])("%s shows %s", (locale, label, firstAmount) => {
    const set = demoSetFor(locale);
    expect(set.label).toBe(label);
    expect(set.examples).toHaveLength(4);
    expect(set.examples[0].amount).toBe(firstAmount);
  });
});

describe("moving through the examples", () => {
  it.each([
    [0, 1, 4, 1],
    [3, 1, 4, 0],
    [0, -1, 4, 3],
    [2, -1, 4, 1],
    [0, 5, 4, 1],
    [0, 1, 0, 0],
  ])("from %i by %i of %i gives %i", (index, delta, count, expected) => {
    expect(step(index, delta, count)).toBe(expected);
  });

  it.each([
    [100, 52, 1], // left by 48: next
    [100, 148, -1], // right by 48: previous
    [100, 53, 0], // 47: nothing
    [100, 147, 0],
    [100, 100, 0],
  ])("a swipe from %i to %i moves %i", (start, end, expected) => {
    expect(swipeStep(start, end)).toBe(expected);
  });
});
