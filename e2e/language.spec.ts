// The language menu outside the public pages, with a real account on the real backend: on the
// sign-in screen, and as a sub-menu of the user menu. Choosing a language keeps the page (path,
// trailing slash, query, fragment), changes only its locale, keeps the session and the account's
// data on screen, and tells the desktop host (here its double) so the next start opens in it.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Page } from "@playwright/test";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import { restWrite, signedInUser } from "./fixtures/voice/rest";

const MENU = [/🇬🇧\s*English/, /🇫🇷\s*Français/, /🇸🇦\s*العربية/, /🇪🇸\s*Español/];
const LONG_ARABIC_ITEM = "مشتريات البيت الأسبوعية من السوق المركزي مع الخضار والفواكه واللحوم والخبز";

function message(locale: string, group: string, key: string): string {
  const file = resolve(import.meta.dirname, "..", "ui", "src", "i18n", "messages", `${locale}.json`);
  const catalogue = JSON.parse(readFileSync(file, "utf8")) as Record<string, Record<string, string>>;
  return catalogue[group][key];
}

function today(): string {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

async function hostCalls(page: Page, command: string): Promise<unknown[]> {
  return page.evaluate((c) => window.__pennixHostCalls.filter((x) => x.command === c).map((x) => x.args), command);
}

/** Opens the user menu, then its language entry; answers the language items. */
async function openUserLanguageMenu(page: Page, email: string) {
  const trigger = page.getByTestId("user-menu");
  await expect(trigger).toContainText(email);
  await trigger.click();
  await page.getByRole("menu").getByTestId("language-menu").click();
  const items = page.locator('[role="menuitem"][lang]');
  await expect(items).toHaveText(MENU);
  return items;
}

test("the sign-in screen's language menu turns it to Arabic, right to left, and sign-in lands in Arabic", async ({ page }) => {
  await page.goto(appUrl("/en/sign-in/?error=link_expired"));
  // The error query is shown once and cleaned from the address.
  await expect(page.getByTestId("sign-in-error")).toHaveText(message("en", "signIn", "errorLinkExpired"));
  await expect(page).toHaveURL(/\/en\/sign-in\/$/);
  await page.getByTestId("language-menu").click();
  const items = page.locator('[role="menuitem"][lang]');
  await expect(items).toHaveText(MENU);
  await expect(page.locator('[role="menuitem"][data-current="true"]')).toHaveText(/English/);
  await page.getByRole("menuitem", { name: /العربية/ }).click();
  await expect(page).toHaveURL(appUrl("/ar/sign-in/"));
  await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
  await expect(page.locator("html")).toHaveAttribute("lang", "ar");
  // The message shown before the switch stays, now in Arabic.
  await expect(page.getByTestId("sign-in-error")).toHaveText(message("ar", "signIn", "errorLinkExpired"));
  expect(await hostCalls(page, "locale.set")).toEqual([{ locale: "ar" }]);

  const email = uniqueEmail("lang-sign-in");
  await signInAs(page, email, "ar");
  await expect(page).toHaveURL(/\/ar\/account\/?$/);
  await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
  await expect(page.getByTestId("user-menu")).toContainText(email);
});

test("the user menu's language entry keeps the page and the session, with the account's data", async ({ page }) => {
  const email = uniqueEmail("lang-menu");
  await signInAs(page, email);
  const user = await signedInUser(page);
  await restWrite(user, "POST", "expenses", [
    { id: crypto.randomUUID(), user_id: user.id, amount: 42.5, currency: "EUR", item: LONG_ARABIC_ITEM, date: today() },
    { id: crypto.randomUUID(), user_id: user.id, amount: 19.99, currency: "USD", item: "Cinema tickets", date: today() },
  ]);

  await page.goto(appUrl("/en/account/"));
  await expect(page.getByText(LONG_ARABIC_ITEM).first()).toBeVisible();
  let items = await openUserLanguageMenu(page, email);
  await expect(page.locator('[role="menuitem"][data-current="true"]')).toHaveText(/English/);
  await items.filter({ hasText: "العربية" }).click();
  await expect(page).toHaveURL(appUrl("/ar/account/"));
  await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
  // Still signed in, and the account's rows are still read and shown.
  await expect(page.getByTestId("user-menu")).toContainText(email);
  await expect(page.getByText(LONG_ARABIC_ITEM).first()).toBeVisible();
  await expect(page.getByText("Cinema tickets").first()).toBeVisible();

  // Settings, with a query and a fragment: only the locale segment changes.
  await page.goto(appUrl("/ar/account/settings/?probe=1#top"));
  items = await openUserLanguageMenu(page, email);
  await expect(page.locator('[role="menuitem"][data-current="true"]')).toHaveText(/العربية/);
  await items.filter({ hasText: "Español" }).click();
  await expect(page).toHaveURL(appUrl("/es/account/settings/?probe=1#top"));
  await expect(page.locator("html")).toHaveAttribute("lang", "es");
  await expect(page.locator("html")).toHaveAttribute("dir", "ltr");
  await expect(page.locator('[data-testid="sidebar"] a[aria-current="page"]')).toHaveAttribute("href", "/es/account/settings");
  await expect(page.getByTestId("user-menu")).toContainText(email);
  expect(await hostCalls(page, "locale.set")).toEqual([{ locale: "es" }]);

  // A full load of the new address is still signed in.
  await page.reload();
  await expect(page).toHaveURL(appUrl("/es/account/settings/?probe=1#top"));
  await expect(page.getByTestId("user-menu")).toContainText(email);
});
