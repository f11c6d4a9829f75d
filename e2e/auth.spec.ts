// Sign-in by e-mail link, the deep-link hand-off, the stored-session redirect, the guard,
// address error codes and sign-out, in Chromium against the real backend.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import {
  appUrl,
  backendUrl,
  deliverDeepLink,
  expect,
  preparePage,
  requestSignInLink,
  signInAs,
  test,
  uniqueEmail,
} from "./fixtures";

type Catalogue = { [k: string]: string | Catalogue };
function message(locale: string, key: string): string {
  const file = resolve(import.meta.dirname, "..", "ui", "src", "i18n", "messages", `${locale}.json`);
  let node: string | Catalogue = JSON.parse(readFileSync(file, "utf8")) as Catalogue;
  for (const part of key.split(".")) node = (node as Catalogue)[part];
  if (typeof node !== "string") throw new Error(`no message ${key} in ${locale}`);
  return node;
}

const authStorageKey = () => `sb-${new URL(backendUrl()).hostname.split(".")[0]}-auth-token`;

test("an e-mail link delivered as a deep link signs in and opens Home", async ({ page }) => {
  const email = uniqueEmail("link");
  const tokenRequests: string[] = [];
  page.on("request", (r) => {
    if (r.url().includes("/auth/v1/token")) tokenRequests.push(r.url());
  });
  const callback = await requestSignInLink(page, email);
  expect(callback).toMatch(/^pennix:\/\/auth\/callback\?code=/);
  await expect(page.getByText(message("en", "signIn.checkEmail"))).toBeVisible();
  // The PKCE verifier was kept beside the session key while the link was requested.
  expect(await page.evaluate((k) => localStorage.getItem(`${k}-code-verifier`), authStorageKey())).not.toBeNull();

  await deliverDeepLink(page, callback);
  await page.waitForURL(/\/en\/account\/?$/);
  await expect(page.getByTestId("user-menu")).toContainText(email);
  await expect(page.getByRole("heading", { level: 1 }).first()).toBeVisible();

  // The same link again (as from a second start) is not exchanged twice.
  await deliverDeepLink(page, callback);
  await page.waitForTimeout(500);
  expect(tokenRequests.filter((u) => u.includes("grant_type=pkce"))).toHaveLength(1);
  expect(await page.evaluate((k) => localStorage.getItem(k), authStorageKey())).toContain("access_token");
});

test("a start-up link in a new window of the same storage signs in", async ({ page, context }) => {
  const callback = await requestSignInLink(page, uniqueEmail("startup"));
  const second = await context.newPage();
  await preparePage(second, { startupLinks: [callback], version: "0.1.2" });
  await second.goto(appUrl("/en/sign-in/"));
  await second.waitForURL(/\/en\/account\/?$/);
  await expect(second.getByTestId("user-menu")).toBeVisible();
});

test("a link that fails lands on sign-in with the failed text and a console line", async ({ page }) => {
  const logs: string[] = [];
  page.on("console", (m) => logs.push(m.text()));
  await page.goto(appUrl("/en/sign-in/"));
  await deliverDeepLink(page, "pennix://auth/callback?code=not-a-real-code");
  await expect(page.getByTestId("sign-in-error")).toHaveText(message("en", "signIn.errorAuthFailed"));
  await expect(page).toHaveURL(appUrl("/en/sign-in"));
  expect(logs.some((l) => l.startsWith("[desktop-auth] callback failed:"))).toBe(true);
});

test("an error in the link fails without any exchange", async ({ page }) => {
  const tokenRequests: string[] = [];
  page.on("request", (r) => {
    if (r.url().includes("/auth/v1/token")) tokenRequests.push(r.url());
  });
  await page.goto(appUrl("/fr/sign-in/"));
  await deliverDeepLink(page, "pennix://auth/callback?error=access_denied&code=abc");
  await expect(page.getByTestId("sign-in-error")).toHaveText(message("fr", "signIn.errorAuthFailed"));
  expect(tokenRequests).toHaveLength(0);
});

test("with a stored session the sign-in screen goes to Home without a history entry back", async ({ page }) => {
  await signInAs(page, uniqueEmail("stored"));
  await page.goto("about:blank");
  await page.goto(appUrl("/es/sign-in/"));
  await page.waitForURL(/\/es\/account\/?$/);
  await page.goBack();
  await expect(page).toHaveURL("about:blank");
});

