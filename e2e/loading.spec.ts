// What each route document loads: the sign-in page neither the charts, nor the recorder, nor the
// date picker; fonts only as WOFF2, the Arabic faces only on Arabic pages; the signed-in shell
// fetches the other screens' code while idle, so moving between screens loads nothing new.
import type { Page } from "@playwright/test";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";

function recordRequests(page: Page): string[] {
  const seen: string[] = [];
  page.on("request", (r) => {
    const url = new URL(r.url());
    if (url.pathname.startsWith("/assets/")) seen.push(url.pathname.slice("/assets/".length));
  });
  return seen;
}

test("the sign-in document loads only what the sign-in card needs", async ({ page }) => {
  const seen = recordRequests(page);
  await page.goto(appUrl("/en/sign-in/"));
  await expect(page.getByTestId("sign-in-card")).toBeVisible();
  // Wait until the card's fonts are in, so a late Arabic face would be seen too.
  await expect.poll(() => seen.some((f) => /^inter-latin-\d+-normal-.*\.woff2$/.test(f)), { timeout: 15_000 }).toBe(true);
  await page.waitForLoadState("networkidle");
  await page.evaluate(() => document.fonts.ready);
  expect(seen.some((f) => f.startsWith("SignInScreen-"))).toBe(true);
  // Its own locale's messages, no other catalogue.
  expect(seen.filter((f) => /^(en|fr|es|ar)-[\w-]+\.js$/.test(f))).toEqual([expect.stringMatching(/^en-/)]);
  for (const absent of [/^HomeScreen-/, /^StatsScreen-/, /^AccountShell-/, /^DebtsScreen-/, /^RecurringScreen-/, /^LandingPage-/, /\.woff$/, /^noto-sans-arabic/]) {
    expect(seen.filter((f) => absent.test(f)), String(absent)).toEqual([]);
  }
});

test("Arabic pages load the Arabic faces and messages", async ({ page }) => {
  const seen = recordRequests(page);
  await page.goto(appUrl("/ar/sign-in/"));
  await expect(page.getByTestId("sign-in-card")).toBeVisible();
  expect(seen.filter((f) => /^(en|fr|es|ar)-[\w-]+\.js$/.test(f))).toEqual([expect.stringMatching(/^ar-/)]);
  await expect.poll(() => seen.some((f) => /^noto-sans-arabic-arabic-\d+-normal-.*\.woff2$/.test(f)), { timeout: 15_000 }).toBe(true);
  expect(seen.filter((f) => f.endsWith(".woff"))).toEqual([]);
});

test("after sign-in the other screens' code is fetched while idle", async ({ page }) => {
  await signInAs(page, uniqueEmail("loading"));
  const seen = recordRequests(page);
  await expect.poll(() => ["StatsScreen-", "DebtsScreen-", "RecurringScreen-", "SettingsScreen-", "IntegrationsScreen-"].every((p) => seen.some((f) => f.startsWith(p))), { timeout: 20_000 }).toBe(true);
  const before = seen.length;
  await page.getByRole("link", { name: "Debts" }).first().click();
  await expect(page).toHaveURL(/\/en\/account\/debts$/);
  await page.waitForLoadState("networkidle");
  expect(seen.slice(before).filter((f) => f.endsWith(".js"))).toEqual([]);
});
