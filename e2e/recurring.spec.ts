// The Recurring expenses screen against the real backend with a new account's starter
// categories and wallets: the default next due date in the local calendar, adding, editing,
// pausing and activating, soft deletion, raw ids for disabled rows and the add button's rule.
import type { Page } from "@playwright/test";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import { restRows, restWrite, signedInUser, type SignedInUser } from "./fixtures/voice/rest";

// 00:30 on 31 January 2024 in Tokyo, still the 30th in UTC. One month on from the local day
// rolls over to 2 March (2024 is a leap year); counted from the UTC day it would be 1 March.
const NOW = new Date("2024-01-30T15:30:00.000Z");
test.use({ timezoneId: "Asia/Tokyo" });

const cards = (page: Page) => page.getByTestId("recurring-card");
const card = (page: Page, item: string) => cards(page).filter({ has: page.getByTestId("recurring-item").getByText(item, { exact: true }) });
const dialog = (page: Page) => page.getByTestId("recurring-dialog");

async function openRecurring(page: Page, seed?: (u: SignedInUser) => Promise<unknown>): Promise<SignedInUser> {
  await signInAs(page, uniqueEmail("recurring"));
  const user = await signedInUser(page);
  if (seed) await seed(user);
  await page.clock.setFixedTime(NOW);
  await page.goto(appUrl("/en/account/recurring"));
  await expect(page.getByTestId("recurring-screen")).toBeVisible();
  return user;
}

async function patchOf(page: Page, act: () => Promise<void>): Promise<{ filter: string; body: unknown }> {
  const request = page.waitForRequest((r) => r.method() === "PATCH" && new URL(r.url()).pathname.endsWith("/rest/v1/recurring_expenses"));
  await act();
  const r = await request;
  return { filter: new URL(r.url()).searchParams.toString(), body: r.postDataJSON() };
}

