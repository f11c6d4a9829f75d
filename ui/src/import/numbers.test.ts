import { describe, expect, it } from "vitest";
import { detectDecimalMark, parseAmount, type DecimalMark } from "./numbers";

describe("amounts", () => {
  it.each<[string, DecimalMark, number | null]>([
    ["12.50", ".", 12.5],
    ["-12.50", ".", -12.5],
    ["1,234.56", ".", 1234.56],
    ["1 234,56", ",", 1234.56],
    ["1.234,56", ",", 1234.56],
    ["-1.234.567,8", ",", -1234567.8],
    ["1'234.50", ".", 1234.5],
    ["(45.00)", ".", -45],
    ["45.00-", ".", -45],
    ["−7,5", ",", -7.5],
    ["+3", ".", 3],
    ["€ 9,99", ",", 9.99],
    ["12.50 EUR", ".", 12.5],
    ["1\u00a0000,00", ",", 1000],
    ["12,5", ".", null],
    ["1,23,4.00", ".", null],
    ["abc", ".", null],
    ["", ".", null],
    ["1.2.3", ",", null],
  ])("%s with %s → %s", (text, mark, value) => {
    expect(parseAmount(text, mark)).toBe(value);
  });
});

describe("the decimal mark of a file", () => {
  it.each<[string, string[], DecimalMark]>([
    ["points with cents", ["12.50", "3"], "."],
    ["commas with cents", ["12,50", "3"], ","],
    ["both marks: the later one", ["1.234,00"], ","],
    ["both marks, point last", ["1,234.00"], "."],
    ["grouped thousands only", ["1.234.567"], ","],
    ["nothing shows: point", ["1,234", "12"], "."],
  ])("%s", (_, values, mark) => {
    expect(detectDecimalMark(values)).toBe(mark);
  });
});
