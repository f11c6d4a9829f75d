// The Settings screen against the real backend with a new account's starter rows: the frame
// and its tabs, the spoken language, the dictionary, the currencies, categories and wallets,
// each write read back from the database, and what a refused save leaves on the screen.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Locator, Page, Request } from "@playwright/test";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import { backendDataDir } from "./fixtures/db";
import { restRows, restWrite, signedInUser, type SignedInUser } from "./fixtures/voice/rest";

const LONG_NAME = "Groceries and household supplies for the whole extended family every single month";
const ARABIC_NAME = "مصاريف المدرسة والكتب";

async function openSettings(page: Page, seed?: (u: SignedInUser) => Promise<void>, locale = "en"): Promise<SignedInUser> {
  await signInAs(page, uniqueEmail("settings"), locale);
  const user = await signedInUser(page);
  if (seed) await seed(user);
  await page.goto(appUrl(`/${locale}/account/settings`));
  await expect(page.getByTestId("settings-screen")).toBeVisible();
  return user;
}

const tab = (page: Page, name: string) => page.getByRole("tab", { name, exact: true });

async function settingsRow(u: SignedInUser): Promise<Record<string, unknown>> {
  const [row] = await restRows(u.token, "settings", "select=*");
  return row;
}

/** Every write to `path` that the page sends while `act` runs (method and JSON body). */
async function writesDuring(page: Page, path: string, act: () => Promise<void>): Promise<{ method: string; query: string; body: unknown }[]> {
  const seen: { method: string; query: string; body: unknown }[] = [];
  const listener = (r: Request) => {
    const url = new URL(r.url());
    if (r.method() !== "GET" && r.method() !== "HEAD" && r.method() !== "OPTIONS" && url.pathname.endsWith(`/rest/v1/${path}`))
      seen.push({ method: r.method(), query: url.searchParams.toString(), body: r.postDataJSON() });
  };
  page.on("request", listener);
  try {
    await act();
  } finally {
    page.off("request", listener);
  }
  return seen;
}

/** Makes the backend refuse writes of `table` until the returned function is called. */
async function refuseWrites(page: Page, table: string, method = "PATCH"): Promise<() => Promise<void>> {
  const pattern = `**/rest/v1/${table}*`;
  const handler = (route: import("@playwright/test").Route) =>
    route.request().method() === method
      ? route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ message: "refused by the test" }) })
      : route.continue();
  await page.route(pattern, handler);
  return () => page.unroute(pattern, handler);
}

test.describe("frame", () => {
  test("six tabs in order, keyboard navigation, labels hidden on narrow windows", async ({ page }) => {
    await openSettings(page);
    await expect(page.getByRole("heading", { level: 1, name: "Settings" })).toBeVisible();
    await expect(page.getByRole("tab")).toHaveText(["Language", "Dictionary", "Currencies", "Categories", "Wallets", "Data"]);
    await expect(tab(page, "Language")).toHaveAttribute("aria-selected", "true");
    await expect(page.getByTestId("settings-language")).toBeVisible();

    // Arrow keys move between the tabs and choose them; only the chosen tab's content exists.
    await tab(page, "Language").focus();
    await page.keyboard.press("ArrowRight");
    await expect(tab(page, "Dictionary")).toHaveAttribute("aria-selected", "true");
    await expect(page.getByTestId("settings-dictionary")).toBeVisible();
    await expect(page.getByTestId("settings-language")).toHaveCount(0);
    // The chosen tab's content may take the focus as it loads; the arrows act on a focused tab.
    await tab(page, "Dictionary").focus();
    await page.keyboard.press("ArrowRight");
    await expect(tab(page, "Currencies")).toHaveAttribute("aria-selected", "true");
    await tab(page, "Currencies").focus();
    await page.keyboard.press("ArrowRight");
    await expect(tab(page, "Categories")).toHaveAttribute("aria-selected", "true");
    await page.keyboard.press("ArrowLeft");
    await expect(tab(page, "Currencies")).toHaveAttribute("aria-selected", "true");
    await tab(page, "Wallets").click();
    await expect(page.getByTestId("settings-wallets")).toBeVisible();

    // Below 640 pixels only the icons show; the tabs keep their names.
    const label = tab(page, "Wallets").locator("span");
    await expect(label).toBeVisible();
    await page.setViewportSize({ width: 639, height: 800 });
    await expect(label).toBeHidden();
    await expect(page.getByRole("tab")).toHaveCount(6);
    await tab(page, "Dictionary").click();
    await expect(page.getByTestId("settings-dictionary")).toBeVisible();

    // The Language tab is chosen again each time the screen opens.
    await page.reload();
    await expect(tab(page, "Language")).toHaveAttribute("aria-selected", "true");
  });

  test("a user without a settings row sees the title and the no-settings text, no tabs", async ({ page }) => {
    await openSettings(page, (u) => restWrite(u, "DELETE", `settings?user_id=eq.${u.id}`));
    await expect(page.getByRole("heading", { level: 1, name: "Settings" })).toBeVisible();
    await expect(page.getByTestId("settings-no-row")).toHaveText("No settings found. Please sign in to configure your account.");
    await expect(page.getByRole("tab")).toHaveCount(0);
  });
});

