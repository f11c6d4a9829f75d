// The interface language in the real desktop program under Xvfb: the sign-in screen's language
// menu turns the window to Arabic (right to left), the sign-in lands on the Arabic Home screen, and
// the next start of the program opens in Arabic, because the host keeps the choice in its settings
// file. A first start follows the session's language when the interface has it, else English, and
// a settings file holding something else is ignored.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "@playwright/test";
import type { RunningBackend } from "../fixtures/backend";
import { outbox, resolveMagicLink, waitForMagicLink } from "../fixtures";
import { FILL_SIGN_IN, Window, freshUser as freshUserIn, screenshot, startDesktopBackend } from "./window";

/**
 * A page script: reports each route with the document's language and direction; with `choose`, on
 * the English sign-in screen it first asks the host to store a locale the interface lacks (and
 * reports the answer), then picks `choose` in the language menu as a user would; with `email`, on
 * the sign-in screen of `choose` it asks for a sign-in link.
 */
function userScript(options: { choose?: string; email?: string } = {}): string {
  return `(() => {
  const CHOOSE = ${JSON.stringify(options.choose ?? null)};
  const EMAIL = ${JSON.stringify(options.email ?? null)};
  let last = "";
  let probed = false, picked = false, submitted = false, ticks = 0;
  ${FILL_SIGN_IN}
  setInterval(() => {
    const root = document.documentElement;
    const where = location.pathname + " lang=" + root.lang + " dir=" + root.dir;
    if (where !== last && document.querySelector('[data-testid="sign-in-card"], [data-testid="user-menu"]')) {
      last = where;
      console.log("[e2e] route " + where);
    }
    if (CHOOSE && location.pathname === "/en/sign-in/" && document.querySelector('[data-testid="sign-in-card"]')) {
      if (!probed) {
        probed = true;
        window.pennixHost.invoke("locale.set", { locale: "de" }).then(
          () => console.log("[e2e] locale.set de accepted"),
          (e) => console.log("[e2e] locale.set de refused: " + (e && e.message ? e.message : e)),
        );
        return;
      }
      const item = document.querySelector('[role="menuitem"][lang="' + CHOOSE + '"]');
      if (item && !picked) {
        picked = true;
        console.log("[e2e] menu " + [...document.querySelectorAll('[role="menuitem"]')].map((m) => m.textContent.trim()).join(","));
        item.click();
      } else if (!item && ticks++ % 4 === 0) {
        const trigger = document.querySelector('[data-testid="language-menu"]');
        trigger.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, cancelable: true, button: 0, pointerType: "mouse" }));
      }
    }
    if (EMAIL && !submitted && location.pathname.startsWith("/" + CHOOSE + "/sign-in")) submitted = fillSignIn(EMAIL);
    if (EMAIL && document.querySelector('[data-testid="sign-in-card"] svg.lucide-mail')) console.log("[e2e] link requested on " + location.pathname);
    const menu = document.querySelector('[data-testid="user-menu"]');
    if (EMAIL && menu && menu.textContent.includes(EMAIL)) console.log("[e2e] signed in on " + location.pathname + " dir=" + root.dir);
  }, 250);
})();`;
}

const settingsFile = (env: NodeJS.ProcessEnv) => join(env.XDG_DATA_HOME!, "com.pennix.desktop", "settings.json");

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

