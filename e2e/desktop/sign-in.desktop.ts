// The real desktop program under Xvfb: it asks for a sign-in link on its sign-in screen, the
// pennix: address from the outbox is opened the way the operating system does (a second start
// with the address, handed to the running window), and the window lands on Home signed in.
// A first start with such an address (no window running) lands there too.
// The window takes this file's backend from the environment (pennix-test), on any free port.
import { rmSync, writeFileSync } from "node:fs";
import { expect, test } from "@playwright/test";
import type { RunningBackend } from "../fixtures/backend";
import { resolveMagicLink, waitForMagicLink, outbox } from "../fixtures";
import { FILL_SIGN_IN, Window, freshUser as freshUserIn, screenshot, startDesktopBackend } from "./window";

/** A page script for the window: reports the route and, when asked, requests a link for `email`. */
function userScript(email: string, request: boolean, locale = "en"): string {
  return `(() => {
  const EMAIL = ${JSON.stringify(email)};
  const REQUEST = ${request};
  const LOCALE = ${JSON.stringify(locale)};
  let last = "";
  let submitted = false;
  ${FILL_SIGN_IN}
  setInterval(() => {
    if (location.pathname !== last) { last = location.pathname; console.log("[e2e] route " + last); }
    if (REQUEST && LOCALE !== "en" && location.pathname.startsWith("/en/")) { location.replace("/" + LOCALE + "/sign-in/"); return; }
    if (REQUEST && !submitted && location.pathname.startsWith("/" + LOCALE + "/sign-in")) submitted = fillSignIn(EMAIL);
    if (document.querySelector('[data-testid="sign-in-card"] svg.lucide-mail')) console.log("[e2e] link requested for " + EMAIL);
    const menu = document.querySelector('[data-testid="user-menu"]');
    if (menu && menu.textContent.includes(EMAIL)) console.log("[e2e] signed in as " + EMAIL + " on " + location.pathname);
  }, 250);
})();`;
}

test.describe.configure({ mode: "serial" });

let backend: RunningBackend;
const homes: string[] = [];
const windows: Window[] = [];
const freshUser = () => freshUserIn(homes);

test.beforeAll(async () => {
  backend = await startDesktopBackend();
});

test.afterAll(async () => {
  for (const w of windows) await w.close();
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("a link opened while the window runs is handed to it and signs it in", async () => {
  const email = `desktop-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser();
  writeFileSync(scriptFile, userScript(email, true));
  const known = new Set((await outbox()).map((m) => m.id));

  const main = new Window(env);
  windows.push(main);
  await main.waitFor("[e2e] route /en/sign-in/");
  await main.waitFor(`[e2e] link requested for ${email}`);
  await screenshot("1-link-requested");

  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  expect(address).toMatch(/^pennix:\/\/auth\/callback\?code=/);

  // The operating system starts the program again with the address as its only argument.
  const second = new Window(env, [address]);
  expect(await second.exit(30_000)).toBe(0);

  await main.waitFor("deep link handed over");
  await main.waitFor(`[e2e] signed in as ${email} on /en/account`);
  const shot = await screenshot("2-signed-in-by-hand-over");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await main.close();
});

test("a first start with the address lands on Home signed in", async () => {
  const email = `desktop-first-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser();
  writeFileSync(scriptFile, userScript(email, true));
  const known = new Set((await outbox()).map((m) => m.id));

  // The link is asked for by one run of the program, which then ends.
  const asking = new Window(env);
  windows.push(asking);
  await asking.waitFor(`[e2e] link requested for ${email}`);
  // Give the web view time to write its storage to disk before the window goes.
  await new Promise((r) => setTimeout(r, 3000));
  await asking.close();

  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  writeFileSync(scriptFile, userScript(email, false));
  const first = new Window(env, [address]);
  windows.push(first);
  await first.waitFor(`[e2e] signed in as ${email} on /en/account`);
  const shot = await screenshot("3-signed-in-at-first-start");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await first.close();
});

test("the same in Arabic: a link asked for on /ar/sign-in lands on /ar/account", async () => {
  const email = `desktop-ar-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser();
  writeFileSync(scriptFile, userScript(email, true, "ar"));
  const known = new Set((await outbox()).map((m) => m.id));

  const main = new Window(env);
  windows.push(main);
  await main.waitFor("[e2e] route /ar/sign-in/");
  await main.waitFor(`[e2e] link requested for ${email}`);
  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  const second = new Window(env, [address]);
  expect(await second.exit(30_000)).toBe(0);
  await main.waitFor(`[e2e] signed in as ${email} on /ar/account`);
  const shot = await screenshot("4-signed-in-in-arabic");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await main.close();
});
