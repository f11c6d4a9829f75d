// The Debts screen against the real backend: sections and order as the database returns them,
// the overdue badge, adding, editing, settling and reopening (settled_at read back), soft
// deletion, the enabled-currency rules and a failed save.
import type { Locator, Page } from "@playwright/test";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import { restRows, restWrite, signedInUser, type SignedInUser } from "./fixtures/voice/rest";

// 10:00 on 17 March 2024 in Tokyo (01:00 UTC): "today" is the 17th locally.
const NOW = new Date("2024-03-17T01:00:00.000Z");
test.use({ timezoneId: "Asia/Tokyo" });

const rows = (scope: Page | Locator) => scope.getByTestId("debt-row");
const row = (page: Page, description: string) => rows(page).filter({ has: page.getByTestId("debt-description").getByText(description, { exact: true }) });
const dialog = (page: Page) => page.getByTestId("debt-dialog");

async function openDebts(page: Page, seed?: (u: SignedInUser) => Promise<void>): Promise<SignedInUser> {
  await signInAs(page, uniqueEmail("debts"));
  const user = await signedInUser(page);
  if (seed) await seed(user);
  await page.clock.setFixedTime(NOW);
  await page.goto(appUrl("/en/account/debts"));
  await expect(page.getByTestId("debts-screen")).toBeVisible();
  return user;
}

/** The filter and body of the one PATCH of debts that `act` sends. */
async function writeOf(page: Page, act: () => Promise<void>): Promise<{ filter: string; body: unknown }> {
  const request = page.waitForRequest((r) => r.method() === "PATCH" && new URL(r.url()).pathname.endsWith("/rest/v1/debts"));
  await act();
  const r = await request;
  return { filter: new URL(r.url()).searchParams.toString(), body: r.postDataJSON() };
}

function seedDebt(u: SignedInUser, id: string, over: Record<string, unknown>) {
  return {
    id,
    user_id: u.id,
    amount: 10,
    currency: "USD",
    description: id,
    person: null,
    direction: "unspecified",
    due_date: null,
    is_settled: false,
    settled_at: null,
    deleted_at: null,
    ...over,
  };
}

test("sections keep the database's order; overdue, settled and direction badges", async ({ page }) => {
  await openDebts(page, async (u) => {
    await restWrite(u, "POST", "debts", [
      seedDebt(u, "No date", { direction: "owed_to_me", amount: 5000, currency: "JPY" }),
      seedDebt(u, "Yesterday", { due_date: "2024-03-16", amount: 12.5, currency: "EUR", person: "Sara" }),
      seedDebt(u, "Today", { due_date: "2024-03-17", direction: "owed_by_me" }),
      seedDebt(u, "Next week", { due_date: "2024-03-24", direction: "owed_to_me" }),
      seedDebt(u, "Paid back", { due_date: "2024-03-01", is_settled: true, settled_at: "2024-03-02T10:00:00.000Z" }),
      seedDebt(u, "Settled undated", { is_settled: true }),
      seedDebt(u, "Gone", { deleted_at: "2024-03-02T10:00:00.000Z" }),
    ]);
  });
  const active = page.getByTestId("debts-active");
  const settled = page.getByTestId("debts-settled");
  await expect(active.getByRole("heading", { name: "Active" })).toBeVisible();
  await expect(rows(active).getByTestId("debt-description")).toHaveText(["Yesterday", "Today", "Next week", "No date"]);
  await expect(rows(active).getByTestId("debt-badge")).toHaveText(["Overdue", "I owe", "Owed to me", "Owed to me"]);
  await expect(rows(settled).getByTestId("debt-description")).toHaveText(["Paid back", "Settled undated"]);
  await expect(rows(settled).getByTestId("debt-badge")).toHaveText(["Settled", "Settled"]);
  // Amounts in their own currency with its decimals; the due date as that local day.
  await expect(row(page, "No date").getByTestId("debt-amount")).toHaveText("¥5,000");
  await expect(row(page, "Yesterday").getByTestId("debt-amount")).toHaveText("€12.50");
  await expect(row(page, "Yesterday").getByTestId("debt-person")).toHaveText("Sara");
  await expect(row(page, "Yesterday").getByTestId("debt-due")).toHaveText("3/16/2024");
  await expect(row(page, "No date").getByTestId("debt-due")).toHaveCount(0);

  // A debt due today turns overdue only after 23:59:59.000 local time.
  await page.clock.setFixedTime(new Date("2024-03-17T14:59:59.000Z"));
  await page.reload();
  await expect(row(page, "Today").getByTestId("debt-badge")).toHaveText("I owe");
  await page.clock.setFixedTime(new Date("2024-03-17T14:59:59.001Z"));
  await page.reload();
  await expect(row(page, "Today").getByTestId("debt-badge")).toHaveText("Overdue");
});

