// The Home screen against the real backend: figures of a hand-computed data set, adding,
// editing and deleting by hand, the wallet tabs, the pager and failed writes.
//
// The data set (ui/src/expenses/fixture.ts, where every figure is worked out by hand):
// today is 2024-03-17 in Los Angeles, late in the evening (already the 18th in UTC); the
// main currency is EUR at 0.92 per dollar, MAD at 10, USD at 1.
//   Groceries 2024-03-17  100 MAD, amount_usd 10    →  9.20 EUR  Food       Personal
//   Taxi      2024-03-16   50 EUR                   → 50.00 EUR  Transport  Business
//   Cinema    2024-03-15  100 MAD                   →  9.20 EUR  Ent. & L.  Personal
//   Mystery   2024-03-15   30 XYZ (no rate)         → 30.00 EUR  none       Personal
//   Bus       2024-03-10   10 USD, amount_usd 10    →  9.20 EUR  Transport  none
//   Old thing 2024-03-02   20 USD, amount_usd 20    → 18.40 EUR  disabled   Business
//   Last month 2024-02-28  40 EUR                   → 40.00 EUR  Food       Personal
// Current month: 6 expenses, €126.00, top Transport (59.20); last 7 days: 4, €98.40;
// today: 1, €9.20; last month: 1, €40.00, Food; wallet Personal: 3, €48.40, Uncategorized.
// Goals: Personal 48.40 of 100 → 48 %; Business 68.40 of 50 → 137 %, red.
import type { Page, Request } from "@playwright/test";
import { appUrl, backendUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import {
  FIXTURE_TODAY,
  fixtureCategories,
  fixtureDisabledCategory,
  fixtureExpenses,
  fixtureRates,
  fixtureSettings,
  fixtureWallets,
} from "../ui/src/expenses/fixture";

const PUBLISHABLE_KEY = process.env.PENNIX_E2E_PUBLISHABLE_KEY ?? "sb_publishable_pennix_local_5f2c1e0b";
/** 23:45 on 2024-03-17 in Los Angeles. */
const LATE_EVENING = new Date("2024-03-18T06:45:00.000Z");

test.use({ timezoneId: "America/Los_Angeles" });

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

async function rest<T = Record<string, unknown>>(
  s: Session,
  method: string,
  path: string,
  body?: unknown,
): Promise<T[]> {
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
  return text ? (JSON.parse(text) as T[]) : [];
}

type Row = Record<string, unknown>;

/** Only the seeded categories and wallets are enabled; ids made unique to this user. */
async function seedLists(s: Session, wallets = fixtureWallets) {
  const tag = s.userId.slice(0, 8);
  const id = (x: string | null) => (x === null ? null : `${x}-${tag}`);
  await rest(s, "PATCH", `categories?user_id=eq.${s.userId}`, { is_enabled: false });
  await rest(s, "PATCH", `wallets?user_id=eq.${s.userId}`, { is_enabled: false });
  await rest(
    s,
    "POST",
    "categories",
    [...fixtureCategories, fixtureDisabledCategory].map(({ is_protected: _p, ...c }) => ({
      ...c,
      id: id(c.id),
      user_id: s.userId,
    })),
  );
  await rest(s, "POST", "wallets", wallets.map((w) => ({ ...w, id: id(w.id), user_id: s.userId })));
  await rest(s, "PATCH", `settings?user_id=eq.${s.userId}`, { enabled_currencies: fixtureSettings.enabled_currencies });
  return id;
}

/** One insert per row, in order, so that rows of one day are listed in the order they were added. */
async function seedExpenses(s: Session, id: (x: string | null) => string | null, rows: Row[]) {
  for (const e of rows) {
    await rest(s, "POST", "expenses", {
      ...e,
      id: crypto.randomUUID(),
      user_id: s.userId,
      category_id: id((e.category_id as string | null) ?? null),
      wallet_id: id((e.wallet_id as string | null) ?? null),
    });
  }
}

function handComputedRows(): Row[] {
  return fixtureExpenses.map(({ id: _id, deleted_at: _d, ...e }) => e);
}

/** A dated row for pager tests, today unless said otherwise. */
function plainRow(n: number, date = FIXTURE_TODAY): Row {
  return {
    amount: n,
    currency: "EUR",
    item: `Row ${String(n).padStart(2, "0")}`,
    category_id: null,
    wallet_id: null,
    merchant: null,
    note: null,
    date,
    amount_usd: null,
  };
}

/** Signs a fresh user in, seeds, then reopens Home at the fixed late-evening moment. */
async function openHome(page: Page, seed: (s: Session) => Promise<void>): Promise<Session> {
  await signInAs(page, uniqueEmail("home"));
  // The Home that signing in opened has made all its reads (the whole list comes after its first
  // draw), so that none of them is still on its way while the test seeds and watches the network.
  await page.waitForFunction(() => performance.getEntriesByName("pennix:expenses-parsed").length > 0);
  const s = await session(page);
  await seed(s);
  await page.route(/\/rest\/v1\/exchange_rates/, (route) => route.fulfill({ json: fixtureRates }));
  await page.clock.setFixedTime(LATE_EVENING);
  await page.goto(appUrl("/en/account/"));
  await expect(page.getByTestId("home-screen")).toBeVisible();
  return s;
}

const summary = (page: Page, key: "total" | "count" | "top") =>
  page.getByTestId(`summary-${key}`).getByTestId("summary-value");

async function expectSummary(page: Page, total: string, count: string, top: string) {
  await expect(summary(page, "total")).toHaveText(total);
  await expect(summary(page, "count")).toHaveText(count);
  await expect(summary(page, "top")).toHaveText(top);
}

const rows = (page: Page) => page.getByTestId("expense-row");

/** Opens the edit dialog of the row that shows `text`. */
async function editRow(page: Page, text: string) {
  const row = rows(page).filter({ hasText: text });
  await row.hover();
  await row.getByRole("button", { name: "Edit expense" }).click();
  return page.getByTestId("expense-edit-dialog");
}

async function readExpenses(s: Session, query = ""): Promise<Row[]> {
  return rest(s, "GET", `expenses?select=*&order=date.desc${query}`);
}

test("every figure agrees with the hand computation", async ({ page }) => {
  await openHome(page, async (s) => {
    const id = await seedLists(s);
    await seedExpenses(s, id, handComputedRows());
  });

  await expect(page.getByRole("heading", { name: "Home", level: 1 })).toBeVisible();
  await expect(page.getByRole("heading", { name: "Dashboard" })).toBeVisible();
  await expect(page.getByRole("tab", { name: "Current month" })).toHaveAttribute("data-state", "active");

  await expectSummary(page, "€126.00", "6", "Transport");

  const goals = page.getByTestId("goal-card");
  await expect(goals).toHaveCount(2);
  await expect(goals.nth(0)).toContainText("Personal");
  await expect(goals.nth(0).getByTestId("goal-percent")).toHaveText("48%");
  await expect(goals.nth(0).getByTestId("goal-line")).toHaveText("€48.40 of €100.00");
  await expect(goals.nth(0)).toHaveAttribute("data-over", "false");
  await expect(goals.nth(1).getByTestId("goal-percent")).toHaveText("137%");
  await expect(goals.nth(1).getByTestId("goal-line")).toHaveText("€68.40 of €50.00");
  await expect(goals.nth(1)).toHaveAttribute("data-over", "true");
  await expect(goals.nth(1).getByTestId("goal-bar")).toHaveAttribute("style", /width: 100%/);

  // Daily chart: five days with expenses, labelled in the system's locale.
  const daily = page.getByTestId("daily-chart");
  await expect(daily.locator(".chart-dot")).toHaveCount(5);
  await expect(daily.locator('.chart-tick[data-axis="x"]')).toHaveText([
    "Mar 2",
    "Mar 10",
    "Mar 15",
    "Mar 16",
    "Mar 17",
  ]);

  // The money axis: round steps from zero past the busiest day (€50).
  await expect(daily.locator('.chart-tick[data-axis="y"]')).toHaveText(["€0", "€15", "€30", "€45", "€60"]);

  // Ring centre and bars.
  await expect(page.getByTestId("ring-total")).toHaveText("126");
  await expect(page.getByTestId("category-ring")).toContainText("EUR");
  const ring = page.getByTestId("category-ring");
  await expect(ring.locator(".chart-legend-text")).toHaveText([
    "Transport",
    "Uncategorized",
    "Uncategorized",
    "Food",
    "Entertainment & Leisure",
  ]);
  const bars = page.getByTestId("category-bars");
  await expect(bars.locator(".chart-tick")).toHaveText([
    "Transport",
    "Uncategorize…", // "Uncategorized" has 13 characters
    "Uncategorize…",
    "Food",
    "Entertainmen…",
  ]);
  await expect(bars.locator(".chart-bar-label")).toHaveText(["€59", "€30", "€18", "€9", "€9"]);
  await expect(bars.locator(".chart-bar")).toHaveCount(5);

  // Pointing at a day or a bar tells its figures; so do the arrow keys once a chart has the focus.
  const tip = page.getByTestId("chart-tooltip");
  await daily.locator(".chart-dot").nth(3).hover();
  await expect(tip).toHaveText(/^Mar 16\s*Total\s*€50\.00$/);
  await bars.locator(".chart-bar").first().hover();
  await expect(tip).toHaveText(/^Transport\s*€59\.20$/);
  await page.mouse.move(0, 0);
  await expect(tip).toHaveCount(0);
  await ring.locator(".chart-surface").focus();
  await expect(tip).toHaveText(/^Transport\s*€59\.20$/);
  await page.keyboard.press("ArrowRight");
  await expect(tip).toHaveText(/^Uncategorized\s*€30\.00$/);
  await page.keyboard.press("Escape");
  await expect(tip).toHaveCount(0);
  await daily.locator(".chart-surface").focus();
  await expect(tip).toHaveText(/^Mar 2\s*Total\s*€18\.40$/);
  await page.keyboard.press("ArrowRight");
  await expect(tip).toHaveText(/^Mar 10\s*Total\s*€9\.20$/);
  // The next chart takes the focus and tells its first slice; the day's figures go.
  await page.keyboard.press("Tab");
  await expect(tip).toHaveText(/^Transport\s*€59\.20$/);
  await page.keyboard.press("Escape");
  await expect(tip).toHaveCount(0);

  // Table: newest first, own currency, unknown category and no wallet shown as such.
  await expect(rows(page)).toHaveCount(6);
  await expect(rows(page).nth(0)).toContainText("17/03/2024");
  await expect(rows(page).nth(0)).toContainText("Groceries");
  await expect(rows(page).nth(0)).toContainText("100.00 MAD");
  await expect(rows(page).nth(3)).toContainText("30.00 XYZ");
  await expect(rows(page).nth(3)).toContainText("Uncategorized");
  await expect(rows(page).nth(4)).toContainText("Bus");
  await expect(rows(page).nth(4)).toContainText("—");
  await expect(rows(page).nth(5)).toContainText("Old thing");
  await expect(rows(page).nth(5)).toContainText("Uncategorized");
  await expect(page.getByTestId("pager")).toHaveCount(0);

  // The other periods.
  await page.getByRole("tab", { name: "Last 7 days" }).click();
  await expectSummary(page, "€98.40", "4", "Transport");
  await page.getByRole("tab", { name: "Today" }).click();
  await expectSummary(page, "€9.20", "1", "Food");
  await expect(rows(page)).toHaveCount(1);
  await page.getByRole("tab", { name: "Last month" }).click();
  await expectSummary(page, "€40.00", "1", "Food");
  await expect(rows(page).nth(0)).toContainText("28/02/2024");

  // A wallet tab; the goal cards ignore the filters.
  await page.getByRole("tab", { name: "Current month" }).click();
  await page.getByRole("tab", { name: "Personal" }).click();
  await expectSummary(page, "€48.40", "3", "Uncategorized");
  await expect(page.getByTestId("goal-percent")).toHaveText(["48%", "137%"]);

  // An empty period.
  await page.getByRole("tab", { name: "Savings" }).click();
  await expectSummary(page, "€0.00", "0", "Uncategorized");
  await expect(page.getByTestId("daily-chart")).toHaveCount(0);
  await expect(page.getByTestId("category-ring")).toHaveCount(0);
  await expect(page.getByTestId("category-bars")).toHaveCount(0);
  await expect(page.getByText("No expenses yet")).toBeVisible();
  await expect(page.getByText("Start tracking your spending by adding your first expense.")).toBeVisible();
});

test("the month is drawn from its own part of the list while the whole list is on its way", async ({ page }) => {
  // The whole list (the read without a date bound) is held back; it then goes to the real backend.
  let release!: () => void;
  const released = new Promise<void>((r) => (release = r));
  const wholeReads: string[] = [];
  await openHome(page, async (s) => {
    const id = await seedLists(s);
    await seedExpenses(s, id, handComputedRows());
    await page.route(/\/rest\/v1\/expenses\?/, async (route) => {
      const url = route.request().url();
      if (route.request().method() === "GET" && !url.includes("date=gte")) {
        wholeReads.push(url);
        await released;
      }
      await route.continue();
    });
  });

  // Everything the default view shows, before the whole list has come.
  await expectSummary(page, "€126.00", "6", "Transport");
  await expect(page.getByTestId("goal-percent")).toHaveText(["48%", "137%"]);
  await expect(rows(page)).toHaveCount(6);
  await expect(rows(page).nth(5)).toContainText("Old thing");
  await expect(page.getByTestId("ring-total")).toHaveText("126");
  await page.getByRole("tab", { name: "Last 7 days" }).click();
  await expectSummary(page, "€98.40", "4", "Transport");

  // Last month lies outside the part: it waits for the whole list, then shows it.
  await page.getByRole("tab", { name: "Last month" }).click();
  await expect(page.getByTestId("home-loading")).toBeVisible();
  release();
  await expectSummary(page, "€40.00", "1", "Food");
  await expect(rows(page).nth(0)).toContainText("28/02/2024");
  expect(wholeReads).toHaveLength(1);
  // The whole list now draws the month exactly as its part did.
  await page.getByRole("tab", { name: "Current month" }).click();
  await expectSummary(page, "€126.00", "6", "Transport");
  await expect(rows(page).nth(0)).toContainText("Groceries");
  await expect(rows(page).nth(5)).toContainText("Old thing");
});

test("a row drawn from the month's part is edited like any other", async ({ page }) => {
  // The whole list never comes during this test: the rows on screen are the part's.
  let release!: () => void;
  const released = new Promise<void>((r) => (release = r));
  const s = await openHome(page, async (s) => {
    const id = await seedLists(s);
    await seedExpenses(s, id, handComputedRows());
    await page.route(/\/rest\/v1\/expenses\?/, async (route) => {
      if (route.request().method() === "GET" && !route.request().url().includes("date=gte")) await released;
      await route.continue().catch(() => undefined);
    });
  });
  const [before] = await readExpenses(s, "&item=eq.Taxi");
  const edit = await editRow(page, "Taxi");
  await expect(edit.getByLabel("Amount")).toHaveValue("50");
  await expect(edit.getByLabel("Description")).toHaveValue("Taxi");
  await expect(edit.getByRole("combobox", { name: "Currency" })).toHaveText("EUR");
  await expect(edit.getByRole("combobox", { name: "Category" })).toHaveText("Transport");
  await expect(edit.getByRole("combobox", { name: "Wallet" })).toHaveText("Business");
  await edit.getByLabel("Note").fill("airport");
  await edit.getByRole("button", { name: "Update expense" }).click();
  await expect(edit).toBeHidden();
  const [after] = await readExpenses(s, "&item=eq.Taxi");
  // What the form changed, and the dollar amount at today's rate (0.92 EUR per dollar); the
  // columns the part did not bring are as they were.
  expect(after).toMatchObject({ ...before, note: "airport", amount_usd: expect.closeTo(50 / 0.92, 6), updated_at: expect.any(String) });
  release();
});

test.describe("the Home document starts the first reads itself", () => {
  // `failOnce`: the read whose first answer (the document's) fails; the query's retry asks again.
  const cases = [
    { name: "the page takes its answers instead of asking again", session: "valid", failOnce: null, started: true },
    { name: "a failed answer is the query's first attempt, and its retry asks again", session: "valid", failOnce: "categories", started: true },
    { name: "a session about to expire is left to the page", session: "expiring", failOnce: null, started: false },
  ] as const;
  for (const c of cases) {
    test(c.name, async ({ page }) => {
      const asked: string[] = [];
      let failures = c.failOnce ? 1 : 0;
      await openHome(page, async (s) => {
        const id = await seedLists(s);
        await seedExpenses(s, id, handComputedRows());
        if (c.session === "expiring") {
          // Still valid for half a minute: the page refreshes it before reading.
          await page.evaluate(() => {
            for (let i = 0; i < localStorage.length; i++) {
              const key = localStorage.key(i)!;
              if (!key.startsWith("sb-") || !key.endsWith("-auth-token")) continue;
              const v = JSON.parse(localStorage.getItem(key)!) as { expires_at: number };
              v.expires_at = Math.floor(new Date("2024-03-18T06:45:30.000Z").getTime() / 1000);
              localStorage.setItem(key, JSON.stringify(v));
            }
          });
        }
        page.on("request", (request) => {
          const url = new URL(request.url());
          const table = /\/rest\/v1\/([a-z_]+)$/.exec(url.pathname)?.[1];
          if (request.method() !== "GET" || !table) return;
          asked.push(table === "expenses" ? (url.searchParams.has("date") ? "recent" : "whole") : table);
        });
        if (c.failOnce)
          await page.route(new RegExp(`/rest/v1/${c.failOnce}\\?`), async (route) => {
            if (failures-- > 0) return route.fulfill({ status: 503, json: { message: "busy" } });
            return route.fallback();
          });
      });
      // The figures are the hand-computed ones, whichever way the reads came.
      await expectSummary(page, "€126.00", "6", "Transport");
      await expect(page.getByTestId("goal-percent")).toHaveText(["48%", "137%"]);
      await expect(rows(page)).toHaveCount(6);
      await expect(page.getByTestId("ring-total")).toHaveText("126");
      await expect.poll(() => asked.filter((n) => n === "whole").length).toBe(1);
      expect(await page.evaluate(() => (globalThis as { __pennixDocumentReads?: unknown }).__pennixDocumentReads !== undefined)).toBe(c.started);
      const count = (name: string) => asked.filter((n) => n === name).length;
      for (const read of ["recent", "categories", "wallets", "settings", "exchange_rates", "currencies"])
        expect(count(read), read).toBe(read === c.failOnce ? 2 : 1);
    });
  }
});

test("answers already in when the workspace opens are its first figures: Home draws without placeholders", async ({ page }) => {
  const asked: string[] = [];
  await openHome(page, async (s) => {
    const id = await seedLists(s);
    await seedExpenses(s, id, handComputedRows());
    // The page's scripts come late, so the document's answers are in before the workspace opens.
    await page.route(/\/assets\/.*\.js$/, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 400));
      await route.fallback();
    });
    await page.addInitScript(() => {
      new MutationObserver(() => {
        if (document.querySelector('[data-testid="home-loading"]')) (globalThis as { __sawHomeLoading?: boolean }).__sawHomeLoading = true;
      }).observe(document, { childList: true, subtree: true });
    });
    page.on("request", (request) => {
      const url = new URL(request.url());
      const table = /\/rest\/v1\/([a-z_]+)$/.exec(url.pathname)?.[1];
      if (request.method() === "GET" && table) asked.push(table === "expenses" ? (url.searchParams.has("date") ? "recent" : "whole") : table);
    });
  });
  await expectSummary(page, "€126.00", "6", "Transport");
  await expect(page.getByTestId("goal-percent")).toHaveText(["48%", "137%"]);
  await expect(rows(page)).toHaveCount(6);
  expect(await page.evaluate(() => (globalThis as { __sawHomeLoading?: boolean }).__sawHomeLoading ?? false)).toBe(false);
  // Nothing was asked twice, and the whole list still came once the screen had drawn.
  await expect.poll(() => asked.filter((n) => n === "whole").length).toBe(1);
  expect([...asked].sort()).toEqual(["categories", "currencies", "exchange_rates", "recent", "settings", "wallets", "whole"]);
});

