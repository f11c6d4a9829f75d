import { furthestColor } from "@/lib/colorDistance";
import { describe, expect, it } from "vitest";
import type { Category, Wallet } from "@/backend/types";
import { iconTable } from "@/workspace/icons";
import {
  CATEGORY_COLORS,
  canSaveRow,
  categoryFields,
  categoryFormFrom,
  categoryInsert,
  descriptionValue,
  displayOrder,
  emptyCategoryForm,
  emptyWalletForm,
  getCategoryIcons,
  getWalletIcons,
  goalText,
  goalValue,
  moveOutcome,
  moveWrites,
  nextSortOrder,
  tileBackground,
  walletFields,
  walletFormFrom,
  walletInsert,
} from "./rows";

const r = (id: string, sort_order: number) => ({ id, sort_order });
const ids = (rows: readonly { id: string }[]) => rows.map((x) => x.id);

describe("display order", () => {
  it.each([
    ["ascending by sort_order", [r("c", 2), r("a", 0), r("b", 1)], ["a", "b", "c"]],
    ["equal values keep the loaded order", [r("x", 1), r("y", 0), r("z", 1), r("w", 1)], ["y", "x", "z", "w"]],
    ["negative values first", [r("a", 0), r("b", -3)], ["b", "a"]],
    ["empty", [], []],
  ] as const)("%s", (_name, rows, expected) => {
    expect(ids(displayOrder(rows))).toEqual(expected);
  });
});

describe("moves", () => {
  const list = [r("a", 0), r("b", 1), r("c", 5)];
  it.each([
    ["down from the top", 0, 1, [{ id: "a", from: 0, to: 1 }, { id: "b", from: 1, to: 0 }]],
    ["up from the bottom", 2, -1, [{ id: "c", from: 5, to: 1 }, { id: "b", from: 1, to: 5 }]],
    ["up in the middle", 1, -1, [{ id: "b", from: 1, to: 0 }, { id: "a", from: 0, to: 1 }]],
    ["up from the top: none", 0, -1, null],
    ["down from the bottom: none", 2, 1, null],
    ["outside the list: none", 3, -1, null],
  ] as const)("%s", (_name, index, direction, expected) => {
    expect(moveWrites(list, index, direction)).toEqual(expected);
  });

  it("two neighbours with equal values write the same values back", () => {
    expect(moveWrites([r("a", 3), r("b", 3)], 0, 1)).toEqual([{ id: "a", from: 3, to: 3 }, { id: "b", from: 3, to: 3 }]);
  });

  it("writes the place by id alone: no other column travels, and the list is left unchanged", () => {
    const rows = [{ ...r("a", 0), name: "Food", icon: "fork.knife" }, { ...r("b", 1), name: "Other", icon: "tag.fill" }];
    for (const w of moveWrites(rows, 1, -1)!) expect(Object.keys(w).sort()).toEqual(["from", "id", "to"]);
    expect(rows.map((x) => x.sort_order)).toEqual([0, 1]);
  });
});

describe("outcome of a move", () => {
  const writes = moveWrites([r("a", 0), r("b", 4)], 0, 1)!; // a 0→4, b 4→0
  const boom = new Error("refused by the backend");
  it.each([
    ["both rows took their places", [{ rows: 1 }, { rows: 1 }], { moved: true, undo: [] }],
    ["the moved row is gone: the neighbour goes back", [{ rows: 0 }, { rows: 1 }], { moved: false, undo: [{ id: "b", from: 0, to: 4 }] }],
    ["the neighbour is gone: the moved row goes back", [{ rows: 1 }, { rows: 0 }], { moved: false, undo: [{ id: "a", from: 4, to: 0 }] }],
    ["both gone: nothing to put back", [{ rows: 0 }, { rows: 0 }], { moved: false, undo: [] }],
    ["one write failed: the other goes back and the error is kept", [{ rows: 1 }, { error: boom }], { moved: false, undo: [{ id: "a", from: 4, to: 0 }], error: boom }],
    ["both failed", [{ error: boom }, { error: new Error("second") }], { moved: false, undo: [], error: boom }],
  ] as const)("%s", (_name, results, expected) => {
    expect(moveOutcome(writes, results)).toEqual(expected);
  });
});

describe("new row position", () => {
  it.each([
    ["after the largest", [r("a", 0), r("b", 7), r("c", 3)], 8],
    ["empty list", [], 0],
    ["all negative", [r("a", -5)], -4],
  ] as const)("%s", (_name, rows, expected) => {
    expect(nextSortOrder(rows)).toBe(expected);
  });
});

describe("fields", () => {
  it.each([
    ["a name", "Pets", false, true],
    ["only blanks", "   ", false, false],
    ["empty", "", false, false],
    ["a name while saving", "Pets", true, false],
    ["a name with blanks around", "  Pets ", false, true],
  ] as const)("Save enabled: %s", (_name, name, saving, expected) => {
    expect(canSaveRow(name, saving)).toBe(expected);
  });

  it.each([
    ["", null],
    ["  ", "  "],
    [" note ", " note "],
  ])("description %j → %j", (text, stored) => {
    expect(descriptionValue(text)).toBe(stored);
  });

  it.each([
    ["", null],
    ["   ", null],
    ["0", 0],
    ["12.5", 12.5],
    ["1500.00", 1500],
    ["abc", null],
  ])("goal %j → %j", (text, stored) => {
    expect(goalValue(text)).toBe(stored);
  });

  it.each([
    [null, ""],
    [undefined, ""],
    [0, "0"],
    [12.5, "12.5"],
    ["300.00", "300"],
  ] as const)("stored goal %j shows %j", (goal, text) => {
    expect(goalText(goal)).toBe(text);
  });
});

