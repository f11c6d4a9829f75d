// Export of one account's data to a file and its import into another account, against the real
// backend: the second account ends with the same figures on Home and Stats, the ids it already
// used are renumbered, and a damaged or newer file is refused with nothing stored.
import { readFileSync } from "node:fs";
import type { Browser, Page } from "@playwright/test";
import { appUrl, expect, preparePage, signInAs, test, uniqueEmail } from "./fixtures";
import { restRows, restWrite, signedInUser, type SignedInUser } from "./fixtures/voice/rest";

test.setTimeout(180_000);

const ARABIC_CATEGORY = "مصاريف المدرسة والكتب";
const LONG_NOTE = "Paid in cash at the weekly market; receipt kept in the blue folder. ".repeat(14).slice(0, 1000);

async function newSignedInPage(browser: Browser, tag: string): Promise<{ page: Page; user: SignedInUser; close: () => Promise<void> }> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, locale: "en-US", acceptDownloads: true });
  const page = await context.newPage();
  await preparePage(page, { startupLinks: null, version: "0.1.2" });
  await signInAs(page, uniqueEmail(tag));
  return { page, user: await signedInUser(page), close: () => context.close() };
}

async function localToday(page: Page): Promise<string> {
  return page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });
}

/** Home's summary cards and Stats' figures, as the screens show them. */
async function figures(page: Page): Promise<Record<string, string>> {
  const nav = page.getByRole("navigation");
  await page.goto(appUrl("/en/account"));
  const card = (key: string) => page.getByTestId(`summary-${key}`).getByTestId("summary-value");
  await expect(card("count")).not.toHaveText("0");
  const home = { total: await card("total").innerText(), count: await card("count").innerText(), top: await card("top").innerText() };
  const goals = await page.getByTestId("goal-line").allInnerTexts();
  await nav.getByRole("link", { name: "Stats", exact: true }).click();
  await expect(page.getByTestId("stats-total")).toBeVisible();
  return {
    homeTotal: home.total,
    homeCount: home.count,
    homeTop: home.top,
    goals: goals.join(" | "),
    statsTotal: await page.getByTestId("stats-total").innerText(),
    statsCount: await page.getByTestId("stats-count-line").innerText(),
    statsAverage: await page.getByTestId("stats-average").innerText(),
  };
}

async function openDataTab(page: Page): Promise<void> {
  await page.goto(appUrl("/en/account/settings"));
  await page.getByRole("tab", { name: "Data", exact: true }).click();
  await expect(page.getByTestId("settings-data")).toBeVisible();
}

async function chooseFile(page: Page, name: string, text: string): Promise<void> {
  await page.getByTestId("data-import-file").setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(text) });
}

/** How many rows of each kind the user has (soft-deleted ones too), and the settings row. */
async function stored(u: SignedInUser) {
  const count = async (table: string) => (await restRows(u.token, table, "select=id")).length;
  return {
    expenses: await count("expenses"),
    debts: await count("debts"),
    recurring: await count("recurring_expenses"),
    categories: await count("categories"),
    wallets: await count("wallets"),
    settings: (await restRows(u.token, "settings", "select=enabled_currencies,dictionary_words"))[0],
  };
}

