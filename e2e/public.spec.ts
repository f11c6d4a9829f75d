// The public pages in Chromium against the built interface: every page in every locale, the
// navigation bar and footer, the voice demonstration's timing and gestures, the support form
// through the real backend, and the not-found page.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Page } from "@playwright/test";
import { appUrl, expect, test } from "./fixtures";
import { repoRoot } from "./fixtures/backend";
import { sql } from "./fixtures/db";

type Messages = Record<string, Record<string, unknown>>;
const locales = ["en", "fr", "es", "ar"] as const;
const catalogue = (locale: string): Messages =>
  JSON.parse(readFileSync(resolve(repoRoot, "ui", "src", "i18n", "messages", `${locale}.json`), "utf8")) as Messages;
const text = (m: Messages, group: string, key: string) => m[group][key] as string;

const pages = [
  { path: "", heading: (m: Messages) => `${text(m, "home", "titleStart")} ${text(m, "home", "titleAccent")}` },
  { path: "support", heading: (m: Messages) => text(m, "support", "title") },
  { path: "privacy", heading: (m: Messages) => text(m, "privacy", "title") },
  { path: "terms", heading: (m: Messages) => text(m, "terms", "title") },
  { path: "delete-account", heading: (m: Messages) => text(m, "deleteAccount", "title") },
];

test("every public page renders in every locale with its texts, direction, bar and footer", async ({ page }) => {
  test.setTimeout(300_000);
  const year = String(new Date().getFullYear());
  for (const locale of locales) {
    const m = catalogue(locale);
    for (const { path, heading } of pages) {
      await page.goto(appUrl(`/${locale}/${path}`));
      const where = `/${locale}/${path}`;
      await expect(page.locator("h1").first(), where).toHaveText(heading(m));
      await expect(page.locator("html"), where).toHaveAttribute("lang", locale);
      await expect(page.locator("html"), where).toHaveAttribute("dir", locale === "ar" ? "rtl" : "ltr");
      await expect(page.getByRole("link", { name: text(m, "nav", "signIn") }), where).toHaveAttribute("href", `/${locale}/sign-in`);
      const footer = page.locator("footer");
      await expect(footer, where).toContainText(text(m, "footer", "copyright").replace("{year}", year));
      await expect(footer.getByRole("link", { name: text(m, "footer", "support") }), where).toHaveAttribute("href", /^mailto:.+@.+/);
    }
  }
});

test("the legal pages show their sections in catalogue order", async ({ page }) => {
  for (const group of ["privacy", "terms"] as const) {
    const m = catalogue("fr")[group] as Record<string, { title?: string }>;
    const expected = Object.values(m).flatMap((v) => (typeof v === "object" && v.title ? [v.title] : []));
    await page.goto(appUrl(`/fr/${group}`));
    await expect(page.locator("article h2")).toHaveText(expected);
    await expect(page.locator("article")).toContainText(m.lastUpdated as unknown as string);
  }
});

test("the landing page has its seven sections in order, the download tiles and folding questions", async ({ page }) => {
  const m = catalogue("en");
  await page.goto(appUrl("/en/"));
  await expect(page.getByTestId("cta")).toBeVisible();
  const ids = await page.locator("main > section[data-testid]").evaluateAll((els) => els.map((e) => e.getAttribute("data-testid")));
  expect(ids).toEqual(["hero", "how-it-works", "preview", "features", "download", "faq", "cta"]);
  await expect(page.locator("#how-it-works")).toHaveCount(1);
  await expect(page.locator("#features")).toHaveCount(1);

  const mac = page.getByRole("link", { name: text(m, "home", "downloadMac") });
  await expect(mac).toHaveAttribute("href", /\/storage\/v1\/object\/public\/pennix_releases\/Pennix_latest\.dmg$/);
  await expect(mac).not.toHaveAttribute("target", /.+/);
  await expect(page.getByRole("link", { name: text(m, "home", "downloadWindows") })).toHaveAttribute("href", /pennix_releases\/Pennix_latest\.exe$/);
  await expect(page.getByRole("link", { name: text(m, "home", "downloadIos") })).toHaveAttribute("target", "_blank");
  await expect(page.getByTestId("download-android")).toHaveAttribute("aria-label", text(m, "home", "downloadAndroid"));
  await expect(page.getByTestId("download-android").locator("xpath=ancestor-or-self::a")).toHaveCount(0);

  // The description's marked span is bold.
  await expect(page.locator("[data-testid=hero] strong")).toHaveText("a complete expense in seconds");

  const question = page.getByText(text(m, "home", "faq2Q"));
  const answer = page.getByText(text(m, "home", "faq2A"));
  await expect(answer).toBeHidden();
  await question.click();
  await expect(answer).toBeVisible();
  await question.click();
  await expect(answer).toBeHidden();
});

