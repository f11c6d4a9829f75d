// The add and edit forms against the real backend with a real account (starter categories and
// wallets, several currencies, an Arabic category with a long name): every opening starts from
// its defaults, a field explains itself once left or at Save, a year typed into the date field
// is saved as typed, the "Add manually" tooltip stays out of the dialog's way, and the rows'
// Edit and Delete buttons show to the keyboard and on touch screens.
import type { Locator, Page } from "@playwright/test";
import { sql } from "./fixtures/db";
import { restRows, restWrite, signedInUser, type SignedInUser } from "./fixtures/voice/rest";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";

/** Noon on 2026-12-16 in UTC: the form's "today". */
const NOW = new Date("2026-12-16T12:00:00.000Z");
const TODAY = "2026-12-16";
const ARABIC_CATEGORY = "مطاعم ومقاهي المدينة القديمة وما حولها";

test.use({ timezoneId: "UTC" });

async function openHome(page: Page, seed?: (u: SignedInUser) => Promise<unknown>): Promise<SignedInUser> {
  await signInAs(page, uniqueEmail("form"));
  const u = await signedInUser(page);
  await restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { enabled_currencies: ["MAD", "EUR", "USD"] });
  await restWrite(u, "POST", "categories", [
    { id: `ar-${u.id}`, user_id: u.id, name: ARABIC_CATEGORY, icon: "fork.knife", color_hex: "#FF9500", sort_order: 0 },
  ]);
  if (seed) await seed(u);
  await page.clock.setFixedTime(NOW);
  await page.goto(appUrl("/en/account/"));
  await expect(page.getByTestId("home-screen")).toBeVisible();
  return u;
}

const addDialog = (page: Page) => page.getByTestId("expense-add-dialog");
const messages = (dialog: Locator) => dialog.locator("[data-problem]");

async function openAdd(page: Page): Promise<Locator> {
  await page.getByRole("button", { name: "Add manually" }).click();
  const add = addDialog(page);
  await expect(add.getByRole("heading", { name: "Add expense" })).toBeVisible();
  return add;
}

/** Clicks a part of the date field: 0 month, 1 day, 2 year (the en-US order mm/dd/yyyy). */
async function clickDatePart(date: Locator, part: 0 | 1 | 2) {
  const box = (await date.boundingBox())!;
  // The parts sit left-aligned after the field's padding, about 22 px per two digits.
  const x = [22, 44, 74][part];
  await date.page().mouse.click(box.x + x, box.y + box.height / 2);
}

async function expectDefaults(add: Locator) {
  await expect(add.getByLabel("Amount")).toHaveValue("");
  await expect(add.getByLabel("Description")).toHaveValue("");
  await expect(add.getByLabel("Merchant")).toHaveValue("");
  await expect(add.getByLabel("Note")).toHaveValue("");
  await expect(add.getByLabel("Date")).toHaveValue(TODAY);
  await expect(add.getByRole("combobox", { name: "Currency" })).toHaveText("MAD");
  await expect(add.getByRole("combobox", { name: "Category" })).toHaveText("None");
  await expect(add.getByRole("combobox", { name: "Wallet" })).toHaveText("None");
  await expect(messages(add)).toHaveCount(0);
  await expect(add.getByText("Failed to add expense")).toHaveCount(0);
}

const closeWays: [string, (add: Locator) => Promise<void>][] = [
  ["×", (add) => add.getByRole("button", { name: "Close" }).click()],
  ["Cancel", (add) => add.getByRole("button", { name: "Cancel" }).click()],
];