test.describe("language", () => {
  const language = (page: Page) => page.getByRole("combobox", { name: "Language" });
  const variant = (page: Page) => page.getByRole("combobox", { name: "Regional variant" });
  const save = (page: Page) => page.getByTestId("settings-language").getByRole("button", { name: "Save" });
  const provider = (page: Page) => page.getByTestId("language-provider");

  test("groups, variants, provider labels; saving a variant and saving none", async ({ page }) => {
    const u = await openSettings(page);
    const card = page.getByTestId("settings-language");
    await expect(card.getByRole("heading", { name: "Spoken Language" })).toBeVisible();
    await expect(card).toContainText("Choose the language and regional variant for voice transcription.");
    // Nothing saved: no language, the variant picker disabled, no provider, Save disabled.
    await expect(language(page)).toHaveText("Select a language");
    await expect(variant(page)).toBeDisabled();
    await expect(variant(page)).toHaveText("Select a variant");
    await expect(provider(page)).toHaveCount(0);
    await expect(save(page)).toBeDisabled();

    // One entry per language, named from the part before " (", in the variants' order.
    await language(page).click();
    await expect(page.getByRole("option")).toHaveText(["Select a language", "English", "Français", "Español", "العربية"]);
    await page.getByRole("option", { name: "العربية" }).click();
    await expect(variant(page)).toHaveText("العربية الفصحى");
    await expect(provider(page)).toHaveText("Provider:Whisper (Groq)");
    await variant(page).click();
    await expect(page.getByRole("option")).toHaveText(["العربية الفصحى", "الدارجة المغربية", "العربية المصرية"]);
    await page.getByRole("option", { name: "الدارجة المغربية" }).click();
    await expect(provider(page)).toHaveText("Provider:Scribe (ElevenLabs)");
    await expect(save(page)).toBeEnabled();

    const writes = await writesDuring(page, "settings", async () => {
      await save(page).click();
      await expect(save(page)).toBeDisabled();
    });
    expect(writes).toEqual([{ method: "PATCH", query: `user_id=eq.${u.id}`, body: { spoken_language_variant_id: "ar-MA" } }]);
    expect((await settingsRow(u)).spoken_language_variant_id).toBe("ar-MA");
    // Choosing the saved variant's language again picks its first variant and offers to save.
    await language(page).click();
    await page.getByRole("option", { name: "English" }).click();
    await expect(variant(page)).toHaveText("English (United States)");
    await expect(save(page)).toBeEnabled();

    // Reopened, the tab starts from the stored row.
    await page.reload();
    await expect(language(page)).toHaveText("العربية");
    await expect(variant(page)).toHaveText("الدارجة المغربية");
    await expect(save(page)).toBeDisabled();
    // "Select a language" and Save writes null.
    await language(page).click();
    await page.getByRole("option", { name: "Select a language" }).click();
    await expect(variant(page)).toBeDisabled();
    await expect(provider(page)).toHaveCount(0);
    await save(page).click();
    await expect(save(page)).toBeDisabled();
    await expect.poll(async () => (await settingsRow(u)).spoken_language_variant_id).toBeNull();
  });

  test("a refused save shows the failure and the stored choice again", async ({ page }) => {
    const u = await openSettings(page, (u) => restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { spoken_language_variant_id: "fr-FR" }));
    await expect(language(page)).toHaveText("Français");
    await expect(variant(page)).toHaveText("Français (France)");
    await variant(page).click();
    await page.getByRole("option", { name: "Français (Maroc)" }).click();
    const allow = await refuseWrites(page, "settings");
    await save(page).click();
    await expect(page.getByTestId("settings-save-failed")).toHaveText("Saving failed. The saved values are shown again.");
    await expect(variant(page)).toHaveText("Français (France)");
    await expect(provider(page)).toHaveText("Provider:Whisper (Groq)");
    await expect(save(page)).toBeDisabled();
    expect((await settingsRow(u)).spoken_language_variant_id).toBe("fr-FR");
    // The next save clears the failure.
    await allow();
    await variant(page).click();
    await page.getByRole("option", { name: "Français (Maroc)" }).click();
    await save(page).click();
    await expect(save(page)).toBeDisabled();
    await expect(page.getByTestId("settings-save-failed")).toHaveCount(0);
    expect((await settingsRow(u)).spoken_language_variant_id).toBe("fr-MA");
  });
});

