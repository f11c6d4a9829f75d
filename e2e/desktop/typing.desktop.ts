// Typing instead of speaking, in the real window through the real backend: a new account signed
// in through the link hand-over presses the shortcut on Home, which puts the cursor in the
// panel's field; a typed sentence with two items goes to ai-process as text and reaches review.
import { rmSync, writeFileSync } from "node:fs";
import { expect, test } from "@playwright/test";
import type { RunningBackend } from "../fixtures/backend";
import { outbox, resolveMagicLink, waitForMagicLink } from "../fixtures";
import { FILL_SIGN_IN, READ_REVIEW, Window, freshUser, report, screenshot, startDesktopBackend } from "./window";

const SENTENCE = "coffee 4 dollars and a taxi 18 dollars yesterday";

function userScript(email: string): string {
  return `(() => {
  const EMAIL = ${JSON.stringify(email)};
  const SENTENCE = ${JSON.stringify(SENTENCE)};
  const log = (tag, value) => console.log("[e2e] " + tag + " " + JSON.stringify(value ?? {}));
  ${FILL_SIGN_IN}
  ${READ_REVIEW}
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const panel = () => document.querySelector('[data-testid="voice-recorder"]');
  const nativeFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === "string" ? input : input.url;
    if (url.includes("/functions/v1/ai-process") && init?.method === "POST")
      log("request", { text: init.body.get("text"), audio: init.body.get("audio") !== null });
    return nativeFetch(input, init);
  };
  let submitted = false, busy = false;
  setInterval(async () => {
    const path = location.pathname;
    if (path.startsWith("/en/sign-in")) {
      if (!submitted) submitted = fillSignIn(EMAIL);
      if (document.querySelector('[data-testid="sign-in-card"] svg.lucide-mail')) log("link requested", { email: EMAIL });
      return;
    }
    if (!/^\\/en\\/account\\/?$/.test(path) || busy) return;
    busy = true;
    try {
      while (!panel() || panel().dataset.phase !== "ready") await sleep(100);
      await sleep(300);
      document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "/", bubbles: true, cancelable: true }));
      const field = document.activeElement;
      log("shortcut", { focused: field?.getAttribute("aria-keyshortcuts") === "/", label: field?.labels?.[0]?.textContent ?? null });
      // Typed as React sees typing: the native value setter, then an input event.
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      setter.call(field, SENTENCE);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      await sleep(100);
      field.form.requestSubmit();
      // Through processing to review (or back to ready with an error).
      for (let i = 0; i < 50 && panel().dataset.phase === "ready"; i++) await sleep(100);
      log("result", await readReview());
    } catch (e) {
      log("failed", { message: String(e) });
    }
  }, 250);
})();`;
}

let backend: RunningBackend;
const homes: string[] = [];

test.beforeAll(async () => {
  backend = await startDesktopBackend();
});

test.afterAll(async () => {
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("the shortcut opens typing on Home and a typed sentence reaches the review", async () => {
  const email = `desktop-typing-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser(homes);
  writeFileSync(scriptFile, userScript(email));
  const known = new Set((await outbox()).map((m) => m.id));
  const main = new Window({ ...env, LANG: "C.UTF-8" });
  try {
    await main.waitFor(`[e2e] link requested`);
    const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
    const second = new Window(env, [address]);
    expect(await second.exit(30_000)).toBe(0);

    await main.waitFor("[e2e] result", 60_000);
    const shot = await screenshot("typing-review");
    test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
    expect(report(main, "shortcut")).toEqual({ focused: true, label: "Type what you spent" });
    expect(report(main, "request")).toEqual({ text: SENTENCE, audio: false });
    const result = report(main, "result");
    expect(result, main.output.slice(-3000)).toMatchObject({ phase: "review", error: null, transcript: SENTENCE });
    const items = result.items.map((i: Record<string, string>) => [i.Amount, i.Currency, i.Category]);
    expect(items).toEqual([
      ["4", "USD", "food"],
      ["18", "USD", "transport"],
    ]);
  } finally {
    await main.close();
  }
});