test("closing the add form drops its draft: every opening shows the defaults and no message", async ({ page }) => {
  const u = await openHome(page);
  for (const [way, close] of closeWays) {
    const add = await openAdd(page);
    await expectDefaults(add);

    // A broken draft: a description, a merchant past its bound, a negative amount, year 0045,
    // another currency and the Arabic category.
    await add.getByLabel("Description").fill("غداء قديم — old lunch");
    await add.getByLabel("Merchant").fill("م".repeat(150));
    await add.getByLabel("Amount").fill("-3");
    await add.getByRole("combobox", { name: "Currency" }).click();
    await page.getByRole("option", { name: "EUR" }).click();
    await add.getByRole("combobox", { name: "Category" }).click();
    await page.getByRole("option", { name: ARABIC_CATEGORY }).click();
    const date = add.getByLabel("Date");
    await clickDatePart(date, 2);
    await page.keyboard.type("45");
    await expect(date).toHaveValue("0045-12-16");
    await add.getByRole("button", { name: "Save expense" }).click();
    await expect(add.getByTestId("expense-add-merchant-hint"), way).toHaveText("At most 100 characters (150 now).");
    await expect(add.getByTestId("expense-add-date-hint"), way).toHaveText("Choose a date between 01/01/1900 and 31/12/2100.");
    await expect(add.getByTestId("expense-add-amount-hint"), way).toHaveText("The amount must be greater than 0.");

    await close(add);
    await expect(add).toBeHidden();
    await openAdd(page);
    await expectDefaults(add);
    await page.keyboard.press("Escape");
    await expect(add).toBeHidden();
  }
  // Nothing of the drafts reached the database.
  expect(sql("select count(*)::int as n from public.expenses where user_id = :'u'", { u: u.id })).toEqual([{ n: 0 }]);
});

test("a field speaks once left; Save with empty fields shows every message and focuses the first", async ({ page }) => {
  const u = await openHome(page);
  const add = await openAdd(page);
  const hint = (field: string) => add.getByTestId(`expense-add-${field}-hint`);
  await expect(messages(add)).toHaveCount(0);

  // Typing says nothing; leaving says what is wrong with the field left, and nothing more.
  await add.getByLabel("Amount").fill("0");
  await expect(messages(add)).toHaveCount(0);
  await add.getByLabel("Description").click();
  await expect(hint("amount")).toHaveText("The amount must be greater than 0.");
  await expect(add.getByLabel("Amount")).toHaveAttribute("aria-invalid", "true");
  await expect(messages(add)).toHaveCount(1);
  await add.getByLabel("Description").press("Tab");
  await expect(hint("item")).toHaveText("Enter a description.");
  await add.getByLabel("Amount").fill("");
  await expect(hint("amount")).toHaveText("Enter an amount greater than 0.");
  await page.keyboard.press("Escape");

  // A fresh opening: Save first, with every field empty.
  await openAdd(page);
  await expect(messages(add)).toHaveCount(0);
  const posts: string[] = [];
  page.on("request", (r) => {
    if (r.method() === "POST" && r.url().includes("/rest/v1/expenses")) posts.push(r.url());
  });
  const save = add.getByRole("button", { name: "Save expense" });
  await save.click();
  await expect(hint("amount")).toHaveText("Enter an amount greater than 0.");
  await expect(hint("item")).toHaveText("Enter a description.");
  await expect(messages(add)).toHaveCount(2);
  await expect(add.getByLabel("Amount")).toBeFocused();
  await add.getByLabel("Amount").fill("12.5");
  await expect(hint("amount")).toHaveCount(0);
  await save.click();
  await expect(add.getByLabel("Description")).toBeFocused();
  await add.getByLabel("Description").fill("Lunch at the old town");
  await expect(messages(add)).toHaveCount(0);
  expect(posts).toEqual([]);
  await save.click();
  await expect(add).toBeHidden();
  expect(
    sql("select amount::float8 as amount, currency, item, date::text as date from public.expenses where user_id = :'u'", { u: u.id }),
  ).toEqual([{ amount: 12.5, currency: "MAD", item: "Lunch at the old town", date: TODAY }]);

  // The next opening is clean again, in the currency just used.
  await openAdd(page);
  await expectDefaults(add);
});