test("Arabic chosen on the sign-in screen: right to left, signed in on /ar/account, and the next start opens in Arabic", async () => {
  const email = `desktop-lang-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser();
  writeFileSync(scriptFile, userScript({ choose: "ar", email }));
  const known = new Set((await outbox()).map((m) => m.id));

  const main = new Window(env);
  windows.push(main);
  // No language in the environment: the first start is in English.
  await main.waitFor("[e2e] route /en/sign-in/ lang=en dir=ltr");
  // A locale the interface lacks is refused by the host with its reason, and nothing is stored.
  await main.waitFor("[e2e] locale.set de refused: locale.set: unsupported locale \"de\"");
  expect(main.output).not.toContain("locale.set de accepted");
  // The same list as on the public pages, in its order, with flags.
  await main.waitFor("[e2e] menu 🇬🇧English,🇫🇷Français,🇸🇦العربية,🇪🇸Español");
  await main.waitFor("[e2e] route /ar/sign-in/ lang=ar dir=rtl");
  await main.waitFor("interface language set to ar");
  expect(JSON.parse(readFileSync(settingsFile(env), "utf8"))).toEqual({ locale: "ar" });
  await main.waitFor("[e2e] link requested on /ar/sign-in/");
  await screenshot("language-1-arabic-sign-in");

  // The link from the e-mail comes back the way the operating system hands it over.
  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  const second = new Window(env, [address]);
  expect(await second.exit(30_000)).toBe(0);
  await main.waitFor("[e2e] signed in on /ar/account");
  expect(main.output).toMatch(/\[e2e\] signed in on \/ar\/account\/? dir=rtl/);
  await screenshot("language-2-arabic-home");
  // Give the web view time to write the session to disk before the window goes.
  await new Promise((r) => setTimeout(r, 3000));
  await main.close();

  // The next start: the window opens the Arabic sign-in address, which moves on to Home signed in.
  writeFileSync(scriptFile, userScript({ email }));
  const again = new Window(env);
  windows.push(again);
  await again.waitFor("interface language ar");
  await again.waitFor("page loaded: app://localhost/ar/sign-in/");
  await again.waitFor("[e2e] signed in on /ar/account");
  expect(again.output).toMatch(/\[e2e\] signed in on \/ar\/account\/? dir=rtl/);
  expect(again.output).not.toContain("app://localhost/en/");
  const shot = await screenshot("language-3-restarted-in-arabic");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await again.close();
});

test("a first start follows the session's language when the interface has it; a foreign stored value is ignored", async () => {
  const cases: { name: string; vars: NodeJS.ProcessEnv; stored?: string; opens: string; logged?: string }[] = [
    { name: "French session", vars: { LANG: "fr_FR.UTF-8" }, opens: "/fr/sign-in/ lang=fr dir=ltr" },
    { name: "LANGUAGE list", vars: { LANGUAGE: "de:ar:en", LANG: "de_DE.UTF-8" }, opens: "/ar/sign-in/ lang=ar dir=rtl" },
    { name: "German session", vars: { LANG: "de_DE.UTF-8" }, opens: "/en/sign-in/ lang=en dir=ltr" },
    { name: "untranslated session", vars: { LC_ALL: "C", LANGUAGE: "fr" }, opens: "/en/sign-in/ lang=en dir=ltr" },
    {
      name: "a stored locale the interface lacks",
      vars: { LANG: "es_ES.UTF-8" },
      stored: '{"locale": "de"}',
      opens: "/es/sign-in/ lang=es dir=ltr",
      logged: "settings: ignored the stored locale",
    },
    {
      name: "a corrupt settings file",
      vars: { LANG: "es_ES.UTF-8" },
      stored: '{"locale": "a',
      opens: "/es/sign-in/ lang=es dir=ltr",
      logged: "is not a settings file",
    },
    { name: "a stored choice beats the session", vars: { LANG: "es_ES.UTF-8" }, stored: '{"locale": "fr"}', opens: "/fr/sign-in/ lang=fr dir=ltr" },
  ];
  for (const c of cases) {
    await test.step(c.name, async () => {
      const { env, scriptFile } = freshUser();
      writeFileSync(scriptFile, userScript());
      if (c.stored !== undefined) {
        mkdirSync(join(env.XDG_DATA_HOME!, "com.pennix.desktop"), { recursive: true, mode: 0o700 });
        writeFileSync(settingsFile(env), c.stored);
      }
      const window = new Window({ ...env, ...c.vars });
      windows.push(window);
      await window.waitFor(`[e2e] route ${c.opens}`);
      if (c.logged) expect(window.output).toContain(c.logged);
      // Nothing was chosen: a start never writes the settings file by itself.
      if (c.stored === undefined) expect(existsSync(settingsFile(env))).toBe(false);
      else expect(readFileSync(settingsFile(env), "utf8")).toBe(c.stored);
      await window.close();
    });
  }
});
