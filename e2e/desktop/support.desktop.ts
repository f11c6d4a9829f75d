// The support form inside the real desktop window under Xvfb: the page posts to its own app
// origin, the host relays the message to the backend, and the backend keeps it.
import { rmSync, writeFileSync, existsSync } from "node:fs";
import { expect, test } from "@playwright/test";
import { startBackend, type RunningBackend } from "../fixtures/backend";
import { sql } from "../fixtures/db";
import { Window, freshUser, pennix, screenshot } from "./window";

/** Opens the landing page, then the support page, and sends the form once. */
function userScript(email: string, message: string): string {
  return `(() => {
  const EMAIL = ${JSON.stringify(email)};
  const MESSAGE = ${JSON.stringify(message)};
  const setInput = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const setArea = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
  let sent = false;
  let reported = "";
  const report = (line) => { if (line !== reported) { reported = line; console.log("[e2e] " + line); } };
  setInterval(() => {
    if (location.pathname.startsWith("/en/sign-in")) { location.replace("/en/"); return; }
    if (location.pathname === "/en/" && document.querySelector('[data-testid="voice-demo"]')) {
      report("landing page shown");
      if (sessionStorage.getItem("landing-seen")) location.replace("/en/support");
      else setTimeout(() => { sessionStorage.setItem("landing-seen", "1"); }, 3000);
      return;
    }
    if (!location.pathname.startsWith("/en/support")) return;
    if (document.querySelector('[data-testid="support-success"]')) return report("support: sent");
    if (document.querySelector('[data-testid="support-error"]')) return report("support: failed");
    const name = document.getElementById("support-name");
    const email = document.getElementById("support-email");
    const message = document.getElementById("support-message");
    if (!name || !email || !message || sent) return;
    if (name.value !== "Youssef") { setInput.call(name, "Youssef"); name.dispatchEvent(new Event("input", { bubbles: true })); return; }
    if (email.value !== EMAIL) { setInput.call(email, EMAIL); email.dispatchEvent(new Event("input", { bubbles: true })); return; }
    if (message.value !== MESSAGE) { setArea.call(message, MESSAGE); message.dispatchEvent(new Event("input", { bubbles: true })); return; }
    sent = true;
    document.querySelector('[data-testid="support-form"] button[type="submit"]').click();
  }, 250);
})();`;
}

let backend: RunningBackend;
const homes: string[] = [];

test.beforeAll(async () => {
  if (!existsSync(pennix)) throw new Error(`pennix not built: ${pennix}`);
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under xvfb-run");
  backend = await startBackend();
  process.env.PENNIX_E2E_BACKEND_URL = backend.url;
});

test.afterAll(async () => {
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("the support form sent from the window reaches the backend through the host", async () => {
  const email = `window-support-${Date.now().toString(36)}@example.ma`;
  const message = "التطبيق لا يفتح بعد التحديث — the window stays white";
  const { env, scriptFile } = freshUser(homes);
  writeFileSync(scriptFile, userScript(email, message));
  const window = new Window(env);
  try {
    await window.waitFor("[e2e] landing page shown");
    const landing = await screenshot("support-1-landing");
    test.info().attachments.push({ name: "landing", path: landing, contentType: "image/png" });
    await window.waitFor("[e2e] support: sent", 60_000);
    const sent = await screenshot("support-2-sent");
    test.info().attachments.push({ name: "sent", path: sent, contentType: "image/png" });
  } finally {
    await window.close();
  }
  expect(
    sql<{ name: string; message: string }>("select name, message from pennix_private.support_messages where email = :'email'", { email }, backend.dataDir),
  ).toEqual([{ name: "Youssef", message }]);
});