test("a year typed into the date field is saved as typed, after a click and after Tab", async ({ page }) => {
  const u = await openHome(page);
  const ways: [string, string, (add: Locator) => Promise<void>][] = [
    ["click", "Clicked date", async (add) => clickDatePart(add.getByLabel("Date"), 0)],
    [
      "Tab",
      "Tabbed date",
      async (add) => {
        await add.getByLabel("Note").click();
        await page.keyboard.press("Tab");
        await expect(add.getByLabel("Date")).toBeFocused();
      },
    ],
  ];
  for (const [way, item, enter] of ways) {
    const add = await openAdd(page);
    await add.getByLabel("Amount").fill("7");
    await add.getByLabel("Description").fill(item);
    await enter(add);
    // Month, day, then the year digit by digit: the field passes through 0002, 0020 and 0202,
    // and none of them is rewritten or judged while the year is typed.
    const seen: string[] = [];
    for (const key of "03072025") {
      await page.keyboard.type(key);
      seen.push(await add.getByLabel("Date").inputValue());
      await expect(messages(add), `${way} after ${key}`).toHaveCount(0);
    }
    expect(seen.slice(4), way).toEqual(["0002-03-07", "0020-03-07", "0202-03-07", "2025-03-07"]);
    await add.getByRole("button", { name: "Save expense" }).click();
    await expect(add, way).toBeHidden();
    expect(
      sql("select date::text as date from public.expenses where user_id = :'u' and item = :'item'", { u: u.id, item }),
      way,
    ).toEqual([{ date: "2025-03-07" }]);
  }
  // A year left half-typed is refused when the field is left, and Save sends the focus back to it.
  const add = await openAdd(page);
  await add.getByLabel("Amount").fill("7");
  await add.getByLabel("Description").fill("Half year");
  await clickDatePart(add.getByLabel("Date"), 2);
  await page.keyboard.type("202");
  await expect(messages(add)).toHaveCount(0);
  await add.getByRole("button", { name: "Save expense" }).click();
  await expect(add.getByTestId("expense-add-date-hint")).toHaveText("Choose a date between 01/01/1900 and 31/12/2100.");
  await expect(add.getByLabel("Date")).toBeFocused();
  await expect(add).toBeVisible();
  const stored = await restRows<{ item: string }>(u.token, "expenses", "select=item&order=item");
  expect(stored.map((r) => r.item)).toEqual(["Clicked date", "Tabbed date"]);
});

test("the Add manually tooltip is gone while the dialog is open, and focus coming back does not reopen it", async ({ page }) => {
  await openHome(page);
  const button = page.getByRole("button", { name: "Add manually" });
  const tooltip = page.locator('[data-slot="tooltip-content"]', { hasText: "Add manually" });
  const add = addDialog(page);

  // By pointer.
  await button.hover();
  await expect(tooltip).toBeVisible();
  await button.click();
  await expect(add).toBeVisible();
  await expect(tooltip).toBeHidden();
  // Nothing covers the Currency picker: it is what the pointer finds at its centre.
  const currency = add.getByRole("combobox", { name: "Currency" });
  const box = (await currency.boundingBox())!;
  expect(
    await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.closest('[role="combobox"]')?.getAttribute("aria-label") ?? null,
      [box.x + box.width / 2, box.y + box.height / 2],
    ),
  ).toBe("Currency");
  await page.keyboard.press("Escape");
  await expect(add).toBeHidden();
  await expect(button).toBeFocused();
  await expect(tooltip).toBeHidden();

  // By keyboard: the focus shows it; Enter opens the dialog and hides it; the focus that comes
  // back when the dialog closes leaves it hidden.
  await page.mouse.move(0, 0);
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  await expect(button).toBeFocused();
  await expect(tooltip).toBeVisible();
  await page.keyboard.press("Enter");
  await expect(add).toBeVisible();
  await expect(tooltip).toBeHidden();
  await add.getByRole("button", { name: "Cancel" }).click();
  await expect(add).toBeHidden();
  await expect(button).toBeFocused();
  // Long enough for a tooltip to have opened, had the returning focus opened it.
  await page.waitForTimeout(300);
  await expect(tooltip).toBeHidden();
  // Once the user moves the focus on and back, it shows again.
  await page.keyboard.press("Tab");
  await page.keyboard.press("Shift+Tab");
  await expect(button).toBeFocused();
  await expect(tooltip).toBeVisible();
});