test("paths without a page show the not-found page with its title", async ({ page }) => {
  const expectNotFound = async (where: string) => {
    await expect(page.getByRole("heading", { name: "404" }), where).toBeVisible();
    await expect(page.getByText("This page could not be found."), where).toBeVisible();
    await expect(page, where).toHaveTitle("404: This page could not be found.");
  };
  // The packaged not-found documents.
  for (const path of ["/404", "/404.html"]) {
    await page.goto(appUrl(path));
    await expectNotFound(path);
  }
  // A route the interface has no page for, reached inside the running interface.
  for (const path of ["/en/no-such-page", "/fr/account-nope/deeper", "/xx/privacy"]) {
    await page.goto(appUrl("/en/privacy"));
    await page.evaluate((p) => {
      history.pushState({}, "", p);
      dispatchEvent(new PopStateEvent("popstate"));
    }, path);
    await expectNotFound(path);
  }
});

test("the language menu keeps the path, and the theme button goes from system to dark to light", async ({ page }) => {
  await page.goto(appUrl("/en/privacy"));
  await page.getByTestId("language-menu").click();
  await page.getByRole("menuitem", { name: "Français" }).click();
  await expect(page).toHaveURL(/\/fr\/privacy$/);
  await expect(page.locator("html")).toHaveAttribute("lang", "fr");

  await page.emulateMedia({ colorScheme: "light" });
  await page.evaluate(() => localStorage.removeItem("theme"));
  await page.reload();
  const toggle = page.getByRole("button", { name: text(catalogue("fr"), "nav", "toggleDarkMode") });
  await expect(toggle.locator("svg.lucide-moon")).toBeVisible();
  await toggle.click();
  await expect(page.locator("html")).toHaveClass(/\bdark\b/);
  expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("dark");
  await expect(toggle.locator("svg.lucide-sun")).toBeVisible();
  await toggle.click();
  await expect(page.locator("html")).not.toHaveClass(/\bdark\b/);
  expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("light");
});

test("Download App shows from 640 px and opens a new window", async ({ page }) => {
  await page.setViewportSize({ width: 640, height: 800 });
  await page.goto(appUrl("/en/"));
  const download = page.getByTestId("download-app");
  await expect(download).toBeVisible();
  await expect(download).toHaveAttribute("target", "_blank");
  await page.setViewportSize({ width: 639, height: 800 });
  await expect(download).toBeHidden();
  // Below 768 px the section links go; the logo and Sign In stay.
  await expect(page.getByRole("link", { name: "How It Works", exact: true })).toBeHidden();
  await expect(page.getByRole("link", { name: "Sign In" })).toBeVisible();
});

// ---- the voice demonstration, on a controlled clock ----------------------------------------

const demo = (page: Page) => page.getByTestId("voice-demo");
const typedText = (page: Page) => page.locator("[data-testid=demo-sentence] > span[aria-hidden]").innerText();

async function openDemo(page: Page, locale = "en") {
  // The page's clock stands still until the test moves it.
  const start = new Date("2026-12-15T10:00:00Z");
  await page.clock.install({ time: start });
  await page.clock.pauseAt(new Date(start.getTime() + 60_000));
  await page.goto(appUrl(`/${locale}/`));
  await expect(demo(page)).toHaveAttribute("data-index", "0");
  // Keep the pointer away from the demonstration so it is not paused.
  await page.mouse.move(2, 790);
}

