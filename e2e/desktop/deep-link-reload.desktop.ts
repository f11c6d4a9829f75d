// A sign-in link handed to the running window while its page reloads still signs it in: the host
// keeps the link until the new page's listener has subscribed, and the listener takes it then.
// The reloaded page is held at its very start (a synchronous request to this test's server) while
// the link is handed over, so the link always arrives before any listener of the new page exists.
import { createServer, type Server } from "node:http";
import { rmSync, writeFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { expect, test } from "@playwright/test";
import type { RunningBackend } from "../fixtures/backend";
import { resolveMagicLink, waitForMagicLink, outbox } from "../fixtures";
import { FILL_SIGN_IN, Window, freshUser, screenshot, startDesktopBackend } from "./window";

const RELOAD_LINK = "pennix://test/reload";

/** Requests a link for `email`; on RELOAD_LINK reloads, and holds the reloaded page at `holdUrl`. */
function userScript(email: string, holdUrl: string): string {
  return `(() => {
  const EMAIL = ${JSON.stringify(email)};
  if (sessionStorage.getItem("e2e-hold") === "1") {
    sessionStorage.removeItem("e2e-hold");
    const x = new XMLHttpRequest();
    x.open("GET", ${JSON.stringify(holdUrl)}, false);
    x.send();
    console.log("[e2e] released");
  }
  window.pennixHost.listen("deep-link://new-url", (links) => {
    if (!links.includes(${JSON.stringify(RELOAD_LINK)})) return;
    sessionStorage.setItem("e2e-hold", "1");
    location.reload();
  });
  // Asked once per window: a second request would replace the stored PKCE verifier.
  let submitted = sessionStorage.getItem("e2e-submitted") === "1";
  ${FILL_SIGN_IN}
  setInterval(() => {
    if (!submitted && location.pathname.startsWith("/en/sign-in") && fillSignIn(EMAIL)) {
      submitted = true;
      sessionStorage.setItem("e2e-submitted", "1");
    }
    if (document.querySelector('[data-testid="sign-in-card"] svg.lucide-mail')) console.log("[e2e] link requested for " + EMAIL);
    const menu = document.querySelector('[data-testid="user-menu"]');
    if (menu && menu.textContent.includes(EMAIL)) console.log("[e2e] signed in as " + EMAIL + " on " + location.pathname);
  }, 250);
})();`;
}

let backend: RunningBackend;
let server: Server | undefined;
const homes: string[] = [];
const windows: Window[] = [];

test.beforeAll(async () => {
  backend = await startDesktopBackend();
});

test.afterAll(async () => {
  for (const w of windows) await w.close();
  server?.close();
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("a link handed over while the page reloads reaches the new page", async () => {
  // The hold: the reloaded page's first script waits here until the test lets it go on.
  let holding!: () => void;
  const held = new Promise<void>((r) => (holding = r));
  let release!: () => void;
  const released = new Promise<void>((r) => (release = r));
  server = createServer((req, res) => {
    if (req.url !== "/hold") return void res.writeHead(404).end();
    holding();
    void released.then(() => res.writeHead(200, { "Access-Control-Allow-Origin": "*", "Content-Type": "text/plain" }).end("go"));
  });
  await new Promise<void>((r) => server!.listen(0, "127.0.0.1", r));
  const holdUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/hold`;

  const email = `desktop-reload-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser(homes);
  writeFileSync(scriptFile, userScript(email, holdUrl));
  const known = new Set((await outbox()).map((m) => m.id));
  const main = new Window(env);
  windows.push(main);
  await main.waitFor(`[e2e] link requested for ${email}`);
  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  expect(address).toMatch(/^pennix:\/\/auth\/callback\?code=/);

  // The page reloads and stops at the start of the new document.
  expect(await new Window(env, [RELOAD_LINK]).exit(30_000)).toBe(0);
  await held;
  // The sign-in link arrives now, with no listener on the new page.
  const handedOver = main.output.split("deep link handed over").length;
  expect(await new Window(env, [address]).exit(30_000)).toBe(0);
  await expect.poll(() => main.output.split("deep link handed over").length, { timeout: 30_000 }).toBeGreaterThan(handedOver);
  release();

  await main.waitFor("[e2e] released");
  await main.waitFor(`[e2e] signed in as ${email} on /en/account`);
  const shot = await screenshot("deep-link-after-reload");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await main.close();
});