describe("stored columns", () => {
  const category: Category = {
    id: "c1",
    user_id: "u",
    name: " Pets ",
    icon: "unknown.glyph",
    color_hex: "#AF52DE",
    description: null,
    is_enabled: false,
    sort_order: 4,
    is_protected: false,
  };
  const wallet: Wallet = {
    id: "w1",
    user_id: "u",
    name: "Savings",
    icon: "piggybank.fill",
    color_hex: "#3B82F6",
    description: "rainy days",
    is_enabled: true,
    sort_order: 2,
    is_protected: false,
    monthly_goal: 0,
  };

  it("edit of a category writes name, icon, colour, description and enabled as in the form", () => {
    const form = categoryFormFrom(category);
    expect(form).toEqual({ name: " Pets ", icon: "unknown.glyph", color: "#AF52DE", description: "", enabled: false });
    expect(categoryFields(form)).toEqual({ name: " Pets ", icon: "unknown.glyph", color_hex: "#AF52DE", description: null, is_enabled: false });
  });

  it("a new category takes the defaults and the place after the largest sort_order", () => {
    expect(categoryInsert({ ...emptyCategoryForm(), name: "Pets" }, "id1", "u", [r("a", 0), r("b", 7)])).toEqual({
      id: "id1",
      user_id: "u",
      name: "Pets",
      icon: "tag.fill",
      color_hex: "#007AFF",
      description: null,
      is_enabled: true,
      sort_order: 8,
    });
  });

  it.each([
    ["a goal of 0 stays 0", "0", 0],
    ["an empty goal is null", "", null],
    ["a decimal goal", "250.75", 250.75],
  ] as const)("wallet: %s", (_name, goal, stored) => {
    expect(walletFields({ ...walletFormFrom(wallet), goal }).monthly_goal).toBe(stored);
  });

  it("a wallet's form prefills from the row; a new wallet's colour stands apart from the others'", () => {
    expect(walletFormFrom(wallet)).toEqual({ name: "Savings", icon: "piggybank.fill", goal: "0", description: "rainy days", enabled: true });
    const insert = walletInsert({ ...emptyWalletForm(), name: "Cash" }, "id2", "u", []);
    expect(insert).toEqual({ id: "id2", user_id: "u", name: "Cash", icon: "wallet.bifold.fill", color_hex: CATEGORY_COLORS[0], description: null, is_enabled: true, monthly_goal: null, sort_order: 0 });
    // Personal's blue is the palette's first colour's neighbour: the new wallet takes another.
    const starter = [
      { id: "personal", sort_order: 0, color_hex: "#3B82F6" },
      { id: "business", sort_order: 1, color_hex: "#10B981" },
    ];
    const next = walletInsert({ ...emptyWalletForm(), name: "Cash" }, "id3", "u", starter);
    expect(next.color_hex).toBe(furthestColor(CATEGORY_COLORS, ["#3B82F6", "#10B981"]));
    expect(next.color_hex).not.toBe("#007AFF");
    expect(next.sort_order).toBe(2);
  });

  it("a new category's colour is the palette's furthest from the categories' colours", () => {
    expect(emptyCategoryForm().color).toBe("#007AFF");
    const inUse = ["#F97316", "#22C55E", "#3B82F6", "#EC4899", "#EAB308", "#EF4444", "#8B5CF6", "#64748B"];
    expect(emptyCategoryForm(inUse).color).toBe(furthestColor(CATEGORY_COLORS, inUse));
    expect(emptyCategoryForm(inUse).color).not.toBe("#007AFF");
  });
});

describe("icons and colours offered", () => {
  it("offers 25 category and 8 wallet icons, each one of the icon table", () => {
    expect(getCategoryIcons()).toHaveLength(25);
    expect(getWalletIcons()).toHaveLength(8);
    for (const name of [...getCategoryIcons(), ...getWalletIcons()]) expect(Object.keys(iconTable)).toContain(name);
    expect(new Set(getCategoryIcons()).size).toBe(25);
    expect(getCategoryIcons()[0]).toBe("cart.fill");
    expect(getWalletIcons()[0]).toBe("wallet.bifold.fill");
  });

  it("offers 16 distinct colours as # and six hexadecimal digits; tiles add alpha 20", () => {
    expect(CATEGORY_COLORS).toHaveLength(16);
    expect(new Set(CATEGORY_COLORS).size).toBe(16);
    for (const c of CATEGORY_COLORS) expect(c).toMatch(/^#[0-9A-F]{6}$/);
    expect(tileBackground("#FF9500")).toBe("#FF950020");
  });
});