test("an account route without a session leads to the sign-in screen of its locale", async ({ page }) => {
  await page.goto(appUrl("/es/account/debts/"));
  await page.waitForURL(appUrl("/es/sign-in"));
  await expect(page.locator("html")).toHaveAttribute("lang", "es");
  await expect(page.getByTestId("sign-in-card")).toContainText(message("es", "signIn.title"));
});

for (const [value, key] of [
  ["link_expired", "signIn.errorLinkExpired"],
  ["auth_failed", "signIn.errorAuthFailed"],
  ["something_else", "signIn.errorAuthFailed"],
] as const) {
  test(`error=${value} shows its text once and cleans the address`, async ({ page }) => {
    await page.goto(appUrl(`/en/sign-in/?error=${value}`));
    await expect(page.getByTestId("sign-in-error")).toHaveText(message("en", key));
    await expect(page).toHaveURL(appUrl("/en/sign-in/"));
    await page.reload();
    await expect(page.getByTestId("sign-in-card")).toBeVisible();
    await expect(page.getByTestId("sign-in-error")).toHaveCount(0);
  });
}

test("the e-mail form: blanks trimmed, case kept, failure keeps the address, a different e-mail empties it", async ({ page }) => {
  await page.goto(appUrl("/en/sign-in/"));
  const submit = page.locator('form button[type="submit"]');
  await expect(submit).toBeDisabled();
  await expect(submit).toHaveText(message("en", "signIn.sendMagicLink"));

  // A failing backend: the error line appears under the field, the address stays.
  await page.route("**/auth/v1/otp**", (route) => route.fulfill({ status: 500, body: '{"msg":"down"}', contentType: "application/json" }));
  await page.locator('input[type="email"]').fill("  Mixed.Case@Example.com  ");
  await submit.click();
  await expect(page.getByTestId("sign-in-error")).toHaveText(message("en", "signIn.error"));
  await expect(page.locator('input[type="email"]')).toHaveValue("Mixed.Case@Example.com");
  await page.unroute("**/auth/v1/otp**");

  let sentEmail = "";
  page.on("request", (r) => {
    if (r.url().includes("/auth/v1/otp")) sentEmail = (r.postDataJSON() as { email: string }).email;
  });
  await submit.click();
  await expect(page.getByText(message("en", "signIn.linkExpiry"))).toBeVisible();
  expect(sentEmail).toBe("Mixed.Case@Example.com");

  await page.getByRole("button", { name: message("en", "signIn.differentEmail") }).click();
  await expect(page.locator('input[type="email"]')).toHaveValue("");
  await expect(submit).toBeDisabled();
});

test("provider buttons open the provider address through the host", async ({ page }) => {
  await page.goto(appUrl("/en/sign-in/"));
  await page.getByRole("button", { name: message("en", "signIn.googleButton") }).click();
  await page.getByRole("button", { name: message("en", "signIn.appleButton") }).click();
  await expect.poll(() => page.evaluate(() => window.__pennixHostCalls.filter((c) => c.command === "openExternal.open").length)).toBe(2);
  const urls = await page.evaluate(() =>
    window.__pennixHostCalls.filter((c) => c.command === "openExternal.open").map((c) => (c.args as { url: string }).url),
  );
  const google = new URL(urls[0]);
  expect(google.origin + google.pathname).toBe(new URL("/auth/v1/authorize", backendUrl()).toString());
  expect(google.searchParams.get("provider")).toBe("google");
  expect(google.searchParams.get("redirect_to")).toBe("pennix://auth/callback");
  expect(google.searchParams.get("access_type")).toBe("offline");
  expect(google.searchParams.get("prompt")).toBe("consent");
  expect(google.searchParams.get("code_challenge")).toBeTruthy();
  const apple = new URL(urls[1]);
  expect(apple.searchParams.get("provider")).toBe("apple");
  expect(apple.searchParams.has("prompt")).toBe(false);
  await expect(page).toHaveURL(appUrl("/en/sign-in/"));
});

test("sign-out ends the session and leaves the workspace", async ({ page }) => {
  await signInAs(page, uniqueEmail("signout"));
  await page.getByTestId("user-menu").click();
  await page.getByTestId("sign-out").click();
  // Either the landing page or the guard's sign-in screen may win the race.
  await page.waitForURL((url) => url.pathname === "/en/" || url.pathname === "/en/sign-in");
  expect(await page.evaluate((k) => localStorage.getItem(k), authStorageKey())).toBeNull();
  await page.goto(appUrl("/en/account/"));
  await page.waitForURL(appUrl("/en/sign-in"));
});
