import { describe, expect, it } from "vitest";
import { barName, deriveStats, formatDelta, formatPercent, roundHalfUp, type DashboardData, type DashboardExpense } from "./derive";
import { STATS_TODAY, statsData } from "./fixture";
import { customPeriod, presetPeriod, STATS_PRESETS, type StatsPeriod } from "./period";

const at = (date: string, hours = 12) => {
  const [y, m, d] = date.split("-").map(Number);
  return new Date(y, m - 1, d, hours, 0, 0);
};

function derive(period: StatsPeriod, walletFilter = "all", data: DashboardData = statsData, today = STATS_TODAY) {
  return deriveStats({ data, period, walletFilter, today, uncategorized: "Uncategorized" });
}

const byPreset = (p: (typeof STATS_PRESETS)[number]) => presetPeriod(p, at(STATS_TODAY, 23));

describe("period figures of the hand-computed data set", () => {
  it.each([
    // preset, wallet, count, total, active days, delta (null: none), shown change
    ["currentMonth", "all", 6, 120, 6, 140, "+140%"],
    ["currentMonth", "wal-personal", 3, 46, 3, 15, "+15%"],
    ["currentMonth", "wal-business", 2, 66, 2, 560, "+560%"],
    ["currentMonth", "wal-savings", 0, 0, 0, null, null],
    ["last7Days", "all", 3, 66, 3, (12 / 54) * 100, "+22%"],
    ["today", "all", 1, 8, 1, null, null],
    ["yesterday", "all", 0, 0, 0, -100, "-100%"],
    ["lastMonth", "all", 3, 1050, 3, null, null],
    ["lastTrimester", "all", 9, 1170, 9, null, null],
    ["lastYear", "all", 9, 1170, 9, null, null],
  ] as const)("%s, wallet %s", (preset, wallet, count, total, days, delta, shown) => {
    const v = derive(byPreset(preset), wallet);
    expect(v.filtered).toHaveLength(count);
    expect(v.total).toBeCloseTo(total, 9);
    expect(v.activeDays).toBe(days);
    expect(v.averagePerDay).toBeCloseTo(days === 0 ? 0 : total / days, 9);
    if (delta === null) expect(v.delta).toBeNull();
    else expect(v.delta).toBeCloseTo(delta, 9);
    if (shown !== null) expect(formatDelta(v.delta!)).toBe(shown);
  });

  it("keeps query order, lists the recent six and counts nothing dated after today", () => {
    const v = derive(byPreset("currentMonth"));
    expect(v.filtered.map((e) => e.id)).toEqual(["e1", "e2", "e3", "e4", "e5", "e6"]);
    expect(v.recent.map((e) => e.id)).toEqual(["e1", "e2", "e3", "e4", "e5", "e6"]);
    expect(v.mainCurrency).toBe("EUR");
    // The future expense is in no preset, no baseline and no budget.
    for (const p of STATS_PRESETS) expect(derive(byPreset(p)).filtered.map((e) => e.id)).not.toContain("f1");
  });

  it("builds category groups: largest first, ties in first-seen order, one Uncategorized per unknown id", () => {
    const v = derive(byPreset("currentMonth"));
    expect(v.categoryData.map((c) => [c.id, c.name, c.amount, c.fill])).toEqual([
      ["cat-transport", "Transport", 58, "#3b82f6"],
      ["_uncategorized", "Uncategorized", 30, "#a1a1aa"],
      ["cat-old", "Uncategorized", 16, "#a1a1aa"],
      ["cat-food", "Food", 8, "#22c55e"],
      ["cat-fun", "Entertainment & Leisure", 8, "#f59e0b"],
    ]);
    expect(v.categoryData.map((c) => roundHalfUp(c.percentage))).toEqual([48, 25, 13, 7, 7]);
    expect(v.topCategory?.name).toBe("Transport");
    expect(derive(byPreset("yesterday")).topCategory).toBeNull();
  });

  it("draws one trend point per day with spending, English labels, whatever the period's length", () => {
    expect(derive(byPreset("currentMonth")).trendData).toEqual([
      { date: "2024-03-01", label: "Mar 1", total: 8 },
      { date: "2024-03-03", label: "Mar 3", total: 16 },
      { date: "2024-03-05", label: "Mar 5", total: 30 },
      { date: "2024-03-11", label: "Mar 11", total: 8 },
      { date: "2024-03-12", label: "Mar 12", total: 50 },
      { date: "2024-03-14", label: "Mar 14", total: 8 },
    ]);
    expect(derive(byPreset("yesterday")).trendData).toEqual([]);
  });

  it.each([
    ["all", [46, 66]],
    ["wal-personal", [46, 66]],
    ["wal-savings", [46, 66]],
  ])("keeps wallet budgets of the current month whatever the period and wallet (%s)", (wallet, spent) => {
    for (const preset of ["currentMonth", "today", "lastMonth"] as const) {
      const v = derive(byPreset(preset), wallet);
      expect(v.walletBudgets.map((b) => [b.wallet.name, b.spent, b.goal])).toEqual([
        ["Personal", spent[0], 100],
        ["Business", spent[1], 50],
      ]);
      expect(v.walletBudgets.map((b) => formatPercent(b.percentage))).toEqual(["46%", "132%"]);
    }
  });
});