test.describe("dictionary", () => {
  const input = (page: Page) => page.getByPlaceholder("Add a word...");
  const words = (page: Page) => page.getByTestId("dictionary-word-text");
  const chip = (page: Page, word: string) => page.getByTestId("dictionary-word").filter({ has: page.getByText(word, { exact: true }) });

  test("adds trimmed words, ignores repeats, removes, and saves the whole list each time", async ({ page }) => {
    const u = await openSettings(page);
    await tab(page, "Dictionary").click();
    const card = page.getByTestId("settings-dictionary");
    await expect(card).toContainText("Add custom words to improve transcription accuracy.");
    await expect(page.getByTestId("dictionary-empty")).toHaveText("No custom words added yet.");
    const add = card.getByRole("button", { name: "Add word" });
    await expect(add).toBeDisabled();
    await input(page).fill("   ");
    await expect(add).toBeDisabled();

    // Enter adds; the word is stored without its blanks and the field empties.
    await input(page).fill("  Marjane  ");
    let writes = await writesDuring(page, "settings", async () => {
      await input(page).press("Enter");
      await expect(words(page)).toHaveText(["Marjane"]);
    });
    expect(writes).toEqual([{ method: "PATCH", query: `user_id=eq.${u.id}`, body: { dictionary_words: ["Marjane"] } }]);
    await expect(input(page)).toHaveValue("");
    await expect.poll(async () => (await settingsRow(u)).dictionary_words).toEqual(["Marjane"]);

    // The same word again does nothing and stays in the field; other capitals are a new word.
    await input(page).fill("Marjane");
    writes = await writesDuring(page, "settings", async () => {
      await add.click();
      await input(page).press("Enter");
    });
    expect(writes).toEqual([]);
    await expect(input(page)).toHaveValue("Marjane");
    await input(page).fill("marjane");
    await add.click();
    await input(page).fill(" مرجان ");
    await input(page).press("Enter");
    await input(page).fill(LONG_NAME);
    await add.click();
    await expect(words(page)).toHaveText(["Marjane", "marjane", "مرجان", LONG_NAME]);
    await expect.poll(async () => (await settingsRow(u)).dictionary_words).toEqual(["Marjane", "marjane", "مرجان", LONG_NAME]);

    // Removing saves the list without it.
    writes = await writesDuring(page, "settings", async () => {
      await chip(page, "marjane").getByRole("button", { name: "Remove word" }).click();
      await expect(words(page)).toHaveText(["Marjane", "مرجان", LONG_NAME]);
    });
    expect(writes.map((w) => w.body)).toEqual([{ dictionary_words: ["Marjane", "مرجان", LONG_NAME] }]);
    await expect.poll(async () => (await settingsRow(u)).dictionary_words).toEqual(["Marjane", "مرجان", LONG_NAME]);

    // Leaving the tab drops the typed text; coming back shows the stored list.
    await input(page).fill("half typed");
    await tab(page, "Currencies").click();
    await tab(page, "Dictionary").click();
    await expect(input(page)).toHaveValue("");
    await expect(words(page)).toHaveText(["Marjane", "مرجان", LONG_NAME]);
  });

  test("a refused save shows the failure and the stored list again", async ({ page }) => {
    const u = await openSettings(page, (u) => restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { dictionary_words: ["Hanout"] }));
    await tab(page, "Dictionary").click();
    await expect(words(page)).toHaveText(["Hanout"]);
    const allow = await refuseWrites(page, "settings");
    await input(page).fill("Souk");
    await input(page).press("Enter");
    await expect(page.getByTestId("settings-save-failed")).toHaveText("Saving failed. The saved values are shown again.");
    await expect(words(page)).toHaveText(["Hanout"]);
    await chip(page, "Hanout").getByRole("button", { name: "Remove word" }).click();
    await expect(page.getByTestId("settings-save-failed")).toBeVisible();
    await expect(words(page)).toHaveText(["Hanout"]);
    expect((await settingsRow(u)).dictionary_words).toEqual(["Hanout"]);
    await allow();
    await input(page).fill("Souk");
    await input(page).press("Enter");
    await expect(words(page)).toHaveText(["Hanout", "Souk"]);
    await expect(page.getByTestId("settings-save-failed")).toHaveCount(0);
    await expect.poll(async () => (await settingsRow(u)).dictionary_words).toEqual(["Hanout", "Souk"]);
  });
});