test("the demonstration types its sentence, then shows the result card", async ({ page }) => {
  const sentence = "I had lunch with Thomas today and the restaurant bill came to 25 euros.";
  await openDemo(page);
  await expect(page.locator("[data-testid=demo-sentence] .sr-only")).toHaveText(sentence);
  await page.clock.runFor(250);
  expect(await typedText(page)).toBe("“|");
  await page.clock.runFor(50 + 24 * 5);
  expect(await typedText(page)).toBe("“I had|");
  await expect(page.getByTestId("demo-result")).toHaveAttribute("data-ready", "false");
  await expect(page.getByTestId("demo-result")).toHaveCSS("pointer-events", "none");
  await page.clock.runFor(24 * sentence.length);
  expect(await typedText(page)).toBe(`“${sentence}”`);
  await expect(page.getByTestId("demo-result")).toHaveAttribute("data-ready", "true");
  await expect(page.getByTestId("demo-item")).toHaveText("Lunch with Thomas");
  await expect(page.getByTestId("demo-amount")).toHaveText("€25.00");
  await expect(page.getByTestId("demo-bars").locator("span")).toHaveCount(12);
});

test("the demonstration advances by itself, stops on hover and resumes with a fresh 6800 ms", async ({ page }) => {
  await openDemo(page);
  await page.clock.runFor(6700);
  await expect(demo(page)).toHaveAttribute("data-index", "0");
  await page.clock.runFor(150);
  await expect(demo(page)).toHaveAttribute("data-index", "1");
  await expect(page.getByTestId("demo-progress")).toHaveCount(1);

  await demo(page).hover();
  await expect(demo(page)).toHaveAttribute("data-paused", "true");
  await expect(page.getByTestId("demo-progress")).toHaveCount(0);
  await page.clock.runFor(20_000);
  await expect(demo(page)).toHaveAttribute("data-index", "1");

  await page.mouse.move(2, 790);
  await expect(demo(page)).toHaveAttribute("data-paused", "false");
  await page.clock.runFor(6700);
  await expect(demo(page)).toHaveAttribute("data-index", "1");
  await page.clock.runFor(150);
  await expect(demo(page)).toHaveAttribute("data-index", "2");
});

test("with reduced motion the demonstration moves only by buttons and swipes, wrapping at both ends", async ({ page }) => {
  await page.emulateMedia({ reducedMotion: "reduce" });
  await openDemo(page);
  await page.clock.runFor(20_000);
  await expect(demo(page)).toHaveAttribute("data-index", "0");
  await expect(page.getByTestId("demo-progress")).toHaveCount(0);

  await page.getByRole("button", { name: "Previous example" }).click();
  await expect(demo(page)).toHaveAttribute("data-index", "3");
  await page.getByRole("button", { name: "Next example" }).click();
  await expect(demo(page)).toHaveAttribute("data-index", "0");

  const box = (await page.getByTestId("demo-result").boundingBox())!;
  const swipe = async (dx: number) => {
    const y = box.y + box.height / 2;
    const x = box.x + box.width / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y, { steps: 4 });
    await page.mouse.up();
  };
  for (const [dx, expected] of [
    [-60, "1"], // left: next
    [30, "1"], // too short: nothing
    [-47, "1"],
    [48, "0"], // right: previous
    [60, "3"],
  ] as const) {
    await swipe(dx);
    await expect(demo(page), `swipe ${dx}`).toHaveAttribute("data-index", expected);
  }
});

