import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Category, Expense, Wallet } from "@/backend/types";
import { todayLocal } from "@/lib/calendarDate";
import {
  barLabel,
  clampPage,
  deriveHome,
  goalCards,
  labelInterval,
  pageCount,
  pageRows,
  pagerAfter,
  ringSlices,
  sumByCategory,
  topBucket,
  UNKNOWN_CATEGORY_COLOR,
} from "./derive";
import {
  FIXTURE_TODAY,
  fixtureCategories,
  fixtureExpenses,
  fixtureRates,
  fixtureSettings,
  fixtureWallets,
} from "./fixture";
import { conversionFor } from "./money";

function home(preset: string, walletFilter = "all", today = FIXTURE_TODAY) {
  return deriveHome({
    expenses: fixtureExpenses,
    categories: fixtureCategories,
    wallets: fixtureWallets,
    settings: fixtureSettings,
    exchangeRates: fixtureRates,
    preset,
    walletFilter,
    today,
  });
}

const ids = (rows: readonly { id: string }[]) => rows.map((e) => e.id);

describe("the hand-computed data set", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 2, 17, 23, 50, 0));
  });
  afterEach(() => vi.useRealTimers());

  it("today is the fixture's day in this time zone", () => {
    expect(todayLocal()).toBe(FIXTURE_TODAY);
  });

  it.each([
    // preset, wallet, ids, total, top category
    ["currentMonth", "all", ["e1", "e2", "e3", "e4", "e7", "e5"], 126, "Transport"],
    ["last7Days", "all", ["e1", "e2", "e3", "e4"], 98.4, "Transport"],
    ["today", "all", ["e1"], 9.2, "Food"],
    ["lastMonth", "all", ["e6"], 40, "Food"],
    ["currentMonth", "wal-personal", ["e1", "e3", "e4"], 48.4, null],
    ["currentMonth", "wal-business", ["e2", "e5"], 68.4, "Transport"],
    ["currentMonth", "wal-savings", [], 0, null],
  ] as const)("%s / %s", (preset, wallet, expected, total, top) => {
    const v = home(preset, wallet, todayLocal());
    expect(ids(v.filtered)).toEqual(expected);
    expect(v.count).toBe(expected.length);
    expect(v.total).toBeCloseTo(total, 9);
    expect(v.topCategory).toBe(top);
  });

  it("category buckets, colours and ring centre of the current month", () => {
    const v = home("currentMonth");
    expect(v.slices.map((s) => [s.name, s.color, s.sum])).toEqual([
      ["Transport", "#3b82f6", 59.2],
      [null, UNKNOWN_CATEGORY_COLOR, 30],
      [null, UNKNOWN_CATEGORY_COLOR, 18.4],
      ["Food", "#22c55e", 9.2],
      ["Entertainment & Leisure", "#f59e0b", 9.2],
    ]);
    expect(v.ringTotal).toBe(126);
  });

  it("daily series of the current month", () => {
    const v = home("currentMonth");
    expect(v.daily).toEqual([
      { date: "2024-03-02", total: 18.4 },
      { date: "2024-03-10", total: 9.2 },
      { date: "2024-03-15", total: 39.2 },
      { date: "2024-03-16", total: 50 },
      { date: "2024-03-17", total: 9.2 },
    ]);
    expect(v.dailyLabelInterval).toBe(0);
  });

  it("goal cards ignore the filters", () => {
    for (const [preset, wallet] of [
      ["currentMonth", "all"],
      ["lastMonth", "wal-savings"],
    ]) {
      const goals = home(preset, wallet).goals;
      expect(goals.map((g) => g.wallet.name)).toEqual(["Personal", "Business"]);
      expect(goals[0].spent).toBeCloseTo(48.4, 9);
      expect(Math.round(goals[0].percent)).toBe(48);
      expect(goals[0].over).toBe(false);
      expect(goals[1].spent).toBeCloseTo(68.4, 9);
      expect(Math.round(goals[1].percent)).toBe(137);
      expect(goals[1]).toMatchObject({ fill: 100, over: true });
    }
  });

  it("the wallet filter only applies with more than one enabled wallet", () => {
    const v = deriveHome({
      expenses: fixtureExpenses,
      categories: fixtureCategories,
      wallets: fixtureWallets.slice(0, 1),
      settings: fixtureSettings,
      exchangeRates: fixtureRates,
      preset: "currentMonth",
      walletFilter: "wal-business",
      today: FIXTURE_TODAY,
    });
    expect(v.showWalletFilter).toBe(false);
    expect(v.count).toBe(6);
    expect(home("currentMonth").showWalletFilter).toBe(true);
  });

  it("an empty period: zero, no days, no buckets, uncategorized", () => {
    const v = home("today", "all", "2024-03-20");
    expect(v).toMatchObject({ total: 0, count: 0, topCategory: null, daily: [], slices: [], ringTotal: 0 });
  });

  it("without settings and rates everything counts in USD at rate 1", () => {
    const v = deriveHome({
      expenses: fixtureExpenses,
      categories: [],
      wallets: [],
      settings: null,
      exchangeRates: [],
      preset: "today",
      walletFilter: "all",
      today: FIXTURE_TODAY,
    });
    expect(v.conversion).toMatchObject({ main: "USD", mainRate: 1 });
    expect(v.total).toBe(10);
    expect(v.topCategory).toBeNull(); // its category is not among the (absent) enabled ones
  });
});