test.describe("currencies", () => {
  const selected = (page: Page) => page.getByTestId("currency-selected");
  const line = (page: Page, code: string) => page.locator(`[data-testid="currency-selected"][data-code="${code}"]`);
  const search = (page: Page) => page.getByPlaceholder("Search currencies...");
  const offered = (scope: Locator) => scope.getByTestId("currency-option");
  const codesOf = async (scope: Locator) => offered(scope).evaluateAll((els) => els.map((e) => e.getAttribute("data-code")));

  test("the selected list with its main currency, moves, removal, search and the two groups", async ({ page }) => {
    const u = await openSettings(page);
    const catalogue = await restRows<{ code: string; is_popular: boolean }>(u.token, "currencies", "select=code,is_popular&order=code.asc");
    await tab(page, "Currencies").click();
    const card = page.getByTestId("settings-currencies");
    await expect(card).toContainText("Select which currencies are available when adding expenses.");
    await expect(page.getByTestId("currencies-selected-heading")).toHaveText("Selected (3)");
    await expect(selected(page).locator("span.font-bold")).toHaveText(["USD", "EUR", "MAD"]);
    await expect(line(page, "USD")).toContainText("$ — US Dollar");
    await expect(line(page, "EUR")).toContainText("€ — Euro");
    await expect(page.getByTestId("currency-main")).toHaveCount(1);
    await expect(line(page, "USD").getByTestId("currency-main")).toHaveText("Main");
    await expect(line(page, "USD").getByRole("button", { name: "Move up" })).toBeDisabled();
    await expect(line(page, "MAD").getByRole("button", { name: "Move down" })).toBeDisabled();

    // Both groups hold the whole catalogue but the selected codes, in code order.
    const popular = page.getByTestId("currencies-popular");
    const all = page.getByTestId("currencies-all");
    await expect(popular.getByRole("heading")).toHaveText("Popular");
    await expect(all.getByRole("heading")).toHaveText("All currencies");
    const chosen = ["USD", "EUR", "MAD"];
    expect(await codesOf(popular)).toEqual(catalogue.filter((c) => c.is_popular && !chosen.includes(c.code)).map((c) => c.code));
    expect(await codesOf(all)).toEqual(catalogue.filter((c) => !c.is_popular && !chosen.includes(c.code)).map((c) => c.code));

    // Moving the second up makes it the main currency.
    let writes = await writesDuring(page, "settings", async () => {
      await line(page, "EUR").getByRole("button", { name: "Move up" }).click();
      await expect(selected(page).locator("span.font-bold")).toHaveText(["EUR", "USD", "MAD"]);
    });
    expect(writes).toEqual([{ method: "PATCH", query: `user_id=eq.${u.id}`, body: { enabled_currencies: ["EUR", "USD", "MAD"] } }]);
    await expect(line(page, "EUR").getByTestId("currency-main")).toBeVisible();
    await expect.poll(async () => (await settingsRow(u)).enabled_currencies).toEqual(["EUR", "USD", "MAD"]);
    await line(page, "EUR").getByRole("button", { name: "Move down" }).click();
    await expect.poll(async () => (await settingsRow(u)).enabled_currencies).toEqual(["USD", "EUR", "MAD"]);

    // Search: code in any capitals, symbol as stored, blanks.
    const table: [string, string[]][] = [
      ["gBp", ["GBP"]],
      ["₹", ["INR"]],
      ["₪", ["ILS"]],
      // lower-cased as typed: a stored symbol with a capital is never found by that symbol
      ["E£", []],
      ["Kč", []],
      ["swiss", ["CHF"]],
      ["pound ", []],
      ["   ", await codesOf(card)],
    ];
    for (const [text, expected] of table) {
      await search(page).fill(text);
      expect(await codesOf(card), text).toEqual(expected);
    }
    await search(page).fill("zzzz");
    await expect(popular).toHaveCount(0);
    await expect(all).toHaveCount(0);
    // The search never filters the selected list.
    await expect(selected(page)).toHaveCount(3);

    // Adding a popular currency moves it from the group to the end of the list.
    await search(page).fill("pound");
    writes = await writesDuring(page, "settings", async () => {
      await offered(popular).filter({ hasText: "GBP" }).click();
      await expect(selected(page).locator("span.font-bold")).toHaveText(["USD", "EUR", "MAD", "GBP"]);
    });
    expect(writes.map((w) => w.body)).toEqual([{ enabled_currencies: ["USD", "EUR", "MAD", "GBP"] }]);
    await expect(offered(card).filter({ hasText: "GBP" })).toHaveCount(0);
    await expect(page.getByTestId("currencies-selected-heading")).toHaveText("Selected (4)");

    // Removing the main makes the next one main; removing all stores an empty list.
    await line(page, "USD").getByRole("button", { name: "Remove" }).click();
    await expect(line(page, "EUR").getByTestId("currency-main")).toBeVisible();
    for (const code of ["EUR", "MAD", "GBP"]) await line(page, code).getByRole("button", { name: "Remove" }).click();
    await expect(page.getByTestId("currencies-selected")).toHaveCount(0);
    await expect.poll(async () => (await settingsRow(u)).enabled_currencies).toEqual([]);
  });

  test("a code missing from the catalogue keeps its place and count; a refused save shows the stored list", async ({ page }) => {
    const u = await openSettings(page, (u) => restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { enabled_currencies: ["XTS", "MAD", "JPY"] }));
    await tab(page, "Currencies").click();
    await expect(page.getByTestId("currencies-selected-heading")).toHaveText("Selected (3)");
    await expect(selected(page).locator("span.font-bold")).toHaveText(["MAD", "JPY"]);
    await expect(page.getByTestId("currency-main")).toHaveCount(0);
    // MAD is at position 1: it can move up, past the unknown code, and becomes main.
    await line(page, "MAD").getByRole("button", { name: "Move up" }).click();
    await expect(line(page, "MAD").getByTestId("currency-main")).toBeVisible();
    await expect.poll(async () => (await settingsRow(u)).enabled_currencies).toEqual(["MAD", "XTS", "JPY"]);

    const allow = await refuseWrites(page, "settings");
    await line(page, "JPY").getByRole("button", { name: "Remove" }).click();
    await expect(page.getByTestId("settings-save-failed")).toHaveText("Saving failed. The saved values are shown again.");
    await expect(selected(page).locator("span.font-bold")).toHaveText(["MAD", "JPY"]);
    await search(page).fill("euro");
    await offered(page.getByTestId("currencies-popular")).filter({ hasText: "EUR" }).click();
    await expect(page.getByTestId("currencies-selected-heading")).toHaveText("Selected (3)");
    await expect(offered(page.getByTestId("currencies-popular")).filter({ hasText: "EUR" })).toBeVisible();
    expect((await settingsRow(u)).enabled_currencies).toEqual(["MAD", "XTS", "JPY"]);
    await allow();
    await offered(page.getByTestId("currencies-popular")).filter({ hasText: "EUR" }).click();
    await expect(page.getByTestId("settings-save-failed")).toHaveCount(0);
    await expect.poll(async () => (await settingsRow(u)).enabled_currencies).toEqual(["MAD", "XTS", "JPY", "EUR"]);
  });
});