test("an account exported and imported into a new account shows the same figures; bad files are refused", async ({ browser }) => {
  // ---- the first account: starter rows, a renamed starter category, an Arabic category,
  // expenses in three currencies with Arabic names and long notes, debts, a recurring payment.
  const a = await newSignedInPage(browser, "export-from");
  const today = await localToday(a.page);
  const first = `${today.slice(0, 8)}01`;
  await restWrite(a.user, "PATCH", `settings?user_id=eq.${a.user.id}`, { enabled_currencies: ["MAD", "EUR", "USD"], dictionary_words: ["Marjane", "سوق"] });
  await restWrite(a.user, "PATCH", `categories?id=eq.transport&user_id=eq.${a.user.id}`, { name: "Taxi & bus" });
  await restWrite(a.user, "PATCH", `wallets?id=eq.personal&user_id=eq.${a.user.id}`, { monthly_goal: 5000 });
  const [school] = await restWrite(a.user, "POST", "categories", {
    id: "5b0f2f7e-3c1a-4e55-9d2a-7d7d1c2b9a01",
    user_id: a.user.id,
    name: ARABIC_CATEGORY,
    icon: "book.fill",
    color_hex: "#AF52DE",
    sort_order: 8,
  });
  const expenses = [
    { amount: 240, currency: "MAD", amount_usd: 25.95, item: "خضر وفواكه من السوق", category_id: "groceries", wallet_id: "personal", merchant: "سوق الأحد", note: LONG_NOTE, date: today },
    { amount: 35.5, currency: "EUR", amount_usd: 41.28, item: "Train ticket", category_id: "transport", wallet_id: "business", merchant: null, note: null, date: first },
    { amount: 12.25, currency: "USD", amount_usd: 12.25, item: "Taxi to the airport", category_id: "transport", wallet_id: "personal", merchant: "Careem", note: "Late flight", date: today },
    { amount: 899, currency: "MAD", amount_usd: 97.19, item: "كتب المدرسة", category_id: school.id as string, wallet_id: "personal", merchant: null, note: LONG_NOTE, date: first },
    { amount: 60, currency: "MAD", amount_usd: 6.49, item: "Deleted coffee", category_id: "food", wallet_id: "personal", merchant: null, note: null, date: today },
  ];
  await restWrite(a.user, "POST", "expenses", expenses.map((e) => ({ ...e, user_id: a.user.id })));
  // A deleted expense is not part of the file.
  await restWrite(a.user, "PATCH", `expenses?item=eq.Deleted%20coffee`, { deleted_at: new Date().toISOString() });
  await restWrite(a.user, "POST", "debts", [
    { id: "debt-1", user_id: a.user.id, amount: 150, currency: "MAD", description: "سلفة", person: "يوسف", direction: "owed_to_me", due_date: today, is_settled: false, settled_at: null },
    { id: "debt-2", user_id: a.user.id, amount: 20, currency: "EUR", description: "Concert tickets", person: "Lina", direction: "owed_by_me", due_date: null, is_settled: true, settled_at: new Date().toISOString() },
  ]);
  await restWrite(a.user, "POST", "recurring_expenses", {
    id: "rec-1",
    user_id: a.user.id,
    amount: 99,
    currency: "MAD",
    item: "اشتراك الإنترنت",
    category_id: "transport",
    wallet_id: "personal",
    frequency: "monthly",
    day_of_month: 5,
    next_due_date: `${today.slice(0, 8)}05`,
  });
  const before = await figures(a.page);
  // The figures compared below are the seeded ones: four live expenses, the Arabic category on top
  // (899 MAD), the personal wallet's goal.
  expect(before).toMatchObject({ homeCount: "4", homeTop: ARABIC_CATEGORY });
  expect(before.goals).toContain("5,000");

  // ---- export through the download, as the desktop window saves it.
  await openDataTab(a.page);
  const [download] = await Promise.all([a.page.waitForEvent("download"), a.page.getByTestId("data-export").click()]);
  expect(download.suggestedFilename()).toMatch(/^pennix-account-\d{4}-\d{2}-\d{2}\.json$/);
  await expect(a.page.getByTestId("data-export-status")).toContainText("pennix-account-");
  const text = readFileSync((await download.path())!, "utf8");
  const doc = JSON.parse(text) as Record<string, unknown> & Record<"expenses" | "debts" | "recurring_expenses" | "categories" | "wallets", Record<string, unknown>[]>;
  expect(doc.format).toBe("pennix-account");
  expect(doc.version).toBe(1);
  expect(Date.parse(doc.exported_at as string)).toBeGreaterThan(Date.now() - 120_000);
  expect(doc.expenses).toHaveLength(4);
  expect(doc.expenses.map((e) => e.item)).not.toContain("Deleted coffee");
  expect(doc.expenses.find((e) => e.item === "كتب المدرسة")!.note).toBe(LONG_NOTE);
  expect(doc.debts).toHaveLength(2);
  expect(doc.recurring_expenses).toHaveLength(1);
  expect(doc.categories.map((c) => c.name)).toEqual(expect.arrayContaining([ARABIC_CATEGORY, "Taxi & bus", "Other"]));
  expect(doc.settings).toMatchObject({ enabled_currencies: ["MAD", "EUR", "USD"], dictionary_words: ["Marjane", "سوق"] });
  const fromIds = new Set(doc.expenses.map((e) => e.id as string));
  await a.close();

  // ---- a new account.
  const b = await newSignedInPage(browser, "import-into");
  await openDataTab(b.page);
  const untouched = await stored(b.user);
  expect(untouched).toMatchObject({ expenses: 0, debts: 0, recurring: 0, categories: 8, wallets: 2 });

  // Damaged files and a newer version are refused with a clear message; nothing is stored.
  const damaged = JSON.parse(text) as typeof doc;
  damaged.expenses[2] = { ...damaged.expenses[2], amount: 0 };
  const refusals: [string, string, string][] = [
    ["not-json.json", text.slice(0, text.length / 2), "This file is not a JSON file. Nothing was stored."],
    ["damaged.json", JSON.stringify(damaged), "The file is damaged: Expenses, entry 3, has a wrong “amount”. Nothing was stored."],
    ["newer.json", JSON.stringify({ ...doc, version: 99 }), "This file is of version 99, which this version of Pennix cannot read (it reads version 1). Nothing was stored."],
    ["other.json", JSON.stringify({ hello: "world" }), "This is not a Pennix account file. Nothing was stored."],
  ];
  for (const [name, content, message] of refusals) {
    await chooseFile(b.page, name, content);
    await expect(b.page.getByTestId("data-import-refused")).toHaveText(message);
    await expect(b.page.getByTestId("data-import-preview")).toHaveCount(0);
  }
  expect(await stored(b.user)).toEqual(untouched);

  // The real file: a preview of what it holds before anything is stored.
  await chooseFile(b.page, download.suggestedFilename(), text);
  const preview = b.page.getByTestId("data-import-preview");
  await expect(preview).toBeVisible();
  const count = (list: string) => preview.getByTestId(`data-preview-${list}`).getByTestId("data-preview-count");
  await expect(count("expenses")).toHaveText("4");
  await expect(count("debts")).toHaveText("2");
  await expect(count("recurring_expenses")).toHaveText("1");
  await expect(count("categories")).toHaveText("9");
  await expect(count("wallets")).toHaveText("2");
  // Seven starter categories and both starter wallets match by id and name; "transport" is taken
  // by "Transport" here, so "Taxi & bus" comes under a new id.
  await expect(preview.getByTestId("data-preview-merged")).toContainText(": 9");
  await expect(preview.getByTestId("data-preview-renumbered")).toContainText(": 1");
  expect(await stored(b.user)).toEqual(untouched);

  await b.page.getByTestId("data-import-confirm").click();
  await expect(b.page.getByTestId("data-import-done")).toHaveText(
    "Imported: 4 expenses, 2 debts, 1 recurring payments, 2 categories and 0 wallets added.",
  );

  // What was stored: every row the new account's own, the taken ids renumbered and followed.
  const after = await stored(b.user);
  expect(after).toMatchObject({ expenses: 4, debts: 2, recurring: 1, categories: 10, wallets: 2 });
  expect(after.settings).toEqual({ enabled_currencies: ["MAD", "EUR", "USD"], dictionary_words: ["Marjane", "سوق"] });
  const bExpenses = await restRows<Record<string, unknown>>(b.user.token, "expenses", "select=*");
  expect(bExpenses.every((e) => e.user_id === b.user.id)).toBe(true);
  // Expense ids are unique across accounts and the first account still holds these.
  expect(bExpenses.filter((e) => fromIds.has(e.id as string))).toEqual([]);
  const bCategories = await restRows<Record<string, unknown>>(b.user.token, "categories", "select=id,name");
  const taxi = bCategories.find((c) => c.name === "Taxi & bus")!;
  expect(taxi.id).not.toBe("transport");
  expect(bCategories.find((c) => c.id === "transport")!.name).toBe("Transport");
  expect(bCategories.find((c) => c.name === ARABIC_CATEGORY)!.id).toBe(school.id);
  expect(bExpenses.filter((e) => e.category_id === taxi.id).map((e) => e.item).sort()).toEqual(["Taxi to the airport", "Train ticket"]);
  expect(bExpenses.filter((e) => e.category_id === "transport")).toEqual([]);
  const [rec] = await restRows<Record<string, unknown>>(b.user.token, "recurring_expenses", "select=id,category_id,item");
  expect(rec).toEqual({ id: "rec-1", category_id: taxi.id, item: "اشتراك الإنترنت" });
  const [personal] = await restRows<Record<string, unknown>>(b.user.token, "wallets", "select=monthly_goal&id=eq.personal");
  expect(Number(personal.monthly_goal)).toBe(5000);

  // The same figures on Home and Stats.
  expect(await figures(b.page)).toEqual(before);
  await b.close();
});

