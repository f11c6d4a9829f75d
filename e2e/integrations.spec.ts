// The Integrations screen against the real backend: the stored address read through the
// signed-in user, the address check before anything is sent, save and remove read back from
// the database, the disabled states and the documented notification.
import type { Page, Request } from "@playwright/test";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import { restRows, restWrite, signedInUser, type SignedInUser } from "./fixtures/voice/rest";

const field = (page: Page) => page.getByLabel("Webhook URL");
const saveButton = (page: Page) => page.getByRole("button", { name: /^(Save|Saving\.\.\.)$/ });
const removeButton = (page: Page) => page.getByRole("button", { name: /^(Remove|Removing\.\.\.)$/ });
const message = (page: Page) => page.getByTestId("webhook-message");

async function openIntegrations(page: Page, stored?: string): Promise<SignedInUser> {
  await signInAs(page, uniqueEmail("webhook"));
  const u = await signedInUser(page);
  if (stored !== undefined) await restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { webhook_url: stored });
  await page.goto(appUrl("/en/account/integrations"));
  await expect(page.getByTestId("integrations-screen")).toBeVisible();
  return u;
}

async function storedUrl(u: SignedInUser): Promise<unknown> {
  const [row] = await restRows<{ webhook_url: unknown }>(u.token, "settings", "select=webhook_url");
  return row.webhook_url;
}

/** Settings writes the page sends while `act` runs. */
async function settingsWrites(page: Page, act: () => Promise<void>): Promise<{ query: string; body: unknown }[]> {
  const seen: { query: string; body: unknown }[] = [];
  const listener = (r: Request) => {
    const url = new URL(r.url());
    if (r.method() === "PATCH" && url.pathname.endsWith("/rest/v1/settings")) seen.push({ query: url.searchParams.toString(), body: r.postDataJSON() });
  };
  page.on("request", listener);
  try {
    await act();
  } finally {
    page.off("request", listener);
  }
  return seen;
}

test("refused addresses send nothing; a valid one is stored as typed, then removed", async ({ page }) => {
  const u = await openIntegrations(page);
  await expect(page.getByRole("heading", { level: 1, name: "Integrations" })).toBeVisible();
  await expect(page.getByRole("heading", { name: "Webhook", exact: true })).toBeVisible();
  await expect(page.getByText("Get notified via HTTP POST when expenses are created, updated, or deleted. Works with Zapier, Make, n8n, or any custom API.")).toBeVisible();
  await expect(field(page)).toHaveValue("");
  await expect(field(page)).toHaveAttribute("placeholder", "https://...");
  await expect(removeButton(page)).toHaveCount(0);

  const refused = ["", "http://hooks.example.com/pennix", "HTTPS://hooks.example.com/pennix", "https://", " https://hooks.example.com/pennix", "https://[::1/hook", "https://:8443/hook"];
  const writes = await settingsWrites(page, async () => {
    for (const value of refused) {
      await field(page).fill(value);
      await expect(message(page)).toHaveCount(0);
      await saveButton(page).click();
      await expect(message(page), value).toHaveText("URL must start with https://");
      await expect(message(page)).toHaveClass(/text-destructive/);
    }
  });
  expect(writes).toEqual([]);
  expect(await storedUrl(u)).toBeNull();

  // Typing clears the message; a trailing blank passes the parser and is stored as typed.
  const typed = "https://hooks.example.com/pennix?source=desktop ";
  await field(page).fill(typed);
  await expect(message(page)).toHaveCount(0);
  const saved = await settingsWrites(page, async () => {
    await saveButton(page).click();
    await expect(message(page)).toHaveText("Webhook URL saved");
  });
  expect(saved).toEqual([{ query: `user_id=eq.${u.id}&select=user_id`, body: { webhook_url: typed } }]);
  await expect(message(page)).toHaveClass(/text-green/);
  await expect(field(page)).toHaveValue(typed);
  await expect(removeButton(page)).toBeVisible();
  expect(await storedUrl(u)).toBe(typed);

  // Reopened, the field shows the stored address.
  await page.reload();
  await expect(field(page)).toHaveValue(typed);
  await expect(message(page)).toHaveCount(0);

  const removed = await settingsWrites(page, async () => {
    await removeButton(page).click();
    await expect(message(page)).toHaveText("Webhook removed");
  });
  expect(removed).toEqual([{ query: `user_id=eq.${u.id}&select=user_id`, body: { webhook_url: null } }]);
  await expect(field(page)).toHaveValue("");
  await expect(removeButton(page)).toHaveCount(0);
  expect(await storedUrl(u)).toBeNull();
});