test.describe("the day of the exchange rates", () => {
  /** Sets one currency's rate day in the backend's database (rates are the backend's to write). */
  const setRateDay = (code: string, day: string) =>
    execFileSync("psql", ["-h", join(backendDataDir(), "pg"), "-p", "5432", "-U", "postgres", "-d", "postgres", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-v", `code=${code}`, "-v", `day=${day}`], {
      input: "update public.exchange_rates set as_of = :'day'::date where currency_code = :'code';\n",
    });
  /** A calendar day as the page's own locale data writes it with a month name. */
  const shown = (page: Page, day: string, locale: string) =>
    page.evaluate(
      ([d, l]) => {
        const [y, m, dd] = d.split("-").map(Number);
        return new Intl.DateTimeFormat(l, { year: "numeric", month: "short", day: "numeric" }).format(new Date(y, m - 1, dd, 12));
      },
      [day, locale] as const,
    );

  for (const [locale, tabName, prefix] of [
    ["en", "Currencies", "Rates from "],
    ["fr", "Devises", "Taux du "],
    ["ar", "العملات", "أسعار الصرف بتاريخ "],
  ] as const) {
    test(`${locale}: the oldest day among the selected currencies' rates, read through the REST interface`, async ({ page }) => {
      const u = await openSettings(page, undefined, locale);
      // What the signed-in user can read of the rates: the day of each.
      const rates = await restRows<{ currency_code: string; as_of: string }>(u.token, "exchange_rates", "select=currency_code,as_of&currency_code=in.(USD,EUR,MAD)");
      expect(rates).toHaveLength(3);
      const oldest = rates.map((r) => r.as_of).sort()[0];
      await tab(page, tabName).click();
      const line = page.getByTestId("currencies-rates-date");
      await expect(line).toHaveText(prefix + (await shown(page, oldest, locale)));
      await expect(line).toHaveAttribute("data-day", oldest);
    });
  }

  test("a currency whose rate is older moves the day back while it is selected", async ({ page }) => {
    const u = await openSettings(page);
    const [{ as_of: kept }] = await restRows<{ as_of: string }>(u.token, "exchange_rates", "select=as_of&currency_code=eq.MRU");
    setRateDay("MRU", "2026-11-20");
    try {
      await tab(page, "Currencies").click();
      const line = page.getByTestId("currencies-rates-date");
      await expect(line).not.toHaveAttribute("data-day", "2026-11-20");
      await page.getByPlaceholder("Search currencies...").fill("MRU");
      await page.getByTestId("currency-option").filter({ hasText: "MRU" }).click();
      await expect(line).toHaveText("Rates from Nov 20, 2026");
      await page.locator('[data-testid="currency-selected"][data-code="MRU"]').getByRole("button", { name: "Remove" }).click();
      await expect(line).not.toHaveAttribute("data-day", "2026-11-20");
    } finally {
      setRateDay("MRU", kept);
    }
  });
});

interface StoredRow {
  id: string;
  name: string;
  icon: string;
  color_hex: string;
  description: string | null;
  is_enabled: boolean;
  sort_order: number;
  is_protected: boolean;
  monthly_goal?: number | null;
}

async function storedRows(u: SignedInUser, table: "categories" | "wallets"): Promise<StoredRow[]> {
  return restRows<StoredRow>(u.token, table, "select=*&order=sort_order.asc,id.asc");
}

const rowLines = (page: Page) => page.getByTestId("settings-row");
const rowLine = (page: Page, name: string) => rowLines(page).filter({ has: page.getByTestId("row-name").getByText(name, { exact: true }) });
const dialog = (page: Page) => page.getByTestId("row-dialog");