test("a large account is read page by page without holding the window, and imported whole", async ({ browser }) => {
  const a = await newSignedInPage(browser, "export-large");
  const today = await localToday(a.page);
  // Two full pages and a part of a third, so every page boundary is crossed.
  const total = 2 * 1000 + 345;
  for (let start = 0; start < total; start += 500) {
    const batch = Array.from({ length: Math.min(500, total - start) }, (_, i) => ({
      user_id: a.user.id,
      amount: ((start + i) % 97) + 0.5,
      currency: ["MAD", "EUR", "USD"][(start + i) % 3],
      amount_usd: 1,
      item: `مشتريات ${start + i}`,
      category_id: "groceries",
      wallet_id: "personal",
      note: LONG_NOTE.slice(0, 300),
      date: today,
    }));
    await restWrite(a.user, "POST", "expenses", batch);
  }
  await openDataTab(a.page);
  // Long tasks (the main thread held over 50 ms) while the export runs.
  await a.page.evaluate(() => {
    const w = window as unknown as { __longest: number };
    w.__longest = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.__longest = Math.max(w.__longest, e.duration);
    }).observe({ type: "longtask", buffered: false });
  });
  const expenseReads: string[] = [];
  a.page.on("request", (r) => {
    const url = new URL(r.url());
    if (r.method() === "GET" && url.pathname.endsWith("/rest/v1/expenses")) expenseReads.push(url.search);
  });
  const [download] = await Promise.all([a.page.waitForEvent("download", { timeout: 120_000 }), a.page.getByTestId("data-export").click()]);
  const text = readFileSync((await download.path())!, "utf8");
  const doc = JSON.parse(text) as { expenses: { id: string }[] };
  // Three pages of at most 1000 rows, each after the last id of the one before.
  expect(expenseReads).toHaveLength(3);
  expect(expenseReads.every((q) => q.includes("limit=1000"))).toBe(true);
  expect(expenseReads.slice(1).every((q) => /id=gt\./.test(decodeURIComponent(q)))).toBe(true);
  expect(doc.expenses).toHaveLength(total);
  expect(new Set(doc.expenses.map((e) => e.id)).size).toBe(total);
  const longest = await a.page.evaluate(() => (window as unknown as { __longest: number }).__longest);
  expect(longest).toBeLessThan(1000);
  await a.close();

  const b = await newSignedInPage(browser, "import-large");
  await openDataTab(b.page);
  await chooseFile(b.page, download.suggestedFilename(), text);
  await expect(b.page.getByTestId("data-preview-expenses").getByTestId("data-preview-count")).toHaveText(String(total));
  await b.page.getByTestId("data-import-confirm").click();
  await expect(b.page.getByTestId("data-import-done")).toContainText(`Imported: ${total} expenses`, { timeout: 120_000 });
  expect((await stored(b.user)).expenses).toBe(total);
  await b.close();
});
