// The page frame and the workspace shell: languages and right-to-left layout, theme, sidebar,
// active entries, user menu and version row.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { appUrl, expect, preparePage, signInAs, signedInStorage, test, uniqueEmail } from "./fixtures";

type Catalogue = { [k: string]: string | Catalogue };
function message(locale: string, key: string): string {
  const file = resolve(import.meta.dirname, "..", "ui", "src", "i18n", "messages", `${locale}.json`);
  let node: string | Catalogue = JSON.parse(readFileSync(file, "utf8")) as Catalogue;
  for (const part of key.split(".")) node = (node as Catalogue)[part];
  if (typeof node !== "string") throw new Error(`no message ${key} in ${locale}`);
  return node;
}

test("choosing Arabic shows the page right to left, and sign-in keeps Arabic into the workspace", async ({ page }) => {
  await page.goto(appUrl("/en/"));
  await page.getByTestId("language-menu").click();
  const items = page.getByRole("menuitem");
  await expect(items).toHaveText([/English/, /Français/, /العربية/, /Español/]);
  await page.getByRole("menuitem", { name: /العربية/ }).click();
  await page.waitForURL(appUrl("/ar/"));
  await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
  await expect(page.locator("html")).toHaveAttribute("lang", "ar");

  await page.getByRole("banner").getByRole("link", { name: message("ar", "nav.signIn") }).click();
  await page.waitForURL(appUrl("/ar/sign-in"));
  await signInAs(page, uniqueEmail("arabic"), "ar");
  await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
  // Mirrored: the sidebar sits on the right.
  const sidebar = await page.getByTestId("sidebar").boundingBox();
  expect(sidebar!.x).toBeGreaterThan(600);
  // The Home entry reads "Home" in every language.
  await expect(page.getByRole("link", { name: "Home", exact: true })).toHaveAttribute("aria-current", "page");
  await expect(page.getByRole("link", { name: message("ar", "account.nav.debts") })).toHaveAttribute("href", "/ar/account/debts");
  await page.screenshot({ path: test.info().outputPath("arabic-workspace.png") });
});

test("the language menu keeps the page and changes only its locale", async ({ page }) => {
  await page.goto(appUrl("/en/support/"));
  await page.getByTestId("language-menu").click();
  await expect(page.locator('[role="menuitem"][data-current="true"]')).toHaveText(/English/);
  await page.getByRole("menuitem", { name: /Español/ }).click();
  await page.waitForURL(appUrl("/es/support/"));
  await expect(page.locator("html")).toHaveAttribute("lang", "es");
  await expect(page.getByRole("heading", { level: 1 })).toHaveText(message("es", "support.title"));
});

test("each page document carries its language and direction before any script runs", async ({ page }) => {
  await page.route("**/assets/*.js", (route) => route.abort());
  for (const [path, lang, dir] of [
    ["/ar/account/debts/", "ar", "rtl"],
    ["/fr/sign-in/", "fr", "ltr"],
    ["/es/", "es", "ltr"],
  ]) {
    await page.goto(appUrl(path));
    await expect(page.locator("html")).toHaveAttribute("lang", lang);
    await expect(page.locator("html")).toHaveAttribute("dir", dir);
  }
});

test("the stored theme is applied before the interface starts", async ({ page }) => {
  await page.goto(appUrl("/en/sign-in/"));
  await page.evaluate(() => localStorage.setItem("theme", "dark"));
  await page.route("**/assets/*.js", (route) => route.abort());
  await page.goto(appUrl("/en/sign-in/"));
  await expect(page.locator("html")).toHaveClass("dark");
  await page.emulateMedia({ colorScheme: "dark" });
  await page.evaluate(() => localStorage.setItem("theme", "light"));
  await page.reload();
  await expect(page.locator("html")).toHaveClass("light");
});