describe("top category ties", () => {
  const cats: Category[] = fixtureCategories;
  const byId = new Map(cats.map((c) => [c.id, c]));
  const rows = (list: [string | null, number][]) =>
    list.map(([category_id], i) => ({ ...fixtureExpenses[0], id: `x${i}`, category_id }));
  it.each([
    [[["cat-fun", 5], ["cat-food", 5]], "cat-fun"],
    [[["cat-food", 5], ["cat-fun", 5]], "cat-food"],
    [[[null, 5], ["cat-food", 2], ["cat-food", 3]], null],
    [[["cat-food", 2], [null, 5], ["cat-food", 3.01]], "cat-food"],
  ] as [[string | null, number][], string | null][])("%j → %s", (list, expected) => {
    const buckets = sumByCategory(rows(list), list.map(([, v]) => v), byId);
    expect(topBucket(buckets)?.categoryId).toBe(expected);
  });

  it("ring order keeps first-seen order among equal sums", () => {
    const list: [string | null, number][] = [["cat-fun", 5], [null, 7], ["cat-food", 5]];
    const slices = ringSlices(sumByCategory(rows(list), list.map(([, v]) => v), byId));
    expect(slices.map((s) => s.categoryId)).toEqual([null, "cat-fun", "cat-food"]);
  });
});

describe("label thinning of the daily chart", () => {
  it.each([
    [0, 0],
    [1, 0],
    [5, 0],
    [9, 0],
    [10, 1],
    [14, 1],
    [15, 2],
    [31, 5],
  ])("%i days → every %i+1-th label", (days, k) => {
    expect(labelInterval(days)).toBe(k);
  });
});

describe("bar labels", () => {
  it.each([
    ["Food", "Food"],
    ["Transportati", "Transportati"], // exactly 12
    ["Transportatio", "Transportati…"], // 13
    ["Entertainment & Leisure", "Entertainmen…"],
    ["Uncategorized", "Uncategorize…"],
    ["", ""],
  ])("%s → %s", (name, label) => {
    expect(barLabel(name)).toBe(label);
  });
});

describe("goal percent and colour", () => {
  const eur = conversionFor(fixtureSettings, fixtureRates);
  const w = (goal: number | null, id = "w"): Wallet => ({ ...fixtureWallets[0], id, monthly_goal: goal });
  const spend = (amount: number, amount_usd: number | null, currency = "EUR", date = "2024-03-05"): Expense => ({
    ...fixtureExpenses[0],
    wallet_id: "w",
    amount,
    currency,
    amount_usd,
    date,
  });
  it.each([
    ["exactly the goal", 100, [spend(60, null), spend(40, null)], 100, false, 100],
    ["one percent over", 100, [spend(101, null)], 101, true, 100],
    ["equal after conversion (10 $ × 0.92 = 9.20)", 9.2, [spend(100, 10, "MAD")], 100, false, 100],
    ["half", 50, [spend(25, null)], 50, false, 50],
    ["nothing spent", 50, [], 0, false, 0],
    ["outside this month", 50, [spend(25, null, "EUR", "2024-02-29"), spend(25, null, "EUR", "2024-03-18")], 0, false, 0],
  ] as const)("%s", (_n, goal, rows, percent, over, fill) => {
    const [card] = goalCards(rows, [w(goal)], eur, "2024-03-17");
    expect(Math.round(card.percent)).toBe(percent);
    expect(card.over).toBe(over);
    expect(card.fill).toBeCloseTo(fill, 9);
  });

  it.each([[null], [0], [-5]])("a goal of %s gives no card", (goal) => {
    expect(goalCards([spend(5, null)], [w(goal)], eur, "2024-03-17")).toEqual([]);
  });
});

describe("pager", () => {
  it.each([
    [0, 1],
    [1, 1],
    [10, 1],
    [11, 2],
    [20, 2],
    [21, 3],
  ])("%i rows → %i pages", (rows, pages) => {
    expect(pageCount(rows)).toBe(pages);
  });

  it("10 rows fit one page, 11 spill one row onto page 2", () => {
    const rows = Array.from({ length: 11 }, (_, i) => i);
    expect(pageRows(rows, 1)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(pageRows(rows, 2)).toEqual([10]);
    expect(clampPage(5, 11)).toBe(2);
    expect(clampPage(0, 11)).toBe(1);
  });

  it.each([
    ["deleting the only row of page 3", { page: 3, count: 21 }, 20, 1],
    ["adding a row", { page: 2, count: 15 }, 16, 1],
    ["another period with the same count keeps the page", { page: 2, count: 15 }, 15, 2],
    ["a page beyond the end is clamped", { page: 4, count: 15 }, 15, 2],
  ])("%s", (_n, state, count, page) => {
    expect(pagerAfter(state, count)).toEqual({ page, count });
  });
});