test("add, edit, settle, reopen and delete a debt", async ({ page }) => {
  const u = await openDebts(page);
  await expect(page.getByTestId("debts-empty")).toContainText("No debts yet");
  await expect(page.getByTestId("debts-empty")).toContainText("Track money you owe or money others owe you.");

  await page.getByRole("button", { name: "Add debt" }).click();
  const d = dialog(page);
  await expect(d.getByRole("heading", { name: "New debt" })).toBeVisible();
  await expect(d).toContainText("Keep the amount, person, and due date in one place.");
  await expect(d.getByRole("combobox", { name: "Currency" })).toHaveText("USD");
  await expect(d.getByRole("combobox", { name: "Direction" })).toHaveText("Not specified");
  const save = d.getByRole("button", { name: "Save" });
  await expect(save).toBeDisabled();
  await d.getByLabel("Amount").fill("40");
  await d.getByLabel("Description").fill("   ");
  await expect(save).toBeDisabled();
  await d.getByLabel("Description").fill("  Concert tickets ");
  await d.getByLabel("Person").fill("   ");
  await d.getByRole("combobox", { name: "Currency" }).click();
  await page.getByRole("option", { name: "MAD" }).click();
  await d.getByRole("combobox", { name: "Direction" }).click();
  await page.getByRole("option", { name: "Owed to me" }).click();
  await d.getByLabel("Due date").fill("2024-04-02");
  // Enter in a field does not save.
  await d.getByLabel("Description").press("Enter");
  await expect(d).toBeVisible();
  await save.click();
  await expect(d).toBeHidden();
  await expect(rows(page)).toHaveCount(1);

  const [created] = await restRows<Record<string, unknown>>(u.token, "debts", "select=*");
  expect(created).toMatchObject({
    user_id: u.id,
    amount: 40,
    currency: "MAD",
    description: "Concert tickets",
    person: null,
    direction: "owed_to_me",
    due_date: "2024-04-02",
    is_settled: false,
    settled_at: null,
    deleted_at: null,
  });
  expect(created.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  const id = String(created.id);

  // Edit: the form is prefilled from the row; a currency no longer enabled is kept.
  await restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { enabled_currencies: ["EUR", "USD"] });
  await page.reload();
  await row(page, "Concert tickets").getByRole("button", { name: "Edit" }).click();
  await expect(d.getByRole("heading", { name: "Edit debt" })).toBeVisible();
  await expect(d.getByLabel("Amount")).toHaveValue("40");
  await expect(d.getByRole("combobox", { name: "Currency" })).toHaveText("MAD");
  await expect(d.getByLabel("Description")).toHaveValue("Concert tickets");
  await expect(d.getByLabel("Person")).toHaveValue("");
  await expect(d.getByRole("combobox", { name: "Direction" })).toHaveText("Owed to me");
  await expect(d.getByLabel("Due date")).toHaveValue("2024-04-02");
  await d.getByLabel("Amount").fill("12.5");
  await d.getByLabel("Person").fill(" Karim ");
  await d.getByLabel("Due date").fill("");
  const edit = await writeOf(page, () => d.getByRole("button", { name: "Save" }).click());
  expect(edit).toEqual({
    filter: `id=eq.${id}&user_id=eq.${u.id}`,
    body: { amount: 12.5, currency: "MAD", description: "Concert tickets", person: "Karim", direction: "owed_to_me", due_date: null },
  });
  await expect(d).toBeHidden();
  await expect(row(page, "Concert tickets").getByTestId("debt-person")).toHaveText("Karim");
  await expect(row(page, "Concert tickets").getByTestId("debt-amount")).toHaveText("MAD 12.50");
  expect(await restRows(u.token, "debts", `id=eq.${id}&select=amount,currency,person,due_date`)).toEqual([
    { amount: 12.5, currency: "MAD", person: "Karim", due_date: null },
  ]);

  // Settle writes the current UTC time, reopen clears it; both filter by the id alone.
  const settle = await writeOf(page, () => row(page, "Concert tickets").getByRole("button", { name: "Change status" }).click());
  expect(settle).toEqual({ filter: `id=eq.${id}`, body: { is_settled: true, settled_at: NOW.toISOString() } });
  await expect(rows(page.getByTestId("debts-settled"))).toHaveCount(1);
  await expect(page.getByTestId("debts-active")).toHaveCount(0);
  const [settledRow] = await restRows<{ is_settled: boolean; settled_at: string }>(u.token, "debts", `id=eq.${id}&select=is_settled,settled_at`);
  expect(settledRow.is_settled).toBe(true);
  expect(new Date(settledRow.settled_at).toISOString()).toBe(NOW.toISOString());
  const reopen = await writeOf(page, () => row(page, "Concert tickets").getByRole("button", { name: "Change status" }).click());
  expect(reopen).toEqual({ filter: `id=eq.${id}`, body: { is_settled: false, settled_at: null } });
  await expect(rows(page.getByTestId("debts-active"))).toHaveCount(1);
  expect(await restRows(u.token, "debts", `id=eq.${id}&select=is_settled,settled_at`)).toEqual([
    { is_settled: false, settled_at: null },
  ]);

  // Delete hides the row for good; the row stays in the table with deleted_at set.
  const remove = await writeOf(page, () => row(page, "Concert tickets").getByRole("button", { name: "Delete" }).click());
  expect(remove).toEqual({ filter: `id=eq.${id}`, body: { deleted_at: NOW.toISOString() } });
  await expect(page.getByTestId("debts-empty")).toBeVisible();
  await page.reload();
  await expect(page.getByTestId("debts-empty")).toBeVisible();
  const [deleted] = await restRows<{ deleted_at: string }>(u.token, "debts", `id=eq.${id}&select=deleted_at`);
  expect(new Date(deleted.deleted_at).toISOString()).toBe(NOW.toISOString());
});

