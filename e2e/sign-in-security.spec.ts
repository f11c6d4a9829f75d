// Sign-in that only the user can finish, in Chromium against real backends: links carrying a
// one-time token or a ready session sign the program in only while a sign-in asked for here is
// pending, and never replace the signed-in account; the backend's outbox and account chooser
// answer only the owner's browser, and a page of another site cannot submit the chooser.
import { createServer, type Server } from "node:http";
import type { Page } from "@playwright/test";
import {
  appUrl,
  backendUrl,
  deliverDeepLink,
  expect,
  outbox,
  ownerCookie,
  requestSignInLink,
  signInAs,
  test,
  uniqueEmail,
} from "./fixtures";
import { startBackend, type RunningBackend } from "./fixtures/backend";

const PUBLISHABLE_KEY = process.env.PENNIX_E2E_PUBLISHABLE_KEY ?? "sb_publishable_pennix_local_5f2c1e0b";
const authStorageKey = () => `sb-${new URL(backendUrl()).hostname.split(".")[0]}-auth-token`;

/** Asks the backend for a sign-in e-mail to `email`, as anyone can, and returns its message. */
async function mailFor(email: string) {
  const known = new Set((await outbox()).map((m) => m.id));
  const res = await fetch(new URL(`/auth/v1/otp?redirect_to=${encodeURIComponent("pennix://auth/callback")}`, backendUrl()), {
    method: "POST",
    headers: { apikey: PUBLISHABLE_KEY, "content-type": "application/json" },
    body: JSON.stringify({ email }),
  });
  expect(res.status).toBe(200);
  const message = (await outbox()).find((m) => m.to === email && !known.has(m.id));
  if (!message) throw new Error(`no e-mail to ${email}`);
  return message;
}

/** Links for `email`'s account, made outside this program: a token pair and a token_hash link. */
async function foreignLinks(email: string): Promise<{ kind: string; link: string }[]> {
  const token = new URL((await mailFor(email)).link).searchParams.get("token")!;
  const verified = await fetch(new URL("/auth/v1/verify", backendUrl()), {
    method: "POST",
    headers: { apikey: PUBLISHABLE_KEY, "content-type": "application/json" },
    body: JSON.stringify({ token_hash: token, type: "magiclink" }),
  });
  const session = (await verified.json()) as { access_token: string; refresh_token: string };
  const pair = `pennix://auth/callback#access_token=${session.access_token}&refresh_token=${session.refresh_token}&token_type=bearer&type=magiclink`;
  const hashLink = (await mailFor(email)).app_link;
  expect(hashLink).toMatch(/^pennix:\/\/auth\/callback\?token_hash=[0-9a-f]+&type=magiclink$/);
  return [
    { kind: "token pair", link: pair },
    { kind: "token_hash", link: hashLink },
  ];
}

async function storedEmail(page: Page): Promise<string | null> {
  const raw = await page.evaluate((k) => localStorage.getItem(k), authStorageKey());
  return raw ? ((JSON.parse(raw) as { user?: { email?: string } }).user?.email ?? null) : null;
}

/** Delivers `link` and waits for the listener to report it refused. */
async function deliverRefused(page: Page, link: string): Promise<void> {
  const refused = page.waitForEvent("console", (m) => m.text().startsWith("[desktop-auth] callback failed:"));
  await deliverDeepLink(page, link);
  expect((await refused).text()).toContain("did not ask for");
}

test("links for another account, with no sign-in asked for, are refused; asked for, they sign in", async ({ page }) => {
  const stranger = uniqueEmail("stranger");
  const links = await foreignLinks(stranger);
  for (const { kind, link } of links) {
    await test.step(`${kind}: refused with nothing pending`, async () => {
      await page.goto(appUrl("/en/sign-in/"));
      await deliverRefused(page, link);
      await page.waitForURL(/\/en\/sign-in\/?$/);
      await expect(page.getByTestId("sign-in-error")).toHaveText("Sign-in failed. Please request a new link.");
      expect(await storedEmail(page)).toBeNull();
    });
    await test.step(`${kind}: the same link after the program asked for one signs in`, async () => {
      // A new page frame, so the link counts as new; the program asks for a link of its own.
      await page.goto(appUrl("/en/sign-in/"));
      await requestSignInLink(page, uniqueEmail("asker"));
      await deliverDeepLink(page, link);
      await page.waitForURL(/\/en\/account\/?$/);
      await expect(page.getByTestId("user-menu")).toContainText(stranger);
      expect(await storedEmail(page)).toBe(stranger);
      await page.evaluate(() => localStorage.clear());
    });
  }
});

test("a signed-in account is never replaced by a link, even while a sign-in is pending", async ({ page }) => {
  const owner = uniqueEmail("owner");
  await signInAs(page, owner);
  const links = await foreignLinks(uniqueEmail("intruder"));
  // A sign-in left pending from before does not open the door either.
  await page.evaluate(() =>
    localStorage.setItem("pennix-pending-sign-in", JSON.stringify({ method: "email", expiresAt: Date.now() + 5 * 60_000 })),
  );
  // The signed-in user is left where they are: the links never bring up the sign-in screen.
  const visited: string[] = [];
  page.on("framenavigated", (frame) => {
    if (frame === page.mainFrame()) visited.push(new URL(frame.url()).pathname);
  });
  for (const { link } of links) await deliverRefused(page, link);
  await page.waitForURL(/\/en\/account\/?$/);
  expect(visited.filter((p) => p.includes("sign-in"))).toEqual([]);
  expect(await storedEmail(page)).toBe(owner);
  await expect(page.getByTestId("user-menu")).toContainText(owner);
});