test.describe("categories", () => {
  test("starter rows, a protected row, adding with icon and colour, editing, disabling, deleting", async ({ page }) => {
    const u = await openSettings(page);
    await tab(page, "Categories").click();
    const card = page.getByTestId("settings-categories");
    await expect(card.getByRole("heading", { name: "Categories" })).toBeVisible();
    await expect(card).toContainText("Manage your expense categories.");
    const starter = await storedRows(u, "categories");
    await expect(rowLines(page).getByTestId("row-name")).toHaveText(starter.map((c) => c.name));
    // The protected row: a lock, no move or delete buttons, but an edit button.
    const other = rowLine(page, "Other");
    await expect(other.getByTestId("row-lock")).toBeVisible();
    await expect(other.getByRole("button", { name: /Move|Delete/ })).toHaveCount(0);
    await expect(other.getByRole("button", { name: "Edit" })).toBeVisible();
    await expect(rowLine(page, "Food & Dining").getByRole("button", { name: "Move up" })).toBeDisabled();
    await expect(rowLine(page, "Food & Dining").getByRole("button", { name: "Delete" })).toBeVisible();
    // Tile: the stored colour with alpha 20 behind the glyph drawn in that colour.
    const tile = rowLine(page, "Groceries").getByTestId("row-tile");
    await expect(tile).toHaveCSS("background-color", "rgba(34, 197, 94, 0.125)");
    await expect(tile.locator("svg")).toHaveCSS("color", "rgb(34, 197, 94)");

    // Add: defaults, the 25 icons, the 16 colours, the name stored as typed.
    await card.getByRole("button", { name: "Add category" }).click();
    const d = dialog(page);
    await expect(d.getByRole("heading", { name: "New category" })).toBeVisible();
    await expect(d.getByLabel("Name")).toHaveValue("");
    await expect(d.getByPlaceholder("Category name")).toBeVisible();
    await expect(d.getByTestId("icon-picker")).toHaveAttribute("data-icon", "tag.fill");
    // The palette's colour furthest from the starter colours (its first blue is nearly Transport's).
    await expect(d.getByRole("radio", { checked: true })).toHaveAttribute("data-color", "#A2845E");
    await expect(d.getByRole("radio")).toHaveCount(16);
    await expect(d.getByLabel("Enabled")).toBeChecked();
    await expect(d.getByRole("button", { name: "Cancel" })).toHaveCount(0);
    const save = d.getByRole("button", { name: "Save" });
    await expect(save).toBeDisabled();
    await d.getByLabel("Name").fill("    ");
    await expect(save).toBeDisabled();
    const name = ` ${ARABIC_NAME} `;
    await d.getByLabel("Name").fill(name);
    await d.getByTestId("icon-picker").click();
    const grid = page.getByTestId("icon-grid");
    await expect(grid.getByRole("option")).toHaveCount(25);
    await grid.getByRole("option", { name: "pawprint.fill" }).click();
    // The grid stays open after a choice; Escape closes it, not the dialog.
    await expect(grid.getByRole("option", { name: "pawprint.fill" })).toHaveAttribute("aria-selected", "true");
    await grid.getByRole("option", { name: "book.fill" }).click();
    await page.keyboard.press("Escape");
    await expect(grid).toBeHidden();
    await expect(d).toBeVisible();
    await expect(d.getByTestId("icon-picker")).toHaveAttribute("data-icon", "book.fill");
    await d.getByRole("radio", { name: "#AF52DE" }).click();
    await expect(d.getByRole("radio", { checked: true })).toHaveAttribute("data-color", "#AF52DE");
    await d.getByLabel("Description").fill("Books, fees and uniforms");
    // Enter in a field does not save.
    await d.getByLabel("Name").press("Enter");
    await expect(d).toBeVisible();
    const writes = await writesDuring(page, "categories", async () => {
      await save.click();
      await expect(d).toBeHidden();
    });
    expect(writes).toHaveLength(1);
    const inserted = writes[0].body as Record<string, unknown>;
    expect(writes[0].method).toBe("POST");
    expect(inserted).toEqual({
      id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
      user_id: u.id,
      name,
      icon: "book.fill",
      color_hex: "#AF52DE",
      description: "Books, fees and uniforms",
      is_enabled: true,
      sort_order: 8,
    });
    await expect(rowLines(page).last().getByTestId("row-name")).toHaveText(name);
    const [stored] = await restRows<StoredRow>(u.token, "categories", `id=eq.${inserted.id}&select=*`);
    expect(stored).toMatchObject({ name, icon: "book.fill", color_hex: "#AF52DE", description: "Books, fees and uniforms", is_enabled: true, sort_order: 8, is_protected: false });

    // Edit: prefilled; an empty description is stored as null; disabling draws the line at half opacity.
    await rowLines(page).last().getByRole("button", { name: "Edit" }).click();
    await expect(d.getByRole("heading", { name: "Edit category" })).toBeVisible();
    await expect(d.getByLabel("Name")).toHaveValue(name);
    await expect(d.getByTestId("icon-picker")).toHaveAttribute("data-icon", "book.fill");
    await expect(d.getByRole("radio", { checked: true })).toHaveAttribute("data-color", "#AF52DE");
    await d.getByLabel("Name").fill(LONG_NAME);
    await d.getByLabel("Description").fill("");
    await d.getByLabel("Enabled").uncheck();
    const edit = await writesDuring(page, "categories", async () => {
      await d.getByRole("button", { name: "Save" }).click();
      await expect(d).toBeHidden();
    });
    expect(edit).toEqual([
      {
        method: "PATCH",
        query: `id=eq.${inserted.id}&user_id=eq.${u.id}`,
        body: { name: LONG_NAME, icon: "book.fill", color_hex: "#AF52DE", description: null, is_enabled: false },
      },
    ]);
    const long = rowLine(page, LONG_NAME);
    await expect(long).toHaveCSS("opacity", "0.5");
    expect((await restRows<StoredRow>(u.token, "categories", `id=eq.${inserted.id}&select=*`))[0]).toMatchObject({ name: LONG_NAME, description: null, is_enabled: false, sort_order: 8 });

    // The protected row can be renamed, recoloured and disabled; it stays protected.
    await other.getByRole("button", { name: "Edit" }).click();
    await d.getByLabel("Name").fill("Misc");
    await d.getByRole("radio", { name: "#8A847B" }).click();
    await d.getByLabel("Enabled").uncheck();
    await d.getByRole("button", { name: "Save" }).click();
    await expect(d).toBeHidden();
    await expect(rowLine(page, "Misc").getByTestId("row-lock")).toBeVisible();
    expect((await restRows<StoredRow>(u.token, "categories", "id=eq.other&select=*"))[0]).toMatchObject({ name: "Misc", color_hex: "#8A847B", is_enabled: false, is_protected: true });

    // Delete, once confirmed, removes the row from the table.
    await rowLine(page, "Health").getByRole("button", { name: "Delete" }).click();
    await page.getByTestId("row-delete-dialog").getByRole("button", { name: "Delete", exact: true }).click();
    await expect(rowLine(page, "Health")).toHaveCount(0);
    expect(await restRows(u.token, "categories", "id=eq.health&select=id")).toEqual([]);

    // A disabled category stays listed here but is not offered in the Home form.
    await page.goto(appUrl("/en/account"));
    await page.getByRole("button", { name: "Add manually" }).click();
    await page.getByTestId("expense-add-dialog").getByRole("combobox", { name: "Category" }).click();
    const options = page.getByRole("option");
    await expect(options.first()).toBeVisible();
    await expect(options.filter({ hasText: LONG_NAME })).toHaveCount(0);
    await expect(options.filter({ hasText: "Misc" })).toHaveCount(0);
  });

  test("a move swaps both rows' sort_order, writing places only; a failed move changes nothing", async ({ page }) => {
    const u = await openSettings(page, (u) =>
      restWrite(u, "POST", "categories", [
        { id: "tied-a", user_id: u.id, name: "Tied A", icon: "not.a.glyph", color_hex: "#34C759", sort_order: 20 },
        { id: "tied-b", user_id: u.id, name: "Tied B", icon: "gift.fill", color_hex: "#34C759", sort_order: 20 },
      ]),
    );
    await tab(page, "Categories").click();
    const names = () => rowLines(page).getByTestId("row-name");
    const before = (await storedRows(u, "categories")).map((c) => c.name);
    await expect(names()).toHaveText(before);

    // Transport (2) down past Shopping (3): two updates of sort_order alone, each by id, user
    // and the place this window saw.
    let writes = await writesDuring(page, "categories", async () => {
      await rowLine(page, "Transport").getByRole("button", { name: "Move down" }).click();
      await expect(names().nth(2)).toHaveText("Shopping");
    });
    expect(writes.map((w) => [w.method, Object.fromEntries(new URLSearchParams(w.query)), w.body])).toEqual([
      ["PATCH", { id: "eq.transport", user_id: `eq.${u.id}`, sort_order: "eq.2", select: "id" }, { sort_order: 3 }],
      ["PATCH", { id: "eq.shopping", user_id: `eq.${u.id}`, sort_order: "eq.3", select: "id" }, { sort_order: 2 }],
    ]);
    let stored = await storedRows(u, "categories");
    expect(stored.filter((c) => ["transport", "shopping"].includes(c.id)).map((c) => [c.id, c.sort_order, c.icon])).toEqual([
      ["shopping", 2, "bag.fill"],
      ["transport", 3, "car.fill"],
    ]);

    // An unprotected row moved past the protected one changes the protected row's place.
    await expect(names().nth(6)).toHaveText("Entertainment");
    await rowLine(page, "Entertainment").getByRole("button", { name: "Move down" }).click();
    await expect(names().nth(6)).toHaveText("Other");
    await expect(rowLine(page, "Other").getByTestId("row-lock")).toBeVisible();
    stored = await storedRows(u, "categories");
    expect(stored.find((c) => c.id === "other")).toMatchObject({ sort_order: 6, is_protected: true });

    // Equal neighbours write the same values back: the order stays.
    await expect(names().nth(8)).toHaveText("Tied A");
    await expect(rowLine(page, "Tied A").getByTestId("row-tile").locator("svg")).toHaveClass(/lucide-tag/);
    writes = await writesDuring(page, "categories", async () => {
      const refetched = page.waitForResponse((r) => r.url().includes("/rest/v1/categories") && r.request().method() === "GET");
      await rowLine(page, "Tied A").getByRole("button", { name: "Move down" }).click();
      await refetched;
    });
    expect(writes.map((w) => (w.body as { sort_order: number }).sort_order)).toEqual([20, 20]);
    await expect(names().nth(8)).toHaveText("Tied A");

    // A failed move shows nothing and leaves the list and the table as they were.
    const shown = await names().allTextContents();
    const allow = await refuseWrites(page, "categories", "PATCH");
    await rowLine(page, "Groceries").getByRole("button", { name: "Move up" }).click();
    await expect(page.getByTestId("settings-save-failed")).toHaveCount(0);
    await expect(names()).toHaveText(shown);
    expect((await storedRows(u, "categories")).map((c) => [c.id, c.sort_order])).toEqual(stored.map((c) => [c.id, c.sort_order]));
    await expect(page.locator("[data-sonner-toast]")).toHaveCount(0);
    await allow();
    // Editing a row with an unknown icon keeps that icon.
    await rowLine(page, "Tied A").getByRole("button", { name: "Edit" }).click();
    await dialog(page).getByLabel("Name").fill("Tied A renamed");
    await dialog(page).getByRole("button", { name: "Save" }).click();
    await expect(dialog(page)).toBeHidden();
    expect((await restRows<StoredRow>(u.token, "categories", "id=eq.tied-a&select=*"))[0]).toMatchObject({ name: "Tied A renamed", icon: "not.a.glyph" });
  });
});