test("a ring of many categories keeps its room: the legend sits below it", async ({ page }) => {
  // Fourteen categories with one expense each this month, and one expense without a category.
  const names = Array.from({ length: 14 }, (_, k) => `Category number ${k + 1}`);
  await openHome(page, async (s) => {
    await seedLists(s);
    const tag = s.userId.slice(0, 8);
    await rest(s, "POST", "categories", names.map((name, k) => ({
      ...fixtureCategories[0],
      id: `many-${k}-${tag}`,
      name,
      sort_order: 10 + k,
      user_id: s.userId,
    })));
    await seedExpenses(s, (x) => x, [
      ...names.map((_, k) => ({ ...plainRow(100 - k), category_id: `many-${k}-${tag}` })),
      plainRow(1),
    ]);
  });
  const ring = page.getByTestId("category-ring");
  await expect(ring.locator(".chart-legend-text")).toHaveCount(15);
  // Every slice is drawn, as a ring around the total.
  await expect(ring.locator(".chart-sector")).toHaveCount(15);
  const box = await ring.locator(".chart-ring").boundingBox();
  expect(box!.height).toBeGreaterThan(150);
  // 100 + 99 + … + 87, and 1 without a category.
  await expect(page.getByTestId("ring-total")).toHaveText("1,310");
});

