// The Stats screen against the real backend: the figures of a hand-computed data set
// (ui/src/stats/fixture.ts) under every preset, a custom range picked in the calendar, the
// wallet switch, the CSV export compared byte for byte, and the mirrored Arabic layout with
// its charts checked by element positions on Stats and on Home.
//
// Today is 2024-03-14 in Los Angeles, late in the evening (already the 15th in UTC).
import { readFile } from "node:fs/promises";
import type { Locator, Page } from "@playwright/test";
import { appUrl, backendUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import {
  statsCategories,
  statsDisabledCategory,
  statsExpenses,
  statsRates,
  statsWallets,
} from "../ui/src/stats/fixture";

const PUBLISHABLE_KEY = process.env.PENNIX_E2E_PUBLISHABLE_KEY ?? "sb_publishable_pennix_local_5f2c1e0b";
/** 23:45 on 2024-03-14 in Los Angeles; 06:45 on the 15th in UTC. */
const LATE_EVENING = new Date("2024-03-15T06:45:00.000Z");

test.use({ timezoneId: "America/Los_Angeles" });
// Each test signs a user in and walks through many states of one screen.
test.describe.configure({ timeout: 180_000 });

type Row = Record<string, unknown>;
interface Session {
  token: string;
  userId: string;
}

async function session(page: Page): Promise<Session> {
  const s = await page.evaluate(() => {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i)!;
      if (key.startsWith("sb-") && key.endsWith("-auth-token")) {
        const v = JSON.parse(localStorage.getItem(key)!) as { access_token?: string; user?: { id?: string } };
        if (v.access_token && v.user?.id) return { token: v.access_token, userId: v.user.id };
      }
    }
    return null;
  });
  if (!s) throw new Error("no session in the page's storage");
  return s;
}

