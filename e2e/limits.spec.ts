// Input limits and the manual add's identity, against the real backend and PostgreSQL: every bound
// is explained in the form before Save and refused by the database for any other client (HTTP 400
// naming the bound), and a Save repeated after a lost answer leaves one row.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { appUrl, backendUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";

const PUBLISHABLE_KEY = process.env.PENNIX_E2E_PUBLISHABLE_KEY ?? "sb_publishable_pennix_local_5f2c1e0b";
/** Noon on 2026-12-16 in UTC: the form's "today". */
const NOW = new Date("2026-12-16T12:00:00.000Z");

test.use({ timezoneId: "UTC" });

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

/** What PostgreSQL itself holds, read over its socket in the backend's data folder. */
function sql(query: string): string {
  const data = process.env.PENNIX_E2E_BACKEND_DATA;
  if (!data) throw new Error("PENNIX_E2E_BACKEND_DATA is not set (global set-up)");
  return execFileSync(
    "psql",
    ["-X", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", join(data, "pg"), "-p", "5432", "-U", "postgres", "-d", "postgres", "-c", query],
    { encoding: "utf8" },
  ).trim();
}

async function openHome(page: Page): Promise<Session> {
  await signInAs(page, uniqueEmail("limits"));
  const s = await session(page);
  await page.clock.setFixedTime(NOW);
  await page.goto(appUrl("/en/account/"));
  await expect(page.getByTestId("home-screen")).toBeVisible();
  return s;
}

test("each bound of the add form is explained under its field once it is left, and Save refuses it", async ({ page }) => {
  const s = await openHome(page);
  await page.getByRole("button", { name: "Add manually" }).click();
  const add = page.getByTestId("expense-add-dialog");
  const save = add.getByRole("button", { name: "Save expense" });
  const hint = (field: string) => add.getByTestId(`expense-add-${field}-hint`);
  const posts: string[] = [];
  page.on("request", (r) => {
    if (r.method() === "POST" && r.url().includes("/rest/v1/expenses")) posts.push(r.url());
  });

  // The starting state says nothing, though amount and description are missing.
  await expect(add.locator("[data-problem]")).toHaveCount(0);

  const labels: Record<string, string> = { amount: "Amount", item: "Description", merchant: "Merchant", note: "Note", date: "Date" };
  const good = { Amount: "12.50", Description: "Lunch", Merchant: "", Note: "", Date: "2026-12-16" };
  const cases: { change: Partial<typeof good>; field: string; text: string | null; refused: boolean }[] = [
    { change: {}, field: "amount", text: null, refused: false },
    { change: { Amount: "-4" }, field: "amount", text: "The amount must be greater than 0.", refused: true },
    { change: { Amount: "0" }, field: "amount", text: "The amount must be greater than 0.", refused: true },
    { change: { Amount: "1e20" }, field: "amount", text: "The amount can be at most 1,000,000,000,000.", refused: true },
    { change: { Amount: "1000000000000" }, field: "amount", text: null, refused: false },
    { change: { Description: "x".repeat(5000) }, field: "item", text: "At most 200 characters (5000 now).", refused: true },
    { change: { Description: "ع".repeat(200) }, field: "item", text: null, refused: false },
    { change: { Merchant: "m".repeat(101) }, field: "merchant", text: "At most 100 characters (101 now).", refused: true },
    { change: { Note: "n".repeat(1001) }, field: "note", text: "At most 1000 characters (1001 now).", refused: true },
    { change: { Date: "2999-01-01" }, field: "date", text: "Choose a date between 01/01/1900 and 31/12/2100.", refused: true },
    // Far dates are allowed, with a word of warning before Save.
    { change: { Date: "2028-03-01" }, field: "date", text: "This date is more than a year ahead. Check it before saving.", refused: false },
    { change: { Date: "1990-05-05" }, field: "date", text: "This date is more than 30 years ago. Check it before saving.", refused: false },
    { change: { Date: "2027-12-16" }, field: "date", text: null, refused: false },
  ];
  const shown: Record<string, string> = { Amount: "", Description: "", Merchant: "", Note: "", Date: "2026-12-16" };
  for (const c of cases) {
    const values = { ...good, ...c.change };
    for (const [label, value] of Object.entries(values)) {
      if (shown[label] === value) continue;
      await add.getByLabel(label, { exact: true }).fill(value);
      shown[label] = value;
    }
    const what = JSON.stringify(c.change).slice(0, 60);
    const input = add.getByLabel(labels[c.field], { exact: true });
    // Leaving the field by keyboard brings its message out.
    await input.press("Tab");
    if (c.text === null) await expect(hint(c.field), what).toHaveCount(0);
    else await expect(hint(c.field), what).toHaveText(c.text);
    if (c.refused) {
      await save.click();
      await expect(input, what).toBeFocused();
      await expect(add, what).toBeVisible();
    }
  }
  expect(posts).toEqual([]);
  // The last values are fine: Save stores them.
  await save.click();
  await expect(add).toBeHidden();
  expect(sql(`select date::text from public.expenses where user_id = '${s.userId}'`)).toBe("2027-12-16");
});

test("the debt and recurring forms explain the same bounds", async ({ page }) => {
  await openHome(page);
  await page.goto(appUrl("/en/account/debts"));
  await page.getByRole("button", { name: "Add debt" }).click();
  let d = page.getByRole("dialog");
  await d.getByLabel("Amount").fill("1e13");
  await d.getByLabel("Description").fill("Car");
  await expect(d.getByTestId("debt-amount-hint")).toHaveText("The amount can be at most 1,000,000,000,000.");
  await expect(d.getByRole("button", { name: "Save" })).toBeDisabled();
  await d.getByLabel("Amount").fill("1000");
  await d.getByLabel("Due date").fill("2999-01-01");
  await expect(d.getByTestId("debt-due-date-hint")).toHaveText("Choose a date between 01/01/1900 and 31/12/2100.");
  await expect(d.getByRole("button", { name: "Save" })).toBeDisabled();
  await page.keyboard.press("Escape");

  await page.goto(appUrl("/en/account/recurring"));
  await page.getByRole("button", { name: "Add recurring expense" }).click();
  d = page.getByRole("dialog");
  await d.getByLabel("Amount").fill("30");
  await d.getByLabel("Description").fill("Gym ".repeat(60));
  await expect(d.getByTestId("recurring-item-hint")).toHaveText("At most 200 characters (239 now).");
  await expect(d.getByRole("button", { name: "Save" })).toBeDisabled();
});

test("the database refuses writes beyond a bound with a 400 that names it", async ({ page }) => {
  const s = await openHome(page);
  const post = (table: string, row: Record<string, unknown>) =>
    fetch(new URL(`/rest/v1/${table}`, backendUrl()), {
      method: "POST",
      headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${s.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ user_id: s.userId, ...row }),
    });
  const expense = { currency: "USD", amount: 10, item: "ok", date: "2026-12-16" };
  const debt = { currency: "USD", amount: 10, description: "ok" };
  const recurring = { currency: "USD", amount: 10, item: "ok", next_due_date: "2027-01-01" };
  const cases: [string, Record<string, unknown>, string | null][] = [
    ["expenses", { ...expense }, null],
    ["expenses", { ...expense, amount: 1e12 }, null],
    ["expenses", { ...expense, amount: 1e20 }, "expenses_amount_at_most_1e12"],
    ["expenses", { ...expense, item: "x".repeat(5000) }, "expenses_item_at_most_200_characters"],
    ["expenses", { ...expense, item: "🧾".repeat(200) }, null],
    ["expenses", { ...expense, merchant: "m".repeat(101) }, "expenses_merchant_at_most_100_characters"],
    ["expenses", { ...expense, note: "n".repeat(1001) }, "expenses_note_at_most_1000_characters"],
    ["expenses", { ...expense, date: "2999-01-01" }, "expenses_date_between_1900_and_2100"],
    ["expenses", { ...expense, raw_transcript: "t".repeat(10001) }, "expenses_raw_transcript_at_most_10000_characters"],
    ["debts", { ...debt, id: crypto.randomUUID(), amount: 5e12 }, "debts_amount_at_most_1e12"],
    ["debts", { ...debt, id: crypto.randomUUID(), person: "p".repeat(101) }, "debts_person_at_most_100_characters"],
    ["debts", { ...debt, id: crypto.randomUUID(), due_date: "1800-01-01" }, "debts_due_date_between_1900_and_2100"],
    ["recurring_expenses", { ...recurring, id: crypto.randomUUID(), next_due_date: "2999-01-01" }, "recurring_expenses_next_due_date_between_1900_and_2100"],
    ["recurring_expenses", { ...recurring, id: crypto.randomUUID(), item: "y".repeat(201) }, "recurring_expenses_item_at_most_200_characters"],
  ];
  for (const [table, row, constraint] of cases) {
    const res = await post(table, row);
    const text = await res.text();
    const what = `${table} ${JSON.stringify(row).slice(0, 80)}`;
    if (constraint === null) {
      expect(res.status, `${what}: ${text}`).toBe(201);
    } else {
      expect(res.status, what).toBe(400);
      const body = JSON.parse(text) as { code: string; message: string };
      expect(body.code, what).toBe("23514");
      expect(body.message, what).toContain(constraint);
    }
  }
  // Nothing of the refused rows reached PostgreSQL.
  expect(sql(`select count(*) from public.expenses where user_id = '${s.userId}'`)).toBe("3");
  expect(sql(`select count(*) from public.debts where user_id = '${s.userId}'`)).toBe("0");
});