test("an empty currency list offers nothing and saves USD; a failed save keeps the dialog", async ({ page }) => {
  const u = await openDebts(page, (u) => restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { enabled_currencies: [] }));
  await page.getByRole("button", { name: "Add debt" }).click();
  const d = dialog(page);
  await expect(d.getByRole("combobox", { name: "Currency" })).toHaveText("USD");
  await d.getByRole("combobox", { name: "Currency" }).click();
  await expect(page.getByRole("option")).toHaveCount(0);
  await page.keyboard.press("Escape");
  await expect(d).toBeVisible();
  await d.getByLabel("Amount").fill("7");
  await d.getByLabel("Description").fill("Coffee");

  await page.route("**/rest/v1/debts*", (route) =>
    route.request().method() === "POST"
      ? route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ message: "refused by the test" }) })
      : route.continue(),
  );
  await d.getByRole("button", { name: "Save" }).click();
  await expect(d.getByRole("alert")).toHaveText("Unable to save this debt.");
  await expect(d.getByLabel("Description")).toHaveValue("Coffee");
  await expect(d.getByRole("button", { name: "Save" })).toBeEnabled();
  await page.unroute("**/rest/v1/debts*");

  await d.getByRole("button", { name: "Save" }).click();
  await expect(d).toBeHidden();
  await expect(row(page, "Coffee").getByTestId("debt-amount")).toHaveText("$7.00");
  expect(await restRows(u.token, "debts", "select=currency,amount")).toEqual([{ currency: "USD", amount: 7 }]);

  // Closing keeps what was typed until the next opening, which starts afresh.
  await page.getByRole("button", { name: "Add debt" }).click();
  await d.getByLabel("Description").fill("Half typed");
  await page.keyboard.press("Escape");
  await expect(d).toBeHidden();
  await page.getByRole("button", { name: "Add debt" }).click();
  await expect(d.getByLabel("Description")).toHaveValue("");
  await expect(d.getByRole("alert")).toHaveCount(0);
});