const e = (id: string, date: string, amount: number, extra: Partial<DashboardExpense> = {}): DashboardExpense => ({
  id,
  date,
  item: id,
  amount,
  currency: "EUR",
  category_id: null,
  wallet_id: null,
  merchant: null,
  note: null,
  amount_usd: null,
  ...extra,
});

const data = (expenses: DashboardExpense[], over: Partial<DashboardData> = {}): DashboardData => ({
  ...statsData,
  expenses,
  ...over,
});

describe("edge cases", () => {
  it.each([
    // name, period, expenses (newest first), total, baseline, delta
    ["one day compares with the day before", customPeriod("2024-03-10"), [e("a", "2024-03-10", 30), e("b", "2024-03-09", 20), e("c", "2024-03-08", 99)], 30, 20, 50],
    [
      "on the 14th the current month compares with the 14 days ending on the previous month's last day",
      presetPeriod("currentMonth", at("2024-03-14")),
      [e("a", "2024-03-01", 10), e("b", "2024-02-29", 4), e("c", "2024-02-16", 1), e("d", "2024-02-15", 99)],
      10,
      5,
      100,
    ],
    [
      "a week across the autumn clock change compares with exactly the 7 days before it",
      customPeriod("2024-11-01", "2024-11-07"),
      [e("a", "2024-11-03", 100), e("b", "2024-10-25", 50), e("c", "2024-10-24", 50)],
      100,
      50,
      100,
    ],
    [
      "a week across the spring clock change likewise",
      customPeriod("2024-03-08", "2024-03-14"),
      [e("a", "2024-03-10", 100), e("b", "2024-03-01", 50), e("c", "2024-02-29", 50)],
      100,
      50,
      100,
    ],
    ["no baseline expense gives no change", customPeriod("2024-03-10"), [e("a", "2024-03-10", 30)], 30, 0, null],
    ["a baseline of 0 gives no change", customPeriod("2024-03-10"), [e("a", "2024-03-10", 30), e("b", "2024-03-09", 0)], 30, 0, null],
  ])("%s", (_name, period, expenses, total, baseline, delta) => {
    const v = derive(period, "all", data(expenses));
    expect(v.total).toBe(total);
    expect(v.baseline).toBe(baseline);
    expect(v.delta).toBe(delta);
  });

  it.each([
    [0.4, "+0%"],
    [-0.4, "0%"],
    [0.5, "+1%"],
    [-0.5, "0%"],
    [12, "+12%"],
    [-8, "-8%"],
    [0, "+0%"],
    [12.5, "+13%"],
    [-12.5, "-12%"],
    [-12.6, "-13%"],
  ])("a change of %s %% is shown as %s", (delta, shown) => {
    expect(formatDelta(delta)).toBe(shown);
  });

  it("shows +0.4 % and -0.4 % as computed from real totals", () => {
    const p = customPeriod("2024-03-10");
    expect(formatDelta(derive(p, "all", data([e("a", "2024-03-10", 100.4), e("b", "2024-03-09", 100)])).delta!)).toBe("+0%");
    expect(formatDelta(derive(p, "all", data([e("a", "2024-03-10", 99.6), e("b", "2024-03-09", 100)])).delta!)).toBe("0%");
  });

  it.each([
    [1.005, 2, 1.01],
    [2.675, 2, 2.68],
    [0.125, 2, 0.13],
    [0.1 + 0.2, 2, 0.3],
    [-0.5, 0, 0],
    [99.5, 0, 100],
  ])("rounds %s to %s decimals, halves up, as %s", (x, d, r) => {
    expect(roundHalfUp(x, d)).toBe(r);
    expect(Object.is(roundHalfUp(x, d), -0)).toBe(false);
  });

  it("rounds trend totals to cents, halves up", () => {
    const v = derive(customPeriod("2024-03-10"), "all", data([e("a", "2024-03-10", 0.675), e("b", "2024-03-10", 1.33)]));
    expect(v.trendData).toEqual([{ date: "2024-03-10", label: "Mar 10", total: 2.01 }]);
  });

  it("counts 3 active days out of 10 and averages over them; zero amounts make a day active", () => {
    const v = derive(
      customPeriod("2024-03-01", "2024-03-10"),
      "all",
      data([e("a", "2024-03-09", 10), e("b", "2024-03-05", 20), e("c", "2024-03-05", 0), e("d", "2024-03-02", 0)]),
    );
    expect(v.activeDays).toBe(3);
    expect(v.averagePerDay).toBe(10);
    expect(v.trendData.map((p) => p.date)).toEqual(["2024-03-02", "2024-03-05", "2024-03-09"]);
  });

  it("keeps equal category amounts in the order their first expenses appear, newest first", () => {
    const rows = [
      e("a", "2024-03-10", 5, { category_id: "cat-fun" }),
      e("b", "2024-03-09", 5, { category_id: "cat-food" }),
      e("c", "2024-03-08", 5, { category_id: "gone-1" }),
      e("d", "2024-03-08", 5),
      e("e", "2024-03-07", 5, { category_id: "gone-2" }),
      e("f", "2024-03-06", 6, { category_id: "cat-transport" }),
    ];
    const v = derive(customPeriod("2024-03-01", "2024-03-10"), "all", data(rows));
    expect(v.categoryData.map((c) => [c.id, c.name])).toEqual([
      ["cat-transport", "Transport"],
      ["cat-fun", "Entertainment & Leisure"],
      ["cat-food", "Food"],
      ["gone-1", "Uncategorized"],
      ["_uncategorized", "Uncategorized"],
      ["gone-2", "Uncategorized"],
    ]);
  });

  it.each([
    ["amount_usd wins", { amount: 100, currency: "MAD", amount_usd: 5 }, 4],
    ["main currency without amount_usd counts its own amount", { amount: 7, currency: "EUR", amount_usd: null }, 7],
    ["another currency goes through the dollar", { amount: 50, currency: "MAD", amount_usd: null }, 4],
    ["a currency without a rate counts unconverted", { amount: 12, currency: "ZZZ", amount_usd: null }, 12],
  ])("converts: %s", (_name, fields, value) => {
    const v = derive(customPeriod("2024-03-10"), "all", data([e("a", "2024-03-10", 0, fields)]));
    expect(v.total).toBeCloseTo(value, 9);
  });

  it("gives a category without a colour the neutral fill, and a main currency of USD without settings", () => {
    const v = derive(
      customPeriod("2024-03-10"),
      "all",
      data([e("a", "2024-03-10", 3, { category_id: "c" })], {
        categories: [{ id: "c", name: "Plain", color_hex: "", icon: "tag.fill", is_enabled: true }],
        settings: null,
      }),
    );
    expect(v.categoryData[0]).toMatchObject({ name: "Plain", fill: "#a1a1aa", percentage: 100 });
    expect(v.mainCurrency).toBe("USD");
  });

  it("offers wallet tabs only with two or more wallets, and ignores the filter otherwise", () => {
    const rows = [e("a", "2024-03-10", 3, { wallet_id: "wal-personal" }), e("b", "2024-03-10", 4)];
    const one = derive(customPeriod("2024-03-10"), "wal-personal", data(rows, { wallets: statsData.wallets.slice(0, 1) }));
    expect(one.showWalletTabs).toBe(false);
    expect(one.total).toBe(7);
    const two = derive(customPeriod("2024-03-10"), "wal-personal", data(rows));
    expect(two.showWalletTabs).toBe(true);
    expect(two.total).toBe(3);
  });

  it("gives a budget to no wallet whose goal is null or 0, and reads text goals as numbers", () => {
    const wallets = [
      { ...statsData.wallets[0], monthly_goal: null },
      { ...statsData.wallets[1], monthly_goal: 0 },
      { ...statsData.wallets[2], monthly_goal: "25.5" as unknown as number },
    ];
    const v = derive(customPeriod("2024-03-10"), "all", data([e("a", "2024-03-10", 51, { wallet_id: "wal-savings" })], { wallets }));
    expect(v.walletBudgets.map((b) => [b.wallet.id, b.spent, b.goal, b.percentage])).toEqual([["wal-savings", 51, 25.5, 200]]);
  });
});

describe("bar names", () => {
  it.each([
    ["Food", "Food"],
    ["Exactly14Chars", "Exactly14Chars"],
    ["Twenty characters!!!", "Twenty charact..."],
    ["مصاريف المنزل الشهرية", "مصاريف المنزل ..."],
  ])("%s → %s", (name, shown) => {
    expect(barName(name)).toBe(shown);
  });
});