test("a Save repeated after a lost answer stores the expense once", async ({ page }) => {
  const s = await openHome(page);
  await page.getByRole("button", { name: "Add manually" }).click();
  const add = page.getByTestId("expense-add-dialog");
  await add.getByLabel("Amount").fill("18");
  await add.getByLabel("Description").fill("Retry lunch");

  // The first insert reaches the backend and is stored, but its answer never reaches the page.
  const ids: string[] = [];
  await page.route(/\/rest\/v1\/expenses/, async (route) => {
    const request = route.request();
    if (request.method() !== "POST") return route.continue();
    ids.push((request.postDataJSON() as { id: string }).id);
    await route.fetch();
    await route.abort("connectionreset");
  });
  await add.getByRole("button", { name: "Save expense" }).click();
  await expect(add.getByText("Failed to add expense")).toBeVisible();
  expect(sql(`select count(*) from public.expenses where user_id = '${s.userId}' and item = 'Retry lunch'`)).toBe("1");

  // Save again in the same opening keeps the expense's id; the second Save meets the stored row.
  await page.unroute(/\/rest\/v1\/expenses/);
  const posted = page.waitForRequest((r) => r.method() === "POST" && r.url().includes("/rest/v1/expenses"));
  await add.getByRole("button", { name: "Save expense" }).click();
  const second = (await posted).postDataJSON() as { id: string };
  await expect(add).toBeHidden();
  expect(second.id).toBe(ids[0]);
  expect(sql(`select count(*) from public.expenses where user_id = '${s.userId}' and item = 'Retry lunch'`)).toBe("1");
  expect(sql(`select id from public.expenses where user_id = '${s.userId}' and item = 'Retry lunch'`)).toBe(ids[0]);
  await expect(page.getByTestId("expense-row").filter({ hasText: "Retry lunch" })).toHaveCount(1);

  // The next expense gets a new id.
  await page.getByRole("button", { name: "Add manually" }).click();
  await add.getByLabel("Amount").fill("3");
  await add.getByLabel("Description").fill("Coffee");
  const third = page.waitForRequest((r) => r.method() === "POST" && r.url().includes("/rest/v1/expenses"));
  await add.getByRole("button", { name: "Save expense" }).click();
  expect(((await third).postDataJSON() as { id: string }).id).not.toBe(ids[0]);
  await expect(add).toBeHidden();
  expect(sql(`select count(*) from public.expenses where user_id = '${s.userId}'`)).toBe("2");
});