test("in Arabic the demonstration shows the Moroccan set, mirrored, each sentence in its own direction", async ({ page }) => {
  await openDemo(page, "ar");
  await expect(page.getByTestId("demo-set-label")).toHaveText("🇲🇦 المغرب");
  await expect(page.getByRole("button", { name: "المثال التالي" })).toBeVisible();
  expect(await demo(page).evaluate((e) => getComputedStyle(e).direction)).toBe("rtl");
  const sentence = page.getByTestId("demo-sentence");
  expect(await sentence.evaluate((e) => getComputedStyle(e).direction)).toBe("rtl");
  // The third example is French: laid out left to right inside the mirrored page.
  await page.getByRole("button", { name: "المثال التالي" }).click();
  await page.getByRole("button", { name: "المثال التالي" }).click();
  await expect(page.locator("[data-testid=demo-sentence] .sr-only")).toHaveText(/^Hier soir/);
  await page.clock.runFor(5000);
  await expect(page.getByTestId("demo-item")).toHaveText("Trajet inDrive");
  const dirs = await sentence.evaluate((e) => e.matches(":dir(ltr)"));
  expect(dirs).toBe(true);
  // Previous sits on the right in the mirrored layout.
  const prev = (await page.getByRole("button", { name: "المثال السابق" }).boundingBox())!;
  const next = (await page.getByRole("button", { name: "المثال التالي" }).boundingBox())!;
  expect(prev.x).toBeGreaterThan(next.x);
});

// ---- the support form through the real backend ---------------------------------------------

async function fillSupport(page: Page, name: string, email: string, message: string) {
  await page.getByLabel("Name").fill(name);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Message").fill(message);
}

test("the support form stores a message in the backend and says so", async ({ page }) => {
  const email = `support-${Date.now()}@example.ma`;
  const message = "لا أستطيع تصدير المصاريف — export is empty, line 2";
  await page.goto(appUrl("/en/support"));
  await fillSupport(page, "Amina El Idrissi", email, message);
  // Hold the request a moment to see the sending state.
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  await page.route("**/api/support", async (route) => {
    await held;
    await route.continue();
  });
  await page.getByRole("button", { name: "Send message" }).click();
  await expect(page.getByRole("button", { name: "Sending..." })).toBeDisabled();
  release();
  await expect(page.getByText("Message sent!")).toBeVisible();
  await expect(page.getByText("We'll get back to you as soon as possible.")).toBeVisible();
  const rows = sql<{ name: string; message: string }>(
    "select name, message from pennix_private.support_messages where email = :'email'",
    { email },
  );
  expect(rows).toEqual([{ name: "Amina El Idrissi", message }]);
});

test("a refused support message shows the error and lets the user send again", async ({ page }) => {
  const email = `support-refused-${Date.now()}@example.ma`;
  await page.goto(appUrl("/fr/support"));
  const m = catalogue("fr");
  await page.getByLabel(text(m, "support", "formName")).fill("Jean");
  await page.getByLabel(text(m, "support", "formEmail")).fill(email);
  await page.getByLabel(text(m, "support", "formMessage")).fill("x".repeat(5001));
  const button = page.getByRole("button", { name: text(m, "support", "formSubmit") });
  const answer = page.waitForResponse("**/api/support");
  await button.click();
  expect((await answer).status()).toBe(400);
  await expect(page.getByRole("alert")).toHaveText(text(m, "support", "errorText"));
  await expect(button).toBeEnabled();
  expect(sql("select 1 from pennix_private.support_messages where email = :'email'", { email })).toEqual([]);

  // Shortened, the same form goes through.
  await page.getByLabel(text(m, "support", "formMessage")).fill("Bonjour");
  await button.click();
  await expect(page.getByText(text(m, "support", "successTitle"))).toBeVisible();
  expect(sql("select 1 as one from pennix_private.support_messages where email = :'email'", { email })).toHaveLength(1);
});

test("the messages are out of reach of the API", async ({ request }) => {
  const url = process.env.PENNIX_E2E_BACKEND_URL!;
  const key = "sb_publishable_pennix_local_5f2c1e0b";
  const res = await request.get(`${url}/rest/v1/support_messages?select=*`, { headers: { apikey: key } });
  expect(res.status()).toBe(404);
  const other = await request.get(`${url}/rest/v1/support_messages?select=*`, { headers: { apikey: key, "Accept-Profile": "pennix_private" } });
  expect(other.status()).toBe(406);
});
