import { describe, expect, it } from "vitest";
import type { ExchangeRate } from "@/backend/types";
import { currencyGroups, matchesSearch, ratesDay, selectedLines, type CatalogueRow } from "./currencies";
import { addCode, addWord, moveItem, removeAll, storedList } from "./lists";

const row = (code: string, symbol: string, display_name: string, is_popular: boolean | null): CatalogueRow => ({ code, symbol, display_name, is_popular: is_popular as boolean });

// In code order, as the catalogue is loaded.
const catalogue = [
  row("AED", "د.إ", "UAE Dirham", false),
  row("EUR", "€", "Euro", true),
  row("GBP", "£", "British Pound", true),
  row("JPY", "¥", "Japanese Yen", null),
  row("MAD", "DH", "Moroccan Dirham", true),
  row("SEK", "kr", "Swedish Krona", false),
  row("USD", "$", "US Dollar", true),
];
const codes = (rows: readonly CatalogueRow[]) => rows.map((r) => r.code);

describe("currency search", () => {
  it.each([
    ["empty text shows all", "", codes(catalogue)],
    ["only spaces show all", "   ", codes(catalogue)],
    ["a tab and a newline show all", "\t\n", codes(catalogue)],
    ["code in lower case", "eur", ["EUR"]],
    ["code in mixed capitals", "eUr", ["EUR"]],
    ["name, any capitals", "DIRHAM", ["AED", "MAD"]],
    ["symbol as stored", "€", ["EUR"]],
    ["an Arabic symbol", "د.إ", ["AED"]],
    // lower-cased, so a capital symbol never matches as typed ...
    ["capital symbol DH is lower-cased first", "DH", []],
    // ... and "dh" finds no lower-case symbol either
    ["lower-case dh", "dh", []],
    ["symbol kr, also inside Krona", "kr", ["SEK"]],
    // not trimmed: the blank must be in the name or symbol
    ["trailing blank", "dirham ", []],
    ["blank inside a name", "us ", ["USD"]],
    ["leading blank", " pound", ["GBP"]],
    ["nothing matches", "xyz", []],
  ])("%s (%j)", (_name, search, expected) => {
    expect(codes(catalogue.filter((r) => matchesSearch(r, search)))).toEqual(expected);
  });
});

describe("catalogue groups", () => {
  it.each([
    ["nothing selected, no search", [], "", { popular: ["EUR", "GBP", "MAD", "USD"], all: ["AED", "JPY", "SEK"] }],
    ["selected codes leave the groups", ["USD", "AED"], "", { popular: ["EUR", "GBP", "MAD"], all: ["JPY", "SEK"] }],
    ["a null popularity counts as not popular", [], "yen", { popular: [], all: ["JPY"] }],
    ["search narrows both groups", [], "dirham", { popular: ["MAD"], all: ["AED"] }],
    ["a selected match is never offered", ["MAD"], "dirham", { popular: [], all: ["AED"] }],
    ["no match empties both", [], "zzz", { popular: [], all: [] }],
  ] as const)("%s", (_name, selected, search, expected) => {
    const g = currencyGroups(catalogue, selected, search);
    expect({ popular: codes(g.popular), all: codes(g.all) }).toEqual(expected);
  });
});

describe("selected lines", () => {
  it.each([
    ["all known: the first is main", ["MAD", "EUR"], [["MAD", 0, true], ["EUR", 1, false]]],
    ["an unknown code keeps its place and carries no line", ["EUR", "XXX", "USD"], [["EUR", 0, true], ["USD", 2, false]]],
    ["an unknown first code: no line is main", ["XXX", "USD"], [["USD", 1, false]]],
    ["empty", [], []],
  ] as const)("%s", (_name, list, expected) => {
    expect(selectedLines(list, catalogue).map((l) => [l.code, l.index, l.main])).toEqual(expected);
  });
});