test.describe("signed in", () => {
  const email = uniqueEmail("shell");
  let storage: Awaited<ReturnType<typeof signedInStorage>>;
  test.beforeAll(async ({ browser }) => {
    storage = await signedInStorage(browser, email);
  });
  test.beforeEach(async ({ context }) => {
    await context.addCookies(storage.cookies);
    await context.addInitScript((origins) => {
      for (const o of origins) if (o.origin === location.origin) for (const { name, value } of o.localStorage) if (localStorage.getItem(name) === null) localStorage.setItem(name, value);
    }, storage.origins);
  });

  test("theme choice persists across a reload; System follows the operating system live", async ({ page }) => {
    await page.emulateMedia({ colorScheme: "light" });
    await page.goto(appUrl("/en/account/"));
    const html = page.locator("html");
    await page.getByRole("button", { name: "Dark", exact: true }).click();
    await expect(html).toHaveClass("dark");
    await expect(page.getByRole("button", { name: "Dark", exact: true })).toHaveAttribute("aria-pressed", "true");
    await page.reload();
    await expect(html).toHaveClass("dark");
    expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("dark");

    await page.getByRole("button", { name: "System", exact: true }).click();
    await expect(html).toHaveClass("light");
    await page.emulateMedia({ colorScheme: "dark" });
    await expect(html).toHaveClass("dark");
    await page.emulateMedia({ colorScheme: "light" });
    await expect(html).toHaveClass("light");
    expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("system");
  });

  for (const [path, active] of [
    ["/fr/account/settings/", "settings"],
    ["/fr/account/", "expenses"],
    ["/fr/account/debts/", "debts"],
  ] as const) {
    test(`on ${path} only the ${active} entry is active`, async ({ page }) => {
      await page.goto(appUrl(path));
      const current = page.locator('[data-testid="sidebar"] a[aria-current="page"]');
      await expect(current).toHaveCount(1);
      await expect(current).toHaveText(message("fr", `account.nav.${active}`));
    });
  }

  test("every account route shows its title inside the shell", async ({ page }) => {
    await page.goto(appUrl("/en/account/"));
    for (const key of ["dashboard", "debts", "recurring", "integrations", "settings"]) {
      await page.getByRole("link", { name: message("en", `account.nav.${key}`), exact: true }).click();
      await expect(page.getByTestId("page-header")).toBeVisible();
      await expect(page.locator("h1").first()).toBeVisible();
    }
    await expect(page).toHaveURL(appUrl("/en/account/settings"));
  });

  test("Ctrl+B collapses the sidebar to icons with tooltips, and the rail brings it back", async ({ page }) => {
    await page.goto(appUrl("/en/account/"));
    const sidebar = page.getByTestId("sidebar");
    await expect(sidebar).toHaveAttribute("data-state", "expanded");
    await expect(page.getByTestId("theme-switch")).toBeVisible();
    await page.keyboard.press("Control+b");
    await expect(sidebar).toHaveAttribute("data-state", "collapsed");
    await expect(page.getByTestId("theme-switch")).toHaveCount(0);
    await expect(sidebar.getByRole("img", { name: "Pennix" })).toHaveCount(0);
    await page.waitForTimeout(300); // the width animation
    expect((await sidebar.boundingBox())!.width).toBeLessThan(60);
    await sidebar.getByRole("link", { name: "Debts" }).hover();
    await expect(page.getByRole("tooltip")).toHaveText("Debts");
    await page.getByRole("button", { name: "Toggle Sidebar" }).last().click();
    await expect(sidebar).toHaveAttribute("data-state", "expanded");
    await page.keyboard.press("Meta+b");
    await expect(sidebar).toHaveAttribute("data-state", "collapsed");
  });

  test("narrow windows show the sidebar as a sheet that closes on navigation", async ({ page }) => {
    await page.setViewportSize({ width: 700, height: 800 });
    await page.goto(appUrl("/en/account/"));
    await expect(page.getByTestId("sidebar")).toHaveCount(0);
    await page.getByTestId("page-header").getByRole("button", { name: "Toggle Sidebar" }).click();
    const sheet = page.getByRole("dialog", { name: "Sidebar" });
    await expect(sheet).toBeVisible();
    await expect(sheet).toHaveAccessibleDescription("Displays the mobile sidebar.");
    await sheet.getByRole("link", { name: "Recurring" }).click();
    await page.waitForURL(appUrl("/en/account/recurring"));
    await expect(sheet).toHaveCount(0);
    await page.keyboard.press("Control+b");
    await expect(page.getByRole("dialog", { name: "Sidebar" })).toBeVisible();
  });

  test("the cache lives while the workspace does: kept between screens, discarded on leaving", async ({ page }) => {
    // Home reads the current month's part of the list (a date bound) and then the whole list.
    const reads = { whole: 0, part: 0 };
    page.on("request", (r) => {
      const url = new URL(r.url());
      if (r.method() !== "GET" || url.pathname !== "/rest/v1/expenses") return;
      if (url.searchParams.has("date")) reads.part++;
      else reads.whole++;
    });
    await page.goto(appUrl("/en/account/"));
    await expect.poll(() => reads).toEqual({ whole: 1, part: 1 });
    // Moving between screens keeps fresh entries: Home does not read again.
    await page.getByRole("link", { name: "Debts", exact: true }).click();
    await page.getByRole("link", { name: "Home", exact: true }).click();
    await expect(page.getByTestId("page-header")).toBeVisible();
    await page.waitForTimeout(500);
    expect(reads).toEqual({ whole: 1, part: 1 });
    // Leaving the workspace (to the landing page, without reloading) drops the cache.
    await page.getByTestId("sidebar").getByRole("link", { name: "Pennix" }).click();
    await page.waitForURL(appUrl("/en/"));
    await page.getByRole("banner").getByRole("link", { name: message("en", "nav.signIn") }).click();
    await page.waitForURL(/\/en\/account\/?$/);
    await expect.poll(() => reads).toEqual({ whole: 2, part: 2 });
  });

  test("the user menu names the user and shows the version row with its update check", async ({ page }) => {
    await page.goto(appUrl("/en/account/"));
    const local = email.split("@")[0];
    await expect(page.getByTestId("user-menu")).toContainText(local);
    await expect(page.getByTestId("avatar-letter").first()).toHaveText(email[0].toUpperCase());
    await page.evaluate(() => {
      (window as unknown as { checks: number }).checks = 0;
      window.addEventListener("pennix:check-updates", () => (window as unknown as { checks: number }).checks++);
    });
    await page.getByTestId("user-menu").click();
    const row = page.getByTestId("version-row");
    await expect(row).toContainText("v0.1.2");
    await row.getByRole("button", { name: message("en", "desktop.updater.checkForUpdates") }).click();
    expect(await page.evaluate(() => (window as unknown as { checks: number }).checks)).toBe(1);
  });
});

test.describe("in a plain browser", () => {
  test.use({ desktopHost: false });
  test("there is no version row", async ({ page }) => {
    await page.goto(appUrl("/en/sign-in/"));
    // Without the host the e-mail link can still be requested, but the hand-off needs the host:
    // sign in through a second page that has it, sharing the storage.
    const helper = await page.context().newPage();
    await preparePage(helper, { startupLinks: null, version: "0.1.2" });
    await signInAs(helper, uniqueEmail("browser"));
    await helper.close();
    await page.goto(appUrl("/en/account/"));
    await page.getByTestId("user-menu").click();
    await expect(page.getByTestId("sign-out")).toBeVisible();
    await expect(page.getByTestId("version-row")).toHaveCount(0);
  });
});