const seededRows = (u: SignedInUser) =>
  restWrite(
    u,
    "POST",
    "expenses",
    [
      { item: "قهوة الصباح في المقهى القديم", amount: 18, currency: "MAD", date: TODAY, merchant: "مقهى" },
      { item: "Train ticket to the airport and back", amount: 42.5, currency: "EUR", date: "2026-12-15" },
    ].map((r) => ({ ...r, id: crypto.randomUUID(), user_id: u.id })),
  );

/** Waits until the element is drawn fully opaque (the fade has ended). */
async function expectOpaque(locator: Locator, opacity = "1") {
  await expect.poll(() => locator.evaluate((el) => getComputedStyle(el).opacity)).toBe(opacity);
}

test("Tab through Recent expenses reaches each row's Edit and Delete, shown while focused", async ({ page }) => {
  await openHome(page, seededRows);
  const rows = page.getByTestId("expense-row");
  await expect(rows).toHaveCount(2);
  await page.mouse.move(0, 0);
  const actions = (i: number) => rows.nth(i).getByTestId("expense-row-actions");
  await expectOpaque(actions(0), "0");

  // Start the keyboard walk at the table's title.
  await page.getByTestId("expense-table").getByText("Recent expenses").click();
  const order = [
    [0, "Edit expense"],
    [0, "Delete expense"],
    [1, "Edit expense"],
    [1, "Delete expense"],
  ] as const;
  for (const [i, name] of order) {
    await page.keyboard.press("Tab");
    const button = rows.nth(i).getByRole("button", { name });
    await expect(button, `row ${i} ${name}`).toBeFocused();
    await expect(button).toBeVisible();
    await expectOpaque(actions(i));
    // The other row's buttons stay out of sight.
    await expectOpaque(actions(1 - i), "0");
  }
  // The focused Edit opens the edit form with that row.
  await page.keyboard.press("Shift+Tab");
  await expect(rows.nth(1).getByRole("button", { name: "Edit expense" })).toBeFocused();
  await page.keyboard.press("Enter");
  const edit = page.getByTestId("expense-edit-dialog");
  await expect(edit.getByLabel("Description")).toHaveValue("Train ticket to the airport and back");
  await expect(edit.getByLabel("Amount")).toHaveValue("42.5");
  await expect(edit.getByRole("combobox", { name: "Currency" })).toHaveText("EUR");
  await expect(messages(edit)).toHaveCount(0);
  // Edits dropped with Cancel do not come back at the next opening of the same row.
  await edit.getByLabel("Description").fill("");
  await edit.getByRole("button", { name: "Update expense" }).click();
  await expect(edit.getByTestId("expense-edit-item-hint")).toHaveText("Enter a description.");
  await edit.getByRole("button", { name: "Cancel" }).click();
  await expect(edit).toBeHidden();
  // The focus is back on the row's Edit, which shows.
  const back = rows.nth(1).getByRole("button", { name: "Edit expense" });
  await expect(back).toBeFocused();
  await expectOpaque(actions(1));
  await back.click();
  await expect(edit.getByLabel("Description")).toHaveValue("Train ticket to the airport and back");
  await expect(messages(edit)).toHaveCount(0);
});

test.describe("on a touch screen", () => {
  test.use({ hasTouch: true, isMobile: true, viewport: { width: 900, height: 800 } });

  test("every row's Edit and Delete are always shown", async ({ page }) => {
    await openHome(page, seededRows);
    expect(await page.evaluate(() => matchMedia("(hover: none)").matches)).toBe(true);
    const rows = page.getByTestId("expense-row");
    await expect(rows).toHaveCount(2);
    for (const i of [0, 1]) {
      await expectOpaque(rows.nth(i).getByTestId("expense-row-actions"));
      await expect(rows.nth(i).getByRole("button", { name: "Delete expense" })).toBeVisible();
    }
    await rows.nth(0).getByRole("button", { name: "Edit expense" }).tap();
    await expect(page.getByTestId("expense-edit-dialog").getByLabel("Description")).toHaveValue("قهوة الصباح في المقهى القديم");
  });
});