test("while a save runs the field and buttons are disabled; a failed save or remove says so", async ({ page }) => {
  const u = await openIntegrations(page, "https://hooks.example.com/old");
  await expect(field(page)).toHaveValue("https://hooks.example.com/old");
  await expect(removeButton(page)).toBeVisible();

  // Hold the save until the disabled states are checked, then refuse it.
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  await page.route("**/rest/v1/settings*", async (route) => {
    if (route.request().method() !== "PATCH") return route.continue();
    await held;
    await route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ message: "refused by the test" }) });
  });
  await field(page).fill("https://hooks.example.com/new");
  await saveButton(page).click();
  await expect(saveButton(page)).toHaveText("Saving...");
  await expect(saveButton(page)).toBeDisabled();
  await expect(removeButton(page)).toBeDisabled();
  await expect(field(page)).toBeDisabled();
  release();
  await expect(message(page)).toHaveText("Failed to save. Please try again.");
  await expect(field(page)).toBeEnabled();
  await expect(field(page)).toHaveValue("https://hooks.example.com/new");
  await expect(saveButton(page)).toBeEnabled();

  await removeButton(page).click();
  await expect(message(page)).toHaveText("Failed to save. Please try again.");
  await expect(field(page)).toHaveValue("https://hooks.example.com/new");
  await expect(removeButton(page)).toBeVisible();
  expect(await storedUrl(u)).toBe("https://hooks.example.com/old");
});

test("the payload section documents the events and the example notification", async ({ page }) => {
  await openIntegrations(page);
  const toggle = page.getByRole("button", { name: "Payload format" });
  await expect(toggle).toHaveAttribute("aria-expanded", "false");
  await expect(page.getByTestId("webhook-payload")).toHaveCount(0);
  await toggle.click();
  await expect(toggle).toHaveAttribute("aria-expanded", "true");
  await expect(page.getByTestId("webhook-payload")).toContainText("Events: expense.created, expense.updated, expense.deleted");
  const example = await page.getByTestId("webhook-example").textContent();
  expect(example!.split("\n").slice(0, 5)).toEqual(["{", '  "event": "expense.created",', '  "timestamp": "2025-02-13T10:30:00Z",', '  "data": {', '    "id": "uuid",']);
  expect(example).toContain('    "amount": 12.50,');
  expect(example).toContain('    "note": null,');
  expect(JSON.parse(example!).data.wallet_id).toBe("uuid");
  // Too wide for a narrow window, the box scrolls sideways instead of widening the page.
  await page.setViewportSize({ width: 360, height: 800 });
  const box = page.getByTestId("webhook-example");
  expect(await box.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
  expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
  await toggle.click();
  await expect(page.getByTestId("webhook-payload")).toHaveCount(0);
});

test("without a settings row the field is empty, Remove absent, and a save fails", async ({ page }) => {
  await signInAs(page, uniqueEmail("webhook-norow"));
  const u = await signedInUser(page);
  await restWrite(u, "DELETE", `settings?user_id=eq.${u.id}`);
  await page.goto(appUrl("/en/account/integrations"));
  await expect(field(page)).toHaveValue("");
  await expect(removeButton(page)).toHaveCount(0);
  await field(page).fill("https://hooks.example.com/x");
  await saveButton(page).click();
  // The update matches no row: nothing is stored, so it is no save.
  await expect(message(page)).toHaveText("Failed to save. Please try again.");
  expect(await restRows(u.token, "settings", "select=webhook_url")).toEqual([]);
});