test("add, edit and delete an expense by hand", async ({ page }) => {
  const s = await openHome(page, async (s) => {
    const id = await seedLists(s);
    await seedExpenses(s, id, handComputedRows());
  });
  await expectSummary(page, "€126.00", "6", "Transport");

  // Add: the default date is the local day, although UTC has moved on.
  await page.getByRole("button", { name: "Add manually" }).click();
  const add = page.getByTestId("expense-add-dialog");
  await expect(add.getByRole("heading", { name: "Add expense" })).toBeVisible();
  await expect(add.getByLabel("Date")).toHaveValue("2024-03-17");
  await expect(add.getByRole("combobox", { name: "Currency" })).toHaveText("EUR");
  const save = add.getByRole("button", { name: "Save expense" });
  // Save refuses a zero amount and a blank description: it writes nothing, says why under the
  // field and takes the focus there.
  const posts: string[] = [];
  const countPost = (r: Request) => {
    if (r.method() === "POST" && r.url().includes("/rest/v1/expenses")) posts.push(r.url());
  };
  page.on("request", countPost);
  await add.getByLabel("Amount").fill("0");
  await add.getByLabel("Description").fill("  Lunch ");
  await save.click();
  await expect(add.getByTestId("expense-add-amount-hint")).toHaveText("The amount must be greater than 0.");
  await expect(add.getByLabel("Amount")).toBeFocused();
  await add.getByLabel("Amount").fill("46");
  await add.getByLabel("Description").fill("   ");
  await save.click();
  await expect(add.getByTestId("expense-add-item-hint")).toHaveText("Enter a description.");
  await expect(add.getByLabel("Description")).toBeFocused();
  await expect(add).toBeVisible();
  expect(posts).toEqual([]);
  page.off("request", countPost);
  await add.getByLabel("Description").fill("  Lunch ");
  await add.getByRole("combobox", { name: "Currency" }).click();
  await page.getByRole("option", { name: "MAD" }).click();
  await add.getByRole("combobox", { name: "Category" }).click();
  await page.getByRole("option", { name: "Food" }).click();
  await add.getByLabel("Merchant").fill("Cafe");
  // Enter does not save.
  await add.getByLabel("Merchant").press("Enter");
  await expect(add).toBeVisible();

  const posted = page.waitForRequest((r: Request) => r.method() === "POST" && r.url().includes("/rest/v1/expenses"));
  await save.click();
  const body = (await posted).postDataJSON() as Row;
  expect(Object.keys(body).sort()).toEqual(
    ["amount", "amount_usd", "category_id", "currency", "date", "id", "item", "merchant", "note", "user_id", "wallet_id"],
  );
  // The form made the row's id (a UUID v4) when it opened.
  expect(body.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  await expect(add).toBeHidden();

  // 46 MAD at 10 per dollar = 4.60 $ → 4.232 EUR; total 126 + 4.232 = 130.232.
  await expectSummary(page, "€130.23", "7", "Transport");
  await expect(rows(page).filter({ hasText: "Lunch" })).toContainText("46.00 MAD");
  await page.getByRole("tab", { name: "Today" }).click();
  await expect(rows(page).filter({ hasText: "Lunch" })).toContainText("17/03/2024");
  await page.getByRole("tab", { name: "Current month" }).click();

  const [stored] = await readExpenses(s, "&merchant=eq.Cafe");
  expect(stored).toMatchObject({
    user_id: s.userId,
    amount: 46,
    currency: "MAD",
    item: "  Lunch ",
    merchant: "Cafe",
    note: null,
    date: "2024-03-17",
    amount_usd: 4.6,
    rate_to_usd: null,
    deleted_at: null,
  });
  expect(stored.category_id).toMatch(/^cat-food-/);
  expect(stored.wallet_id).toBeNull();
  expect(stored.id).toBe(body.id);

  // The next opening: empty fields, today, the currency used last.
  await page.getByRole("button", { name: "Add manually" }).click();
  await expect(add.getByLabel("Amount")).toHaveValue("");
  await expect(add.getByLabel("Description")).toHaveValue("");
  await expect(add.getByLabel("Merchant")).toHaveValue("");
  await expect(add.getByLabel("Date")).toHaveValue("2024-03-17");
  await expect(add.getByRole("combobox", { name: "Currency" })).toHaveText("MAD");
  await expect(add.getByRole("combobox", { name: "Category" })).toHaveText("None");
  // Closing drops what was typed (and a currency picked), not the currency of the last save.
  await add.getByLabel("Amount").fill("7");
  await add.getByRole("combobox", { name: "Currency" }).click();
  await page.getByRole("option", { name: "EUR" }).click();
  await page.keyboard.press("Escape");
  await expect(add).toBeHidden();
  await page.getByRole("button", { name: "Add manually" }).click();
  await expect(add.getByLabel("Amount")).toHaveValue("");
  await expect(add.getByRole("combobox", { name: "Currency" })).toHaveText("MAD");
  await page.keyboard.press("Escape");

  // Edit: filled from the row; the new dollar amount follows the current rates.
  const lunch = rows(page).filter({ hasText: "Lunch" });
  const edit = await editRow(page, "Lunch");
  await expect(edit.getByLabel("Amount")).toHaveValue("46");
  await expect(edit.getByLabel("Description")).toHaveValue("  Lunch ");
  await expect(edit.getByLabel("Merchant")).toHaveValue("Cafe");
  await expect(edit.getByLabel("Note")).toHaveValue("");
  await expect(edit.getByRole("combobox", { name: "Category" })).toHaveText("Food");
  await edit.getByLabel("Amount").fill("20");
  await edit.getByLabel("Merchant").fill("");
  await edit.getByRole("button", { name: "Update expense" }).click();
  await expect(edit).toBeHidden();
  await expect(lunch).toContainText("20.00 MAD");
  // 20 MAD → 2 $ → 1.84 EUR; 126 + 1.84.
  await expectSummary(page, "€127.84", "7", "Transport");
  const [edited] = await readExpenses(s, `&id=eq.${stored.id}`);
  expect(edited).toMatchObject({ amount: 20, amount_usd: 2, merchant: null, currency: "MAD", item: "  Lunch " });

  // Delete: the confirmation names the row; the row keeps living with its deletion time.
  await lunch.hover();
  await lunch.getByRole("button", { name: "Delete expense" }).click();
  const del = page.getByTestId("expense-delete-dialog");
  await expect(del).toContainText("Are you sure you want to delete this expense? This action cannot be undone.");
  await expect(del).toContainText("20.00 MAD — 17/03/2024");
  const patched = page.waitForRequest((r: Request) => r.method() === "PATCH" && r.url().includes("/rest/v1/expenses"));
  await del.getByRole("button", { name: "Delete", exact: true }).click();
  // Exactly the deletion time, in UTC with milliseconds, and nothing else.
  expect((await patched).postDataJSON()).toEqual({ deleted_at: "2024-03-18T06:45:00.000Z" });
  await expect(del).toBeHidden();
  await expect(rows(page).filter({ hasText: "Lunch" })).toHaveCount(0);
  await expectSummary(page, "€126.00", "6", "Transport");
  const [gone] = await readExpenses(s, `&id=eq.${stored.id}`);
  expect(Date.parse(String(gone.deleted_at))).toBe(LATE_EVENING.getTime());
});

test("the edit form keeps what its pickers cannot show, and keeps the stored rate", async ({ page }) => {
  const s = await openHome(page, async (s) => {
    const id = await seedLists(s);
    await seedExpenses(s, id, [
      {
        ...plainRow(5),
        item: "Souvenir",
        currency: "GBP",
        category_id: "cat-old",
        amount_usd: 6,
        rate_to_usd: 0.8,
        updated_at: "2024-03-01T10:00:00.000Z",
      },
    ]);
  });
  const edit = await editRow(page, "Souvenir");
  await expect(edit.getByRole("combobox", { name: "Currency" })).toHaveText("");
  await expect(edit.getByRole("combobox", { name: "Category" })).toHaveText("");
  await edit.getByLabel("Note").fill("gift");
  await edit.getByRole("button", { name: "Update expense" }).click();
  await expect(edit).toBeHidden();
  const [stored] = await readExpenses(s, "&item=eq.Souvenir");
  expect(stored).toMatchObject({
    currency: "GBP",
    note: "gift",
    amount_usd: null, // no GBP rate today
    rate_to_usd: 0.8,
    updated_at: expect.stringMatching(/^2024-03-01T10:00:00(\.000)?(Z|\+00:00)$/),
  });
  expect(stored.category_id).toMatch(/^cat-old-/);
});

test("a failed write keeps the dialog open with its error line and values", async ({ page }) => {
  const s = await openHome(page, async (s) => {
    const id = await seedLists(s);
    await seedExpenses(s, id, [plainRow(3)]);
  });
  let posts = 0;
  await page.route(/\/rest\/v1\/expenses/, (route) => {
    if (route.request().method() === "GET") return route.fallback();
    posts++;
    return route.abort("connectionrefused");
  });

  await page.getByRole("button", { name: "Add manually" }).click();
  const add = page.getByTestId("expense-add-dialog");
  await add.getByLabel("Amount").fill("12.5");
  await add.getByLabel("Description").fill("Train");
  await add.getByRole("button", { name: "Save expense" }).click();
  await expect(add.getByText("Failed to add expense")).toBeVisible();
  await expect(add.getByLabel("Amount")).toHaveValue("12.5");
  await expect(add.getByLabel("Description")).toHaveValue("Train");
  expect(posts).toBe(1); // not retried
  await page.keyboard.press("Escape");

  const row = rows(page).first();
  await row.hover();
  await row.getByRole("button", { name: "Delete expense" }).click();
  const del = page.getByTestId("expense-delete-dialog");
  await del.getByRole("button", { name: "Delete", exact: true }).click();
  await expect(del.getByText("Failed to delete expense")).toBeVisible();
  await expect(del).toContainText("Row 03");
  await page.keyboard.press("Escape");

  await row.hover();
  await row.getByRole("button", { name: "Edit expense" }).click();
  const edit = page.getByTestId("expense-edit-dialog");
  await edit.getByLabel("Amount").fill("4");
  await edit.getByRole("button", { name: "Update expense" }).click();
  await expect(edit.getByText("Failed to update expense")).toBeVisible();
  await expect(edit.getByLabel("Amount")).toHaveValue("4");
  await page.keyboard.press("Escape");

  // Nothing changed; once the backend answers again a new opening (clean, without the last
  // opening's error line) saves.
  expect(await readExpenses(s)).toHaveLength(1);
  await page.unroute(/\/rest\/v1\/expenses/);
  await page.getByRole("button", { name: "Add manually" }).click();
  await expect(add.getByText("Failed to add expense")).toHaveCount(0);
  await expect(add.getByLabel("Amount")).toHaveValue("");
  await add.getByLabel("Amount").fill("12.5");
  await add.getByLabel("Description").fill("Train");
  await add.getByRole("button", { name: "Save expense" }).click();
  await expect(add).toBeHidden();
  await expect(rows(page)).toHaveCount(2);
});

test("pager: 10 rows fit one page, 11 make two, deleting the last row of page 3 goes back to 1", async ({ page }) => {
  const s = await openHome(page, async (s) => {
    const id = await seedLists(s);
    await seedExpenses(s, id, Array.from({ length: 10 }, (_, i) => plainRow(i + 1)));
  });
  await expect(rows(page)).toHaveCount(10);
  await expect(page.getByTestId("pager")).toHaveCount(0);

  const id = (x: string | null) => x;
  await seedExpenses(s, id, [plainRow(11, "2024-03-16")]);
  await page.reload();
  await expect(page.getByText("Page 1 of 2")).toBeVisible();
  await expect(rows(page)).toHaveCount(10);
  await expect(page.getByRole("button", { name: "Previous" })).toBeDisabled();
  await page.getByRole("button", { name: "Next" }).click();
  await expect(page.getByText("Page 2 of 2")).toBeVisible();
  await expect(rows(page)).toHaveCount(1);
  await expect(page.getByRole("button", { name: "Next" })).toBeDisabled();

  await seedExpenses(s, id, Array.from({ length: 10 }, (_, i) => plainRow(12 + i, "2024-03-15")));
  await page.reload();
  await page.getByRole("button", { name: "Next" }).click();
  await page.getByRole("button", { name: "Next" }).click();
  await expect(page.getByText("Page 3 of 3")).toBeVisible();
  await expect(rows(page)).toHaveCount(1);
  const last = rows(page).first();
  await last.hover();
  await last.getByRole("button", { name: "Delete expense" }).click();
  await page.getByTestId("expense-delete-dialog").getByRole("button", { name: "Delete", exact: true }).click();
  await expect(page.getByText("Page 1 of 2")).toBeVisible();
  await expect(rows(page)).toHaveCount(10);
});

test("wallet tabs need two enabled wallets; failed lists show as empty without an error", async ({ page }) => {
  const s = await openHome(page, async (s) => {
    const id = await seedLists(s, fixtureWallets.slice(0, 2));
    await rest(s, "PATCH", `wallets?id=eq.${id("wal-business")}`, { is_enabled: false });
    await seedExpenses(s, id, handComputedRows());
  });
  await expect(page.getByRole("tab", { name: "All wallets" })).toHaveCount(0);
  await expectSummary(page, "€126.00", "6", "Transport");
  await expect(page.getByTestId("goal-card")).toHaveCount(1);

  // A second enabled wallet brings the tabs.
  await rest(s, "PATCH", `wallets?id=eq.wal-business-${s.userId.slice(0, 8)}`, { is_enabled: true });
  await page.reload();
  await expect(page.getByRole("tablist", { name: "Wallet" }).getByRole("tab")).toHaveText([
    "All wallets",
    "Personal",
    "Business",
  ]);
  await page.getByRole("tab", { name: "Business" }).click();
  await expectSummary(page, "€68.40", "2", "Transport");

  // Categories that cannot be loaded (after one retry) count as none; nothing else changes.
  let categoryReads = 0;
  await page.route(/\/rest\/v1\/categories/, (route) => {
    categoryReads++;
    return route.fulfill({ status: 500, json: { message: "down" } });
  });
  await page.reload();
  await expect(page.getByTestId("home-screen")).toBeVisible({ timeout: 20_000 });
  expect(categoryReads).toBe(2);
  await expectSummary(page, "€126.00", "6", "Uncategorized");
  await expect(rows(page).first()).toContainText("Uncategorized");
  await expect(page.getByRole("alert")).toHaveCount(0);
});