describe("whole-list edits", () => {
  it.each([
    ["appends a code", ["USD"], "EUR", ["USD", "EUR"]],
    ["ignores a listed code", ["USD", "EUR"], "EUR", null],
    ["adds to an empty list", [], "MAD", ["MAD"]],
  ] as const)("add: %s", (_name, list, code, expected) => {
    expect(addCode(list, code)).toEqual(expected);
  });

  it.each([
    ["removes every occurrence", ["USD", "EUR", "USD"], "USD", ["EUR"]],
    ["removing the first makes the next main", ["MAD", "EUR", "USD"], "MAD", ["EUR", "USD"]],
    ["removing the last leaves an empty list", ["USD"], "USD", []],
    ["an absent value changes nothing", ["USD"], "EUR", ["USD"]],
  ] as const)("remove: %s", (_name, list, value, expected) => {
    expect(removeAll(list, value)).toEqual(expected);
  });

  it.each([
    ["second up becomes main", ["USD", "EUR", "MAD"], 1, -1, ["EUR", "USD", "MAD"]],
    ["first down", ["USD", "EUR", "MAD"], 0, 1, ["EUR", "USD", "MAD"]],
    ["last up", ["USD", "EUR", "MAD"], 2, -1, ["USD", "MAD", "EUR"]],
    ["first up is no move", ["USD", "EUR"], 0, -1, null],
    ["last down is no move", ["USD", "EUR"], 1, 1, null],
    ["outside the list", ["USD"], 3, -1, null],
    ["past an unknown code", ["EUR", "XXX", "USD"], 2, -1, ["EUR", "USD", "XXX"]],
  ] as const)("move: %s", (_name, list, index, direction, expected) => {
    expect(moveItem(list, index, direction)).toEqual(expected);
  });

  it("moves without touching the list it was given", () => {
    const list = ["USD", "EUR"];
    moveItem(list, 1, -1);
    expect(list).toEqual(["USD", "EUR"]);
  });

  it.each([
    ["null is empty", null, []],
    ["undefined is empty", undefined, []],
    ["a list is copied", ["a", "b"], ["a", "b"]],
  ] as const)("stored list: %s", (_name, value, expected) => {
    expect(storedList(value)).toEqual(expected);
  });
});

describe("dictionary words", () => {
  it.each([
    ["a word is appended and the field cleared", ["Marjane"], "Carrefour", { list: ["Marjane", "Carrefour"], input: "" }],
    ["blanks around a word are dropped", [], "  Hanout  ", { list: ["Hanout"], input: "" }],
    ["blanks inside are kept", [], " Bab Doukkala ", { list: ["Bab Doukkala"], input: "" }],
    ["a word already listed: nothing", ["Marjane"], "Marjane", null],
    ["already listed once trimmed: nothing", ["Marjane"], " Marjane ", null],
    ["other capitals are another word", ["Marjane"], "marjane", { list: ["Marjane", "marjane"], input: "" }],
    ["only blanks: nothing", ["Marjane"], " \t ", null],
    ["empty: nothing", [], "", null],
    ["Arabic text", [], " مرجان ", { list: ["مرجان"], input: "" }],
  ] as const)("%s", (_name, list, input, expected) => {
    expect(addWord(list, input)).toEqual(expected);
  });

  it("removes every copy of a word", () => {
    expect(removeAll(["a", "b", "a"], "a")).toEqual(["b"]);
  });
});

describe("the day the rates are from", () => {
  const rates: ExchangeRate[] = [
    { currency_code: "USD", rate_to_usd: 1, as_of: "2026-12-17" },
    { currency_code: "EUR", rate_to_usd: 0.86, as_of: "2026-12-17" },
    { currency_code: "MAD", rate_to_usd: 9.25, as_of: "2026-12-01" },
    { currency_code: "ZZZ", rate_to_usd: 0, as_of: "2020-01-01" },
    { currency_code: "YYY", rate_to_usd: 2, as_of: null },
    { currency_code: "XXX", rate_to_usd: 2, as_of: "not a day" },
  ];
  it.each([
    [["EUR", "USD"], "2026-12-17"],
    [["EUR", "MAD"], "2026-12-01"], // a currency the source leaves out keeps its older day
    [[], "2026-12-17"], // nothing selected: the figures are in dollars
    [["ZZZ"], null], // a rate of 0 is no rate
    [["YYY", "XXX"], null],
    [["JPY"], null],
    [["JPY", "EUR"], "2026-12-17"],
  ])("%j → %s", (selected, day) => {
    expect(ratesDay(selected, rates)).toBe(day);
  });
  it("is none before the rates arrive", () => {
    expect(ratesDay(["EUR"], [])).toBeNull();
  });
});