test.describe("wallets", () => {
  test("goals as plain numbers or none, the 8 wallet icons, a protected wallet, moves and deletes", async ({ page }) => {
    const u = await openSettings(page);
    await tab(page, "Wallets").click();
    const card = page.getByTestId("settings-wallets");
    await expect(card).toContainText("Manage your wallets and spending goals.");
    await expect(rowLines(page).getByTestId("row-name")).toHaveText(["Personal", "Business"]);
    await expect(rowLine(page, "Personal").getByTestId("row-lock")).toBeVisible();
    await expect(rowLine(page, "Personal").getByRole("button", { name: "Delete" })).toHaveCount(0);
    await expect(page.getByTestId("row-goal")).toHaveCount(0);

    const d = dialog(page);
    const add = async (name: string, goal: string, icon?: string) => {
      await card.getByRole("button", { name: "Add wallet" }).click();
      await expect(d.getByRole("heading", { name: "New wallet" })).toBeVisible();
      await expect(d.getByTestId("icon-picker")).toHaveAttribute("data-icon", "wallet.bifold.fill");
      await expect(d.getByLabel("Monthly goal")).toHaveValue("");
      await expect(d.getByPlaceholder("0.00")).toBeVisible();
      await d.getByLabel("Name").fill(name);
      await d.getByLabel("Monthly goal").fill(goal);
      if (icon) {
        await d.getByTestId("icon-picker").click();
        await expect(page.getByTestId("icon-grid").getByRole("option")).toHaveCount(8);
        await page.getByTestId("icon-grid").getByRole("option", { name: icon }).click();
        await page.keyboard.press("Escape");
      }
      await d.getByRole("button", { name: "Save" }).click();
      await expect(d).toBeHidden();
    };
    await add("محفظة العائلة", "1500.50", "piggybank.fill");
    await add("Cash", "");
    await add("Zero", "0");
    const cases: [string, number | null, string | null][] = [
      ["محفظة العائلة", 1500.5, "Goal: 1500.5"],
      ["Cash", null, null],
      ["Zero", 0, "Goal: 0"],
    ];
    const stored = await storedRows(u, "wallets");
    for (const [name, goal, shown] of cases) {
      const row = stored.find((w) => w.name === name)!;
      expect(row.monthly_goal, name).toBe(goal);
      if (shown === null) await expect(rowLine(page, name).getByTestId("row-goal")).toHaveCount(0);
      else await expect(rowLine(page, name).getByTestId("row-goal")).toHaveText(shown);
    }
    expect(stored.map((w) => [w.name, w.sort_order])).toEqual([["Personal", 0], ["Business", 1], ["محفظة العائلة", 2], ["Cash", 3], ["Zero", 4]]);
    expect(stored.find((w) => w.name === "محفظة العائلة")!.icon).toBe("piggybank.fill");
    // Each new wallet took a colour unlike the ones before it (Personal's blue, Business's green).
    const colours = stored.map((w) => w.color_hex.toUpperCase());
    expect(colours.slice(0, 3)).toEqual(["#3B82F6", "#10B981", "#FF3B30"]);
    expect(new Set(colours).size).toBe(colours.length);

    // Edit prefills the goal as a decimal; clearing it stores null.
    await rowLine(page, "محفظة العائلة").getByRole("button", { name: "Edit" }).click();
    await expect(d.getByRole("heading", { name: "Edit wallet" })).toBeVisible();
    await expect(d.getByLabel("Monthly goal")).toHaveValue("1500.5");
    await d.getByLabel("Monthly goal").fill("");
    const edit = await writesDuring(page, "wallets", async () => {
      await d.getByRole("button", { name: "Save" }).click();
      await expect(d).toBeHidden();
    });
    expect(edit[0].body).toEqual({ name: "محفظة العائلة", icon: "piggybank.fill", description: null, is_enabled: true, monthly_goal: null });
    await expect(rowLine(page, "محفظة العائلة").getByTestId("row-goal")).toHaveCount(0);

    // A failed save keeps the dialog open with its contents.
    await rowLine(page, "Cash").getByRole("button", { name: "Edit" }).click();
    await d.getByLabel("Monthly goal").fill("-5");
    await d.getByRole("button", { name: "Save" }).click();
    await expect(d.getByRole("button", { name: "Save" })).toBeEnabled();
    await expect(d).toBeVisible();
    await expect(d.getByLabel("Monthly goal")).toHaveValue("-5");
    await page.keyboard.press("Escape");
    expect((await storedRows(u, "wallets")).find((w) => w.name === "Cash")!.monthly_goal).toBeNull();

    // Move Zero up past Cash, then delete Business.
    await rowLine(page, "Zero").getByRole("button", { name: "Move up" }).click();
    await expect(rowLines(page).getByTestId("row-name")).toHaveText(["Personal", "Business", "محفظة العائلة", "Zero", "Cash"]);
    await rowLine(page, "Business").getByRole("button", { name: "Delete" }).click();
    await page.getByTestId("row-delete-dialog").getByRole("button", { name: "Delete", exact: true }).click();
    await expect(rowLines(page).getByTestId("row-name")).toHaveText(["Personal", "محفظة العائلة", "Zero", "Cash"]);
    expect((await storedRows(u, "wallets")).map((w) => [w.name, w.sort_order])).toEqual([["Personal", 0], ["محفظة العائلة", 2], ["Zero", 3], ["Cash", 4]]);
  });
});