async function rest(s: Session, method: string, path: string, body?: unknown): Promise<Row[]> {
  const res = await fetch(new URL(`/rest/v1/${path}`, backendUrl()), {
    method,
    headers: {
      apikey: PUBLISHABLE_KEY,
      Authorization: `Bearer ${s.token}`,
      "Content-Type": "application/json",
      Prefer: "return=representation",
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  const text = await res.text();
  return text ? (JSON.parse(text) as Row[]) : [];
}

/**
 * Replaces the starter lists by the data set's (ids made unique to the user) and stores its
 * expenses, each changed by `change` (by item) first.
 */
async function seed(s: Session, change: Record<string, Row> = {}) {
  const tag = s.userId.slice(0, 8);
  const id = (x: string | null) => (x === null ? null : `${x}-${tag}`);
  await rest(s, "PATCH", `categories?user_id=eq.${s.userId}`, { is_enabled: false });
  await rest(s, "PATCH", `wallets?user_id=eq.${s.userId}`, { is_enabled: false });
  await rest(
    s,
    "POST",
    "categories",
    [...statsCategories, statsDisabledCategory].map((c, i) => ({ ...c, id: id(c.id), user_id: s.userId, sort_order: i + 1 })),
  );
  await rest(s, "POST", "wallets", statsWallets.map((w, i) => ({ ...w, id: id(w.id), user_id: s.userId, sort_order: i + 1 })));
  await rest(s, "PATCH", `settings?user_id=eq.${s.userId}`, { enabled_currencies: ["EUR", "USD", "MAD"] });
  await rest(
    s,
    "POST",
    "expenses",
    statsExpenses.map(({ id: _id, ...e }) => ({
      ...e,
      ...change[e.item],
      id: crypto.randomUUID(),
      user_id: s.userId,
      category_id: id(e.category_id),
      wallet_id: id(e.wallet_id),
    })),
  );
}

async function openStats(page: Page, change: Record<string, Row> = {}, locale = "en"): Promise<Session> {
  await signInAs(page, uniqueEmail("stats"));
  const s = await session(page);
  await seed(s, change);
  // The reference rates are the backend's own; the data set was worked out with these.
  await page.route(/\/rest\/v1\/exchange_rates/, (route) => route.fulfill({ json: statsRates }));
  await page.clock.setFixedTime(LATE_EVENING);
  await page.goto(appUrl(`/${locale}/account/dashboard/`));
  await expect(page.getByTestId("stats-screen")).toBeVisible({ timeout: 30_000 });
  return s;
}

const text = (page: Page, id: string) => page.getByTestId(id);

async function expectSummary(page: Page, total: string, countLine: string, average: string, delta: string) {
  await expect(text(page, "stats-total")).toHaveText(total);
  await expect(text(page, "stats-count-line")).toHaveText(countLine);
  await expect(text(page, "stats-average")).toHaveText(average);
  await expect(text(page, "stats-delta")).toHaveText(delta);
}

const counter = (page: Page, key: string) => page.getByTestId(`counter-${key}`).getByTestId("counter-value");

async function choosePreset(page: Page, label: string) {
  await page.getByTestId("period-trigger").click();
  await page.getByTestId("period-presets").getByRole("button", { name: label, exact: true }).click();
  await expect(page.getByTestId("period-popover")).toBeHidden();
}

test("figures of every kind, presets, a custom range and the wallet switch", async ({ page }) => {
  await openStats(page);

  await expect(page.getByRole("heading", { name: "Stats", level: 1 })).toBeVisible();
  await expect(text(page, "period-label")).toHaveText("Mar 1 - Mar 14, 2024");
  await expect(text(page, "period-trigger")).toHaveText("Mar 1, 2024 - Mar 14, 2024");
  await expectSummary(page, "€120", "6 expenses in this period", "€20", "+140%");
  await expect(counter(page, "expenses")).toHaveText("6");
  await expect(counter(page, "top")).toHaveText("Transport");
  await expect(counter(page, "active")).toHaveText("6");

  // Budgets of the current month: Savings has a goal of 0 and no card; Business is over.
  const budgets = page.getByTestId("budget-card");
  await expect(budgets).toHaveCount(2);
  await expect(budgets.nth(0)).toContainText("Personal");
  await expect(budgets.nth(0).getByTestId("budget-line")).toHaveText("€46 / €100");
  await expect(budgets.nth(0).getByTestId("budget-percent")).toHaveText("46%");
  await expect(budgets.nth(0)).toHaveAttribute("data-over", "false");
  await expect(budgets.nth(1).getByTestId("budget-line")).toHaveText("€66 / €50");
  await expect(budgets.nth(1).getByTestId("budget-percent")).toHaveText("132%");
  await expect(budgets.nth(1)).toHaveAttribute("data-over", "true");
  await expect(budgets.nth(1).getByTestId("budget-percent")).toHaveClass(/text-destructive/);
  await expect(budgets.nth(1).getByTestId("budget-bar")).toHaveAttribute("style", /width: 100%/);

  // Charts and lists.
  const trend = page.getByTestId("stats-trend");
  await expect(trend.locator(".recharts-area-dot")).toHaveCount(6);
  const dayTicks = trend.locator(".recharts-cartesian-axis-tick-value", { hasText: /^[A-Z][a-z]{2} \d+$/ });
  await expect(dayTicks.first()).toHaveText("Mar 1");
  await expect(dayTicks.last()).toHaveText("Mar 14");
  await expect(text(page, "donut-total")).toHaveText("120");
  await expect(page.getByTestId("stats-donut")).toContainText("EUR");
  await expect(page.getByTestId("stats-donut").locator(".recharts-pie-sector")).toHaveCount(5);
  await expect(page.getByTestId("breakdown-name")).toHaveText([
    "Transport",
    "Uncategorized",
    "Uncategorized",
    "Food",
    "Entertainment & Leisure",
  ]);
  await expect(page.getByTestId("breakdown-amount")).toHaveText(["€58", "€30", "€16", "€8", "€8"]);
  await expect(page.getByTestId("breakdown-percent")).toHaveText(["48%", "25%", "13%", "7%", "7%"]);
  await expect(page.getByTestId("stats-bars").locator(".recharts-cartesian-axis-tick-value")).toHaveText([
    "Transport",
    "Uncategorized",
    "Uncategorized",
    "Food",
    // The 14 characters end with a blank, which the chart's text layout drops.
    /^Entertainment ?\.\.\.$/,
  ]);
  const recent = page.getByTestId("recent-row");
  await expect(recent).toHaveCount(6);
  await expect(recent.nth(0)).toContainText("Groceries");
  await expect(recent.nth(0).getByTestId("recent-line")).toHaveText("Mar 14 · Food · Personal");
  await expect(recent.nth(0).getByTestId("recent-amount")).toHaveText("MAD 100.00");
  await expect(recent.nth(3).getByTestId("recent-line")).toHaveText("Mar 5 · Uncategorized · Personal");
  await expect(recent.nth(3).getByTestId("recent-amount")).toHaveText("XYZ 30.00");
  await expect(recent.nth(4).getByTestId("recent-line")).toHaveText("Mar 3 · Uncategorized · Business");
  await expect(recent.nth(5).getByTestId("recent-line")).toHaveText("Mar 1 · Transport");

  // Presets, each recomputed from the moment of the choice.
  const cases: [string, string, string, string, string, string][] = [
    // preset, period label, total, count line, average, change
    ["Last 7 days", "Mar 8 - Mar 14, 2024", "€66", "3 expenses in this period", "€22", "+22%"],
    ["Today", "Mar 14 - Mar 14, 2024", "€8", "1 expense in this period", "€8", "No baseline"],
    ["Yesterday", "Mar 13 - Mar 13, 2024", "€0", "0 expenses in this period", "€0", "-100%"],
    ["Last month", "Feb 1 - Feb 29, 2024", "€1,050", "3 expenses in this period", "€350", "No baseline"],
    ["Last trimester", "Dec 1 - Mar 14, 2024", "€1,170", "9 expenses in this period", "€130", "No baseline"],
    ["This year", "Jan 1 - Mar 14, 2024", "€1,170", "9 expenses in this period", "€130", "No baseline"],
    ["Current month", "Mar 1 - Mar 14, 2024", "€120", "6 expenses in this period", "€20", "+140%"],
  ];
  for (const [preset, label, total, countLine, average, delta] of cases) {
    await choosePreset(page, preset);
    await expect(text(page, "period-label")).toHaveText(label);
    await expectSummary(page, total, countLine, average, delta);
  }

  // An empty period: no export, zero figures, empty panels everywhere.
  await choosePreset(page, "Yesterday");
  await expect(page.getByTestId("export-button")).toHaveCount(0);
  await expect(counter(page, "top")).toHaveText("None");
  await expect(page.getByTestId("empty-panel")).toHaveText([
    "No daily spending in this period",
    "No category data in this period",
    "No category data in this period",
    "No category data in this period",
    "No expenses in this period",
  ]);
  // The budgets stay those of the current month.
  await expect(page.getByTestId("budget-percent")).toHaveText(["46%", "132%"]);

  // A custom range: a first click gives one day, a second its end; later days are disabled.
  await page.getByTestId("period-trigger").click();
  const calendar = page.getByTestId("period-calendar");
  await expect(calendar).toContainText("March 2024");
  await expect(calendar.locator('[data-day="2024-03-15"]')).toHaveAttribute("data-disabled", "true");
  await expect(calendar.locator('[data-day="2024-03-15"] button')).toBeDisabled();
  await calendar.locator('[data-day="2024-03-03"] button').click();
  await expect(text(page, "period-label")).toHaveText("Mar 3 - Mar 3, 2024");
  await expect(text(page, "stats-total")).toHaveText("€16");
  await calendar.locator('[data-day="2024-03-11"] button').click();
  await expect(page.getByTestId("period-popover")).toBeVisible();
  await expect(text(page, "period-label")).toHaveText("Mar 3 - Mar 11, 2024");
  await expect(text(page, "period-trigger")).toHaveText("Mar 3, 2024 - Mar 11, 2024");
  // 9 days: baseline Feb 23 … Mar 2 holds Bus (8) and Leap day (40).
  await expectSummary(page, "€54", "3 expenses in this period", "€18", "+13%");
  await expect(calendar.locator('[data-day="2024-03-03"]')).toHaveClass(/bg-primary/);
  await expect(calendar.locator('[data-day="2024-03-07"]')).toHaveClass(/bg-accent/);
  await page.keyboard.press("Escape");
  await expect(page.getByTestId("period-popover")).toBeHidden();

  // The wallet switch; budgets ignore it.
  await choosePreset(page, "Current month");
  const tabs = page.getByRole("tab");
  await expect(tabs).toHaveText(["All wallets", "Personal", "Business", "Savings"]);
  await expect(page.getByRole("tab", { name: "All wallets" })).toHaveAttribute("data-state", "active");
  await page.getByRole("tab", { name: "Personal" }).click();
  await expectSummary(page, "€46", "3 expenses in this period", "€15", "+15%");
  await expect(counter(page, "top")).toHaveText("Uncategorized");
  await expect(page.getByTestId("budget-percent")).toHaveText(["46%", "132%"]);
  await page.getByRole("tab", { name: "Savings" }).click();
  await expectSummary(page, "€0", "0 expenses in this period", "€0", "No baseline");
  await expect(page.getByTestId("export-button")).toHaveCount(0);
});

test("one enabled wallet shows no tabs; a failed load shows the figures of nothing", async ({ page }) => {
  const s = await openStats(page);
  await rest(s, "PATCH", `wallets?user_id=eq.${s.userId}&name=neq.Personal`, { is_enabled: false });
  await page.route(/\/rest\/v1\/exchange_rates/, (route) => route.fulfill({ json: statsRates }));
  await page.reload();
  await expect(text(page, "stats-total")).toHaveText("€120");
  await expect(page.getByRole("tab")).toHaveCount(0);

  // Every load of the categories fails (the query's one retry included): no error text, zeros.
  await page.route(/\/rest\/v1\/categories/, (route) => route.fulfill({ status: 500, json: { message: "down" } }));
  await page.reload();
  await expect(text(page, "stats-total")).toHaveText("$0");
  await expect(text(page, "stats-count-line")).toHaveText("0 expenses in this period");
  await expect(page.getByTestId("empty-panel")).toHaveCount(5);
});

/** What the page made with URL.createObjectURL, to check that it is released. */
async function recordObjectUrls(page: Page) {
  await page.addInitScript(() => {
    const made: string[] = [];
    (window as unknown as { __objectUrls: string[] }).__objectUrls = made;
    const create = URL.createObjectURL.bind(URL);
    URL.createObjectURL = (obj: Blob | MediaSource) => {
      const url = create(obj);
      made.push(url);
      return url;
    };
  });
}

const EXPECTED_CSV =
  "Date,Item,Amount,Currency,Category,Wallet,Merchant,Note,Amount (USD)\n" +
  '2024-03-14,Groceries,100,MAD,Food,Personal,"Carrefour, Maarif","Said ""fresh"" twice",10\n' +
  '2024-03-12,Taxi,50,EUR,Transport,Business,,"line one\nline two",\n' +
  '2024-03-11,"Cinema\rIMAX",100,MAD,Entertainment & Leisure,Personal,,,\n' +
  "2024-03-05,Mystery,30,XYZ,,Personal,,,\n" +
  "2024-03-03,Old thing,20,USD,,Business,,,20\n" +
  "2024-03-01,Bus,8,EUR,Transport,,,,";

test("the export writes the period's expenses byte for byte and releases the in-memory file", async ({ page }) => {
  await recordObjectUrls(page);
  await openStats(page, {
    Groceries: { merchant: "Carrefour, Maarif", note: 'Said "fresh" twice' },
    Taxi: { note: "line one\nline two" },
    Cinema: { item: "Cinema\rIMAX" },
  });
  let backendCalls = 0;
  page.on("request", (r) => {
    if (r.url().startsWith(backendUrl())) backendCalls++;
  });

  await page.getByTestId("export-button").click();
  const dialog = page.getByTestId("export-dialog");
  await expect(dialog.getByRole("heading", { name: "Export CSV" })).toBeVisible();
  await expect(dialog).toContainText("Review the summary below before exporting.");
  await expect(dialog.getByTestId("export-range")).toHaveText("Date rangeMar 1, 2024 - Mar 14, 2024");
  await expect(dialog.getByTestId("export-count")).toHaveText("Expenses6");
  await expect(dialog.getByTestId("export-total")).toHaveText("Total spent120 EUR");
  // Food, Transport, Entertainment & Leisure and the disabled one.
  await expect(dialog.getByTestId("export-categories")).toHaveText("Categories4");

  // Cancel closes without a download.
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await expect(dialog).toBeHidden();

  await page.getByTestId("export-button").click();
  const download = page.waitForEvent("download");
  await dialog.getByRole("button", { name: "Export", exact: true }).click();
  const file = await download;
  await expect(dialog).toBeHidden();
  // Late evening in Los Angeles is already the next day in UTC.
  expect(file.suggestedFilename()).toBe("pennix-expenses-2024-03-15.csv");
  const bytes = await readFile((await file.path())!);
  expect(bytes.subarray(0, 4).toString("latin1")).toBe("Date"); // no byte-order mark
  expect(bytes.toString("utf8")).toBe(EXPECTED_CSV);
  expect(backendCalls).toBe(0);

  // The in-memory file is gone once handed over.
  const urls = await page.evaluate(() => (window as unknown as { __objectUrls: string[] }).__objectUrls);
  expect(urls).toHaveLength(1);
  const readable = await page.evaluate(async (u) => fetch(u).then(() => true, () => false), urls[0]);
  expect(readable).toBe(false);
});

test("the Export text and the period trigger take their small forms below 640 pixels", async ({ page }) => {
  await openStats(page);
  await page.setViewportSize({ width: 600, height: 800 });
  await expect(page.getByTestId("export-button")).toHaveText("", { useInnerText: true });
  await expect(page.getByTestId("period-trigger")).toHaveText("Custom");
  await page.getByTestId("period-trigger").click();
  const popover = page.getByTestId("period-popover");
  await expect(popover.getByRole("button")).toHaveText([
    "Today",
    "Yesterday",
    "Last 7 days",
    "Current month",
    "Last month",
    "Last trimester",
    "This year",
    "Custom",
  ]);
  await popover.getByRole("button", { name: "Custom" }).click();
  await expect(page.getByTestId("period-calendar")).toBeVisible();
  await expect(page.getByTestId("period-presets")).toHaveCount(0);
  await page.getByTestId("period-calendar").locator('[data-day="2024-03-12"] button').click();
  await expect(text(page, "stats-total")).toHaveText("€50");
  // Closing brings the preset list back.
  await page.keyboard.press("Escape");
  await page.getByTestId("period-trigger").click();
  await expect(page.getByTestId("period-presets")).toBeVisible();
});

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

async function boxes(locator: Locator): Promise<Box[]> {
  return locator.evaluateAll((els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    }),
  );
}

/** The bar whose vertical middle is nearest to a label's. */
function barOf(label: Box, bars: Box[]): Box {
  const mid = (b: Box) => (b.top + b.bottom) / 2;
  return bars.reduce((best, b) => (Math.abs(mid(b) - mid(label)) < Math.abs(mid(best) - mid(label)) ? b : best));
}

test("Arabic: the layout and the charts are mirrored, names beside the bars and amounts whole", async ({ page }) => {
  await openStats(page, {}, "ar");
  await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
  // English month abbreviations whatever the language.
  await expect(text(page, "period-label")).toHaveText("Mar 1 - Mar 14, 2024");

  // The calendar keeps English names; its arrows are mirrored: "previous" sits at the right
  // and points right.
  await page.getByTestId("period-trigger").click();
  const calendar = page.getByTestId("period-calendar");
  await expect(calendar).toContainText("March 2024");
  await expect(calendar).toContainText("Su");
  const previous = calendar.locator("button.rdp-button_previous, nav button").first();
  const next = calendar.locator("nav button").last();
  const [p, n] = [(await previous.boundingBox())!, (await next.boundingBox())!];
  expect(p.x).toBeGreaterThan(n.x);
  await expect(previous.locator("svg")).toHaveClass(/lucide-chevron-right/);
  await expect(next.locator("svg")).toHaveClass(/lucide-chevron-left/);
  await page.keyboard.press("Escape");

  // Stats, top categories: names at the right of the bars, bars growing leftwards.
  const chart = page.getByTestId("stats-bars");
  const svg = (await boxes(chart.locator("svg.recharts-surface")))[0];
  const bars = await boxes(chart.locator(".recharts-bar-rectangle path"));
  const names = await boxes(chart.locator(".recharts-cartesian-axis-tick-value"));
  expect(bars).toHaveLength(5);
  expect(names).toHaveLength(5);
  const rightEdge = Math.max(...bars.map((b) => b.right));
  for (const name of names) {
    expect(name.left).toBeGreaterThanOrEqual(rightEdge - 0.5);
    expect(name.right).toBeLessThanOrEqual(svg.right + 0.5);
  }
  // All bars share their right edge (the zero line); the largest reaches furthest left.
  for (const b of bars) expect(Math.abs(b.right - rightEdge)).toBeLessThan(1);
  expect(bars[0].left).toBeLessThan(bars[4].left);

  // Stats, daily trend: time runs from right to left, the money axis sits at the right.
  const trend = page.getByTestId("stats-trend");
  const dots = await boxes(trend.locator(".recharts-area-dot"));
  expect(dots[0].left).toBeGreaterThan(dots[dots.length - 1].left);
  const yTicks = await boxes(trend.locator(".recharts-cartesian-axis-tick-value", { hasText: "€" }));
  for (const t of yTicks) expect(t.left).toBeGreaterThan(dots[0].right);
  await chart.screenshot({ path: test.info().outputPath("stats-arabic-bars.png") });
  await trend.screenshot({ path: test.info().outputPath("stats-arabic-trend.png") });

  // Home, spending by category: names beside the bars, amounts beyond the bar ends and whole.
  await page.goto(appUrl("/ar/account/"));
  const homeBars = page.getByTestId("category-bars");
  await expect(homeBars.locator(".chart-bar")).toHaveCount(5);
  // Home draws first from the month's part of the list; measured once the whole list is in.
  await page.waitForLoadState("networkidle");
  const hSvg = (await boxes(homeBars.locator(".chart-surface")))[0];
  const hBars = await boxes(homeBars.locator(".chart-bar"));
  const hNames = await boxes(homeBars.locator(".chart-tick"));
  const amounts = homeBars.locator(".chart-bar-label");
  const hAmounts = await boxes(amounts);
  const hRight = Math.max(...hBars.map((b) => b.right));
  for (const name of hNames) expect(name.left).toBeGreaterThanOrEqual(hRight - 0.5);
  for (const a of hAmounts) {
    const bar = barOf(a, hBars);
    expect(a.right).toBeLessThanOrEqual(bar.left + 0.5);
    expect(a.left).toBeGreaterThanOrEqual(hSvg.left - 0.5);
  }
  // Each amount is drawn in full: the text's width covers every character it holds.
  const expected = await page.evaluate(() =>
    [58, 30, 16, 8, 8].map((v) => new Intl.NumberFormat("ar", { style: "currency", currency: "EUR", minimumFractionDigits: 0, maximumFractionDigits: 0 }).format(v)),
  );
  await expect(amounts).toHaveText(expected);
  await homeBars.screenshot({ path: test.info().outputPath("home-arabic-bars.png") });
});