test("add, edit, pause, activate and delete a recurring expense", async ({ page }) => {
  const u = await openRecurring(page);
  await expect(page.getByTestId("recurring-empty")).toContainText("No recurring expenses yet");
  const add = page.getByRole("button", { name: "Add recurring expense" });
  await add.click();
  const d = dialog(page);
  await expect(d.getByRole("heading", { name: "New recurring expense" })).toBeVisible();
  await expect(d.getByLabel("Next due date")).toHaveValue("2024-03-02");
  await expect(d.getByRole("combobox", { name: "Currency" })).toHaveText("USD");
  await expect(d.getByRole("combobox", { name: "Category" })).toHaveText("Food & Dining");
  await expect(d.getByRole("combobox", { name: "Wallet" })).toHaveText("Personal");
  await expect(d.getByRole("combobox", { name: "Frequency" })).toHaveText("Monthly");
  const save = d.getByRole("button", { name: "Save" });
  await d.getByLabel("Amount").fill("15.99");
  await d.getByLabel("Description").fill("   ");
  await expect(save).toBeDisabled();
  await d.getByLabel("Description").fill(" Netflix  ");
  await d.getByLabel("Next due date").fill("");
  await expect(save).toBeDisabled();
  await d.getByLabel("Next due date").fill("2025-02-28");
  await d.getByRole("combobox", { name: "Category" }).click();
  await page.getByRole("option", { name: "Entertainment" }).click();
  await d.getByRole("combobox", { name: "Currency" }).click();
  await page.getByRole("option", { name: "EUR" }).click();
  await d.getByLabel("Merchant").fill("   ");
  await d.getByLabel("Note").fill(" family plan ");
  await save.click();
  await expect(d).toBeHidden();

  const [created] = await restRows<Record<string, unknown>>(u.token, "recurring_expenses", "select=*");
  expect(created).toMatchObject({
    user_id: u.id,
    amount: 15.99,
    currency: "EUR",
    item: "Netflix",
    category_id: "entertainment",
    wallet_id: "personal",
    merchant: null,
    note: "family plan",
    frequency: "monthly",
    day_of_month: 28,
    next_due_date: "2025-02-28",
    is_active: true,
    deleted_at: null,
  });
  expect(created.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  const id = String(created.id);
  const netflix = card(page, "Netflix");
  await expect(netflix.getByTestId("recurring-status")).toHaveText("Active");
  await expect(netflix.getByTestId("recurring-names")).toHaveText("Entertainment · Personal");
  await expect(netflix.getByTestId("recurring-amount")).toHaveText("€15.99");
  await expect(netflix.getByTestId("recurring-frequency")).toHaveText("Monthly");
  await expect(netflix.getByTestId("recurring-next")).toHaveText("Next: 2/28/2025");

  // A second row due earlier; active rows stay first, then by next due date.
  await restWrite(u, "POST", "recurring_expenses", {
    id: "rent",
    user_id: u.id,
    amount: 5000,
    currency: "JPY",
    item: "Rent",
    category_id: "bills",
    wallet_id: "business",
    frequency: "yearly",
    day_of_month: 1,
    next_due_date: "2024-06-01",
  });
  await page.reload();
  await expect(cards(page).getByTestId("recurring-item")).toHaveText(["Rent", "Netflix"]);
  await expect(card(page, "Rent").getByTestId("recurring-amount")).toHaveText("¥5,000");

  // Edit: prefilled, written with the id and the owner as filters.
  await netflix.getByRole("button", { name: "Edit" }).click();
  await expect(d.getByRole("heading", { name: "Edit recurring expense" })).toBeVisible();
  await expect(d.getByLabel("Amount")).toHaveValue("15.99");
  await expect(d.getByLabel("Merchant")).toHaveValue("");
  await expect(d.getByLabel("Note")).toHaveValue("family plan");
  await d.getByRole("combobox", { name: "Frequency" }).click();
  await page.getByRole("option", { name: "Quarterly" }).click();
  await d.getByLabel("Next due date").fill("2025-03-31");
  const edit = await patchOf(page, () => d.getByRole("button", { name: "Save" }).click());
  expect(edit.filter).toBe(`id=eq.${id}&user_id=eq.${u.id}`);
  expect(edit.body).toEqual({
    amount: 15.99,
    currency: "EUR",
    item: "Netflix",
    category_id: "entertainment",
    wallet_id: "personal",
    merchant: null,
    note: "family plan",
    frequency: "quarterly",
    day_of_month: 31,
    next_due_date: "2025-03-31",
  });
  await expect(netflix.getByTestId("recurring-frequency")).toHaveText("Quarterly");

  // Pause dims the card and moves it after the active ones; activate brings it back.
  const pause = await patchOf(page, () => card(page, "Rent").getByRole("button", { name: "Pause" }).click());
  expect(pause).toEqual({ filter: "id=eq.rent", body: { is_active: false } });
  await expect(cards(page).getByTestId("recurring-item")).toHaveText(["Netflix", "Rent"]);
  await expect(card(page, "Rent").getByTestId("recurring-status")).toHaveText("Inactive");
  await expect(card(page, "Rent")).toHaveCSS("opacity", "0.6");
  await expect(netflix).toHaveCSS("opacity", "1");
  const activate = await patchOf(page, () => card(page, "Rent").getByRole("button", { name: "Activate" }).click());
  expect(activate).toEqual({ filter: "id=eq.rent", body: { is_active: true } });
  await expect(cards(page).getByTestId("recurring-item")).toHaveText(["Rent", "Netflix"]);
  expect(await restRows(u.token, "recurring_expenses", "id=eq.rent&select=is_active")).toEqual([{ is_active: true }]);

  // Delete: gone from the screen for good, still in the table.
  const remove = await patchOf(page, () => netflix.getByRole("button", { name: "Delete" }).click());
  expect(remove).toEqual({ filter: `id=eq.${id}`, body: { deleted_at: NOW.toISOString() } });
  await expect(cards(page)).toHaveCount(1);
  await page.reload();
  await expect(cards(page).getByTestId("recurring-item")).toHaveText(["Rent"]);
  const [deleted] = await restRows<{ deleted_at: string }>(u.token, "recurring_expenses", `id=eq.${id}&select=deleted_at`);
  expect(new Date(deleted.deleted_at).toISOString()).toBe(NOW.toISOString());
});

test("disabled categories and wallets: raw ids on cards, and no add without an enabled wallet", async ({ page }) => {
  const u = await openRecurring(page, async (u) => {
    await restWrite(u, "POST", "recurring_expenses", {
      id: "gym",
      user_id: u.id,
      amount: 30,
      currency: "USD",
      item: "Gym",
      category_id: "health",
      wallet_id: "business",
      frequency: "monthly",
      day_of_month: 5,
      next_due_date: "2024-02-05",
    });
    await restWrite(u, "PATCH", `categories?user_id=eq.${u.id}&id=eq.health`, { is_enabled: false });
  });
  const gym = card(page, "Gym");
  await expect(gym.getByTestId("recurring-names")).toHaveText("health · Business");
  await gym.getByRole("button", { name: "Edit" }).click();
  await expect(dialog(page).getByRole("combobox", { name: "Category" })).toHaveText("health");
  const edit = await patchOf(page, () => dialog(page).getByRole("button", { name: "Save" }).click());
  expect(edit.body).toMatchObject({ category_id: "health", wallet_id: "business" });
  await expect(page.getByRole("button", { name: "Add recurring expense" })).toBeEnabled();

  await restWrite(u, "PATCH", `wallets?user_id=eq.${u.id}`, { is_enabled: false });
  await page.reload();
  await expect(gym.getByTestId("recurring-names")).toHaveText("health · business");
  await expect(page.getByRole("button", { name: "Add recurring expense" })).toBeDisabled();
  // Existing rows can still be paused.
  await gym.getByRole("button", { name: "Pause" }).click();
  await expect(gym.getByTestId("recurring-status")).toHaveText("Inactive");
});