test("the outbox's Open in Pennix address finishes the sign-in the program asked for", async ({ page }) => {
  const email = uniqueEmail("open-in-app");
  // Asked for on the sign-in screen; the e-mail's browser link is left unused.
  await page.goto(appUrl("/en/sign-in/"));
  await page.locator('input[type="email"]').fill(email);
  await page.locator('form button[type="submit"]').click();
  await expect(page.locator('[data-testid="sign-in-card"] svg.lucide-mail')).toBeVisible();
  // The screen says where a local backend keeps the e-mail.
  await expect(page.getByTestId("local-outbox")).toContainText(`${new URL(backendUrl()).origin}/_mail`);
  const message = (await outbox()).find((m) => m.to === email);
  if (!message) throw new Error(`no e-mail to ${email}`);
  // The owner's message page offers it beside the browser link.
  const html = await (await fetch(new URL(`/_mail/${message.id}`, backendUrl()), { headers: { cookie: ownerCookie() } })).text();
  expect(html).toContain("Open in Pennix");
  expect(html).toContain(message.app_link.replaceAll("&", "&amp;"));
  await deliverDeepLink(page, message.app_link);
  await page.waitForURL(/\/en\/account\/?$/);
  await expect(page.getByTestId("user-menu")).toContainText(email);
});

test.describe("the backend's own pages belong to its owner", () => {
  let backend: RunningBackend;
  let attacker: Server;
  let attackerUrl = "";
  let attackerForm = "";

  test.beforeAll(async () => {
    backend = await startBackend();
    // Another site: "localhost" is a different site from "127.0.0.1" for the browser.
    attacker = createServer((_req, res) => {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(attackerForm);
    });
    await new Promise<void>((r) => attacker.listen(0, "127.0.0.1", () => r()));
    const port = (attacker.address() as { port: number }).port;
    attackerUrl = `http://localhost:${port}/`;
  });
  test.afterAll(async () => {
    attacker?.close();
    await backend?.stop();
  });

  const challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
  const chooser = (redirect = "pennix://auth/callback") =>
    `${backend.url}/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent(redirect)}&code_challenge=${challenge}&code_challenge_method=s256`;

  test("without the owner's cookie: 401; the printed link makes this browser the owner's, once", async ({ browser }) => {
    const stranger = await browser.newContext();
    const page = await stranger.newPage();
    for (const path of ["/_mail", "/_mail/messages.json"]) {
      const res = await page.goto(`${backend.url}${path}`);
      expect(res?.status(), path).toBe(401);
    }
    expect((await page.goto(chooser()))?.status()).toBe(401);

    const owner = await browser.newContext();
    const ownerPage = await owner.newPage();
    const landed = await ownerPage.goto(backend.ownerLink());
    expect(landed?.status()).toBe(200);
    expect(new URL(ownerPage.url()).pathname).toBe("/_mail");
    await expect(ownerPage.getByRole("heading", { name: "Outbox" })).toBeVisible();
    const cookies = await owner.cookies();
    expect(cookies.map((c) => c.path).sort()).toEqual(["/_mail", "/auth/v1/authorize"]);
    for (const c of cookies) {
      expect(c.httpOnly).toBe(true);
      expect(c.sameSite).toBe("Strict");
    }
    expect((await ownerPage.goto(`${backend.url}/_mail/messages.json`))?.status()).toBe(200);
    // The link worked once: the stranger cannot use it after the owner.
    expect((await page.goto(backend.ownerLink()))?.status()).toBe(403);
    expect((await page.goto(`${backend.url}/_mail`))?.status()).toBe(401);
    await stranger.close();
    await owner.close();
  });

  test("the owner's chooser gives a code; the same form auto-submitted from another site is refused", async ({ browser }) => {
    // The owner's browser: it holds the cookie the printed link gave (used up by the test above).
    const context = await browser.newContext();
    const [name, value] = backend.ownerCookie.split("=");
    await context.addCookies(
      ["/_mail", "/auth/v1/authorize"].map((path) => ({
        name, value, domain: "127.0.0.1", path, httpOnly: true, sameSite: "Strict" as const,
      })),
    );
    const page = await context.newPage();

    // The owner's own page, filled in by hand (redirected to a loopback page, which the browser
    // can show, instead of the pennix: address).
    const done = `http://127.0.0.1:${new URL(attackerUrl).port}/done`;
    await page.goto(chooser(done));
    await page.locator('input[name="email"]').fill("chooser-owner@example.com");
    await page.getByRole("button", { name: "Continue" }).click();
    await page.waitForURL(/\/done\?code=[0-9a-f-]+$/);

    await page.goto(chooser());
    const formToken = await page.locator('input[name="form_token"]').inputValue();

    // Another site's page posts the same fields, even with a form token it got hold of, in the
    // owner's browser (which holds the cookie).
    const field = (name: string, value: string) => `<input type="hidden" name="${name}" value="${value}">`;
    attackerForm =
      `<!doctype html><form id="f" method="post" action="${backend.url}/auth/v1/authorize">` +
      field("provider", "google") +
      field("redirect_to", "pennix://auth/callback") +
      field("code_challenge", challenge) +
      field("code_challenge_method", "s256") +
      field("form_token", formToken) +
      field("email", "someone-else@example.com") +
      `</form><script>document.getElementById("f").submit()</script>`;
    const [forced] = await Promise.all([
      page.waitForResponse((r) => r.url().startsWith(`${backend.url}/auth/v1/authorize`) && r.request().method() === "POST"),
      page.goto(attackerUrl),
    ]);
    expect(forced.status()).toBe(403);
    expect(forced.headers()["location"]).toBeUndefined();
    expect(await forced.text()).not.toContain("code=");
    await context.close();
  });
});
