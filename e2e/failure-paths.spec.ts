// What the Debts, Recurring and Settings screens do when the backend fails them, against the
// real backend with one real account (starter categories and wallets, several currencies, long
// and Arabic names). Exactly one request is failed at the network in each case (aborted, or
// answered 500 or 503); every other request reaches the backend. A failed load shows the
// screen's empty state; a failed save keeps its dialog and what was typed; a failed settle,
// pause, move or delete keeps the row on the screen and in the database.
import type { Locator, Page, Route } from "@playwright/test";
import { appUrl, expect, signedInStorage, test, uniqueEmail } from "./fixtures";
import { restRows, restWrite, type SignedInUser } from "./fixtures/voice/rest";

const LONG_NAME = "Savings for the family holiday next summer, the car repairs and the school year";
const ARABIC_DEBT = "دين لصديق من السوق";
const ARABIC_RECURRING = "اشتراك الإنترنت المنزلي";
const ARABIC_CATEGORY = "مصاريف المدرسة والكتب";

const DEBT_ID = "6f9c1a52-0c4e-4d55-9a53-3c1f2b7d8e01";
const SETTLED_DEBT_ID = "6f9c1a52-0c4e-4d55-9a53-3c1f2b7d8e02";
const RECURRING_ID = "0b7d4e2a-5f61-4c8e-8d1a-6a2b9c3e4f01";

// --- failures injected at the network ---------------------------------------------------------

type Fault = "abort" | 500 | 503;

interface Injection {
  /** Path of the request, e.g. /rest/v1/debts. */
  path: string;
  method: "GET" | "POST" | "PATCH" | "DELETE";
  fault: Fault;
  /** Narrows the failed requests further (query or body); the rest go through. */
  when?: (url: URL, body: unknown) => boolean;
}

interface Injected {
  /** How many requests were failed so far. */
  hits(): number;
  /** Lets the requests through again. */
  lift(): Promise<void>;
}

async function inject(page: Page, injection: Injection): Promise<Injected> {
  let hits = 0;
  const matches = (url: URL) => url.pathname.endsWith(injection.path);
  const handler = async (route: Route) => {
    const request = route.request();
    const url = new URL(request.url());
    const body = request.method() === "GET" ? null : request.postDataJSON();
    if (request.method() !== injection.method || (injection.when && !injection.when(url, body))) return route.fallback();
    hits++;
    if (injection.fault === "abort") return route.abort("failed");
    // The page and the backend are on different origins: the refusal carries CORS headers, so
    // the page reads it as the backend's answer and not as a blocked request.
    return route.fulfill({
      status: injection.fault,
      contentType: "application/json",
      headers: { "access-control-allow-origin": request.headers()["origin"] ?? "*" },
      body: JSON.stringify({ code: "PGRST000", message: "refused by the test", details: null, hint: null }),
    });
  };
  await page.route(matches, handler);
  return { hits: () => hits, lift: () => page.unroute(matches, handler) };
}

const onlyBody = (key: string) => (_url: URL, body: unknown) => typeof body === "object" && body !== null && key in body;
/** Matches the first request `when` matches, and none after it. */
function firstOnly(when: (url: URL, body: unknown) => boolean) {
  let seen = false;
  return (url: URL, body: unknown) => {
    if (seen || !when(url, body)) return false;
    seen = true;
    return true;
  };
}
const selecting = (columns: string) => (url: URL) => url.searchParams.get("select") === columns;

/**
 * Deleting may ask first (a confirmation dialog) or wait for an undo window before it writes:
 * confirm what is asked and wait until the delete has reached the network (and was failed there).
 */
async function confirmIfAsked(page: Page, sent: () => boolean): Promise<void> {
  const asked = page.getByRole("alertdialog").or(page.getByRole("dialog"));
  const confirm = asked.getByRole("button", { name: /^(delete|remove|confirm|yes|ok)\b/i });
  await expect
    .poll(
      async () => {
        if (!sent() && (await confirm.count()) > 0) await confirm.first().click();
        return sent();
      },
      { timeout: 20_000, message: "the delete never reached the network" },
    )
    .toBe(true);
}

/** The row is there now and still there a moment later (an optimistic removal would show). */
async function staysListed(row: Locator): Promise<void> {
  await expect(row).toBeVisible();
  await row.page().waitForTimeout(500);
  await expect(row).toBeVisible();
}

// --- one account for the whole file -----------------------------------------------------------

let storage: Awaited<ReturnType<typeof signedInStorage>>;
let user: SignedInUser;

function userOf(state: typeof storage): SignedInUser {
  for (const origin of state.origins)
    for (const { name, value } of origin.localStorage)
      if (name.startsWith("sb-") && name.endsWith("-auth-token")) {
        const token = (JSON.parse(value) as { access_token: string }).access_token;
        const payload = JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString()) as { sub: string };
        return { id: payload.sub, token };
      }
  throw new Error("no session in the signed-in storage");
}

test.beforeAll(async ({ browser }) => {
  storage = await signedInStorage(browser, uniqueEmail("failures"));
  user = userOf(storage);
  const u = user;
  await restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, {
    enabled_currencies: ["MAD", "EUR", "JPY"],
    dictionary_words: ["Hanout", "مرجان"],
    spoken_language_variant_id: "fr-FR",
  });
  await restWrite(u, "POST", "categories", { id: "school", user_id: u.id, name: ARABIC_CATEGORY, icon: "book.fill", color_hex: "#5856D6", sort_order: 8 });
  await restWrite(u, "POST", "wallets", { id: "savings", user_id: u.id, name: LONG_NAME, icon: "piggybank.fill", monthly_goal: 500, sort_order: 2 });
  await restWrite(u, "POST", "debts", [
    { id: DEBT_ID, user_id: u.id, amount: 250, currency: "MAD", description: ARABIC_DEBT, person: LONG_NAME, direction: "owed_to_me", due_date: "2099-01-15", is_settled: false, settled_at: null },
    { id: SETTLED_DEBT_ID, user_id: u.id, amount: 12.5, currency: "EUR", description: "Concert tickets", person: null, direction: "owed_by_me", due_date: null, is_settled: true, settled_at: "2026-01-02T10:00:00.000Z" },
  ]);
  await restWrite(u, "POST", "recurring_expenses", {
    id: RECURRING_ID,
    user_id: u.id,
    amount: 300,
    currency: "MAD",
    item: ARABIC_RECURRING,
    category_id: "school",
    wallet_id: "savings",
    merchant: "Maroc Telecom",
    frequency: "monthly",
    day_of_month: 15,
    next_due_date: "2099-02-15",
  });
});

test.beforeEach(async ({ context }) => {
  await context.addCookies(storage.cookies);
  await context.addInitScript((origins) => {
    for (const o of origins)
      if (o.origin === location.origin) for (const { name, value } of o.localStorage) if (localStorage.getItem(name) === null) localStorage.setItem(name, value);
  }, storage.origins);
});

async function open(page: Page, path: string, screen: string): Promise<void> {
  await page.goto(appUrl(path));
  await expect(page.getByTestId(screen)).toBeVisible();
}

async function pick(page: Page, scope: Locator, label: string, option: string): Promise<void> {
  await scope.getByRole("combobox", { name: label }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

// --- failed loads -----------------------------------------------------------------------------

interface LoadCase {
  name: string;
  path: string;
  screen: string;
  injection: Injection;
  /** Opens the tab the load belongs to, when it is not the first. */
  tab?: string;
  shows: (page: Page) => Promise<void>;
}

const loadCases: LoadCase[] = [
  {
    name: "Debts: the debts do not load: the empty state, no error text",
    path: "/en/account/debts",
    screen: "debts-screen",
    injection: { path: "/rest/v1/debts", method: "GET", fault: "abort" },
    shows: async (page) => {
      await expect(page.getByTestId("debts-empty")).toContainText("No debts yet");
      await expect(page.getByTestId("debts-empty")).toContainText("Track money you owe or money others owe you.");
      await expect(page.getByTestId("debt-row")).toHaveCount(0);
      await expect(page.getByTestId("debts-screen").getByRole("alert")).toHaveCount(0);
    },
  },
  {
    name: "Debts: the enabled currencies do not load: the form offers USD, EUR, MAD",
    path: "/en/account/debts",
    screen: "debts-screen",
    injection: { path: "/rest/v1/settings", method: "GET", fault: 500, when: selecting("enabled_currencies") },
    shows: async (page) => {
      await expect(page.getByTestId("debt-row").first()).toBeVisible();
      await page.getByRole("button", { name: "Add debt" }).click();
      const d = page.getByTestId("debt-dialog");
      await expect(d.getByRole("combobox", { name: "Currency" })).toHaveText("USD");
      await d.getByRole("combobox", { name: "Currency" }).click();
      await expect(page.getByRole("option")).toHaveText(["USD", "EUR", "MAD"]);
    },
  },
  {
    name: "Recurring: the list does not load: the empty state and no add",
    path: "/en/account/recurring",
    screen: "recurring-screen",
    injection: { path: "/rest/v1/recurring_expenses", method: "GET", fault: 503 },
    shows: async (page) => {
      await expect(page.getByTestId("recurring-empty")).toContainText("No recurring expenses yet");
      await expect(page.getByTestId("recurring-empty")).toContainText("Subscriptions and repeating payments will appear here.");
      await expect(page.getByRole("button", { name: "Add recurring expense" })).toBeDisabled();
      await expect(page.getByTestId("recurring-screen").getByRole("alert")).toHaveCount(0);
    },
  },
  {
    name: "Recurring: one of the four loads (wallets) fails: the whole load fails",
    path: "/en/account/recurring",
    screen: "recurring-screen",
    injection: { path: "/rest/v1/wallets", method: "GET", fault: "abort" },
    shows: async (page) => {
      await expect(page.getByTestId("recurring-empty")).toContainText("No recurring expenses yet");
      await expect(page.getByTestId("recurring-card")).toHaveCount(0);
      await expect(page.getByRole("button", { name: "Add recurring expense" })).toBeDisabled();
    },
  },
  {
    name: "Settings: the settings row does not load: the title and the no-settings text, no tabs",
    path: "/en/account/settings",
    screen: "settings-screen",
    injection: { path: "/rest/v1/settings", method: "GET", fault: 503, when: selecting("*") },
    shows: async (page) => {
      await expect(page.getByRole("heading", { level: 1, name: "Settings" })).toBeVisible();
      await expect(page.getByTestId("settings-no-row")).toHaveText("No settings found. Please sign in to configure your account.");
      await expect(page.getByRole("tab")).toHaveCount(0);
    },
  },
  {
    name: "Language: the variants do not load: only the placeholder entries, the saved variant kept",
    path: "/en/account/settings",
    screen: "settings-screen",
    injection: { path: "/rest/v1/spoken_language_variants", method: "GET", fault: 500 },
    shows: async (page) => {
      const language = page.getByRole("combobox", { name: "Language" });
      await expect(language).toHaveText("Select a language");
      await expect(page.getByRole("combobox", { name: "Regional variant" })).toBeDisabled();
      await expect(page.getByRole("combobox", { name: "Regional variant" })).toHaveText("Select a variant");
      await expect(page.getByTestId("settings-language").getByRole("button", { name: "Save" })).toBeDisabled();
      await language.click();
      await expect(page.getByRole("option")).toHaveText(["Select a language"]);
      await page.keyboard.press("Escape");
      expect(await restRows(user.token, "settings", "select=spoken_language_variant_id")).toEqual([{ spoken_language_variant_id: "fr-FR" }]);
    },
  },
  {
    name: "Currencies: the catalogue does not load: no currency to add, the selection still counted",
    path: "/en/account/settings",
    screen: "settings-screen",
    tab: "Currencies",
    injection: { path: "/rest/v1/currencies", method: "GET", fault: 503 },
    shows: async (page) => {
      await expect(page.getByTestId("currencies-selected-heading")).toHaveText("Selected (3)");
      await expect(page.getByTestId("currency-option")).toHaveCount(0);
      await expect(page.getByTestId("currencies-popular")).toHaveCount(0);
      await expect(page.getByTestId("currencies-all")).toHaveCount(0);
    },
  },
  {
    name: "Categories: the list does not load: the empty list",
    path: "/en/account/settings",
    screen: "settings-screen",
    tab: "Categories",
    injection: { path: "/rest/v1/categories", method: "GET", fault: "abort" },
    shows: async (page) => {
      await expect(page.getByTestId("settings-categories").getByTestId("rows-empty")).toHaveText("No categories yet.");
      await expect(page.getByTestId("settings-row")).toHaveCount(0);
    },
  },
  {
    name: "Wallets: the list does not load: the empty list",
    path: "/en/account/settings",
    screen: "settings-screen",
    tab: "Wallets",
    injection: { path: "/rest/v1/wallets", method: "GET", fault: 500 },
    shows: async (page) => {
      await expect(page.getByTestId("settings-wallets").getByTestId("rows-empty")).toHaveText("No wallets yet.");
      await expect(page.getByTestId("settings-row")).toHaveCount(0);
    },
  },
];

test.describe("a failed load", () => {
  for (const c of loadCases) {
    test(c.name, async ({ page }) => {
      const failed = await inject(page, c.injection);
      await open(page, c.path, c.screen);
      // The read is tried again once, and only once, before it counts as failed.
      await expect.poll(() => failed.hits()).toBe(2);
      if (c.tab) await page.getByRole("tab", { name: c.tab, exact: true }).click();
      await c.shows(page);
      expect(failed.hits()).toBe(2);
    });
  }
});

// --- failed saves of a dialog -----------------------------------------------------------------

interface SaveCase {
  name: string;
  path: string;
  screen: string;
  tab?: string;
  dialog: string;
  injection: Injection;
  /** Opens the dialog and fills it. */
  fill: (page: Page) => Promise<void>;
  /** What the dialog still holds after the refusal. */
  kept: (page: Page) => Promise<void>;
  /** The error line the dialog shows. */
  error: string;
  /** The database is as it was. */
  unchanged: () => Promise<void>;
  /** With the backend answering again, Save stores what was kept. */
  stored?: () => Promise<void>;
}

const debtDialog = (page: Page) => page.getByTestId("debt-dialog");
const recurringDialog = (page: Page) => page.getByTestId("recurring-dialog");
const rowDialog = (page: Page) => page.getByTestId("row-dialog");
const debtRow = (page: Page, description: string) => page.getByTestId("debt-row").filter({ has: page.getByTestId("debt-description").getByText(description, { exact: true }) });
const recurringCard = (page: Page, item: string) => page.getByTestId("recurring-card").filter({ has: page.getByTestId("recurring-item").getByText(item, { exact: true }) });
const settingsRow = (page: Page, name: string) => page.getByTestId("settings-row").filter({ has: page.getByTestId("row-name").getByText(name, { exact: true }) });

async function fillNewDebt(page: Page, description: string): Promise<void> {
  await page.getByRole("button", { name: "Add debt" }).click();
  const d = debtDialog(page);
  await d.getByLabel("Amount").fill("1234.5");
  await pick(page, d, "Currency", "JPY");
  await d.getByLabel("Description").fill(description);
  await d.getByLabel("Person").fill(` ${LONG_NAME} `);
  await pick(page, d, "Direction", "I owe");
  await d.getByLabel("Due date").fill("2099-03-01");
}

async function keptNewDebt(page: Page, description: string): Promise<void> {
  const d = debtDialog(page);
  await expect(d.getByRole("heading", { name: "New debt" })).toBeVisible();
  await expect(d.getByLabel("Amount")).toHaveValue("1234.5");
  await expect(d.getByRole("combobox", { name: "Currency" })).toHaveText("JPY");
  await expect(d.getByLabel("Description")).toHaveValue(description);
  await expect(d.getByLabel("Person")).toHaveValue(` ${LONG_NAME} `);
  await expect(d.getByRole("combobox", { name: "Direction" })).toHaveText("I owe");
  await expect(d.getByLabel("Due date")).toHaveValue("2099-03-01");
}

async function fillNewRecurring(page: Page, item: string): Promise<void> {
  await page.getByRole("button", { name: "Add recurring expense" }).click();
  const d = recurringDialog(page);
  await d.getByLabel("Amount").fill("45.5");
  await pick(page, d, "Currency", "EUR");
  await d.getByLabel("Description").fill(item);
  await pick(page, d, "Category", ARABIC_CATEGORY);
  await pick(page, d, "Wallet", LONG_NAME);
  await pick(page, d, "Frequency", "Yearly");
  await d.getByLabel("Next due date").fill("2099-06-30");
  await d.getByLabel("Merchant").fill("  Souk  ");
  await d.getByLabel("Note").fill(LONG_NAME);
}

async function keptNewRecurring(page: Page, item: string): Promise<void> {
  const d = recurringDialog(page);
  await expect(d.getByRole("heading", { name: "New recurring expense" })).toBeVisible();
  await expect(d.getByLabel("Amount")).toHaveValue("45.5");
  await expect(d.getByRole("combobox", { name: "Currency" })).toHaveText("EUR");
  await expect(d.getByLabel("Description")).toHaveValue(item);
  await expect(d.getByRole("combobox", { name: "Category" })).toHaveText(ARABIC_CATEGORY);
  await expect(d.getByRole("combobox", { name: "Wallet" })).toHaveText(LONG_NAME);
  await expect(d.getByRole("combobox", { name: "Frequency" })).toHaveText("Yearly");
  await expect(d.getByLabel("Next due date")).toHaveValue("2099-06-30");
  await expect(d.getByLabel("Merchant")).toHaveValue("  Souk  ");
  await expect(d.getByLabel("Note")).toHaveValue(LONG_NAME);
}

const debtsWith = (description: string) => restRows(user.token, "debts", `description=eq.${encodeURIComponent(description)}&select=amount,currency,person,direction,due_date`);
const recurringWith = (item: string) =>
  restRows(user.token, "recurring_expenses", `item=eq.${encodeURIComponent(item)}&select=amount,currency,category_id,wallet_id,frequency,next_due_date,day_of_month,merchant,note,is_active`);

const saveCases: SaveCase[] = [
  {
    name: "Debts: adding is refused by the backend",
    path: "/en/account/debts",
    screen: "debts-screen",
    dialog: "debt-dialog",
    injection: { path: "/rest/v1/debts", method: "POST", fault: 503 },
    fill: (page) => fillNewDebt(page, "قرض من أحمد"),
    kept: (page) => keptNewDebt(page, "قرض من أحمد"),
    error: "Unable to save this debt.",
    unchanged: async () => expect(await debtsWith("قرض من أحمد")).toEqual([]),
    stored: async () =>
      expect(await debtsWith("قرض من أحمد")).toEqual([{ amount: 1234.5, currency: "JPY", person: LONG_NAME, direction: "owed_by_me", due_date: "2099-03-01" }]),
  },
  {
    name: "Debts: adding without a signed-in user (the authentication service fails)",
    path: "/en/account/debts",
    screen: "debts-screen",
    dialog: "debt-dialog",
    injection: { path: "/auth/v1/user", method: "GET", fault: 503 },
    fill: (page) => fillNewDebt(page, "Taxi to the airport"),
    kept: (page) => keptNewDebt(page, "Taxi to the airport"),
    error: "Unable to save this debt.",
    unchanged: async () => expect(await debtsWith("Taxi to the airport")).toEqual([]),
  },
  {
    name: "Debts: editing is refused by the backend",
    path: "/en/account/debts",
    screen: "debts-screen",
    dialog: "debt-dialog",
    injection: { path: "/rest/v1/debts", method: "PATCH", fault: "abort" },
    fill: async (page) => {
      await debtRow(page, ARABIC_DEBT).getByRole("button", { name: "Edit" }).click();
      await debtDialog(page).getByLabel("Amount").fill("99");
      await pick(page, debtDialog(page), "Currency", "EUR");
      await debtDialog(page).getByLabel("Person").fill("");
    },
    kept: async (page) => {
      const d = debtDialog(page);
      await expect(d.getByRole("heading", { name: "Edit debt" })).toBeVisible();
      await expect(d.getByLabel("Amount")).toHaveValue("99");
      await expect(d.getByRole("combobox", { name: "Currency" })).toHaveText("EUR");
      await expect(d.getByLabel("Description")).toHaveValue(ARABIC_DEBT);
      await expect(d.getByLabel("Person")).toHaveValue("");
    },
    error: "Unable to save this debt.",
    unchanged: async () =>
      expect(await debtsWith(ARABIC_DEBT)).toEqual([{ amount: 250, currency: "MAD", person: LONG_NAME, direction: "owed_to_me", due_date: "2099-01-15" }]),
  },
  {
    name: "Recurring: adding is refused by the backend",
    path: "/en/account/recurring",
    screen: "recurring-screen",
    dialog: "recurring-dialog",
    injection: { path: "/rest/v1/recurring_expenses", method: "POST", fault: 500 },
    fill: (page) => fillNewRecurring(page, "تأمين السيارة"),
    kept: (page) => keptNewRecurring(page, "تأمين السيارة"),
    error: "Unable to save this recurring expense.",
    unchanged: async () => expect(await recurringWith("تأمين السيارة")).toEqual([]),
    stored: async () =>
      expect(await recurringWith("تأمين السيارة")).toEqual([
        {
          amount: 45.5,
          currency: "EUR",
          category_id: "school",
          wallet_id: "savings",
          frequency: "yearly",
          next_due_date: "2099-06-30",
          day_of_month: 30,
          merchant: "Souk",
          note: LONG_NAME,
          is_active: true,
        },
      ]),
  },
  {
    name: "Recurring: adding without a signed-in user (the authentication service fails)",
    path: "/en/account/recurring",
    screen: "recurring-screen",
    dialog: "recurring-dialog",
    injection: { path: "/auth/v1/user", method: "GET", fault: "abort" },
    fill: (page) => fillNewRecurring(page, "Streaming"),
    kept: (page) => keptNewRecurring(page, "Streaming"),
    error: "Unable to save this recurring expense.",
    unchanged: async () => expect(await recurringWith("Streaming")).toEqual([]),
  },
  {
    name: "Recurring: editing is refused by the backend",
    path: "/en/account/recurring",
    screen: "recurring-screen",
    dialog: "recurring-dialog",
    injection: { path: "/rest/v1/recurring_expenses", method: "PATCH", fault: 503, when: onlyBody("item") },
    fill: async (page) => {
      await recurringCard(page, ARABIC_RECURRING).getByRole("button", { name: "Edit" }).click();
      await recurringDialog(page).getByLabel("Amount").fill("310");
      await pick(page, recurringDialog(page), "Frequency", "Quarterly");
      await recurringDialog(page).getByLabel("Note").fill("عقد جديد");
    },
    kept: async (page) => {
      const d = recurringDialog(page);
      await expect(d.getByRole("heading", { name: "Edit recurring expense" })).toBeVisible();
      await expect(d.getByLabel("Amount")).toHaveValue("310");
      await expect(d.getByRole("combobox", { name: "Frequency" })).toHaveText("Quarterly");
      await expect(d.getByLabel("Description")).toHaveValue(ARABIC_RECURRING);
      await expect(d.getByLabel("Note")).toHaveValue("عقد جديد");
    },
    error: "Unable to save this recurring expense.",
    unchanged: async () =>
      expect(await recurringWith(ARABIC_RECURRING)).toEqual([
        {
          amount: 300,
          currency: "MAD",
          category_id: "school",
          wallet_id: "savings",
          frequency: "monthly",
          next_due_date: "2099-02-15",
          day_of_month: 15,
          merchant: "Maroc Telecom",
          note: null,
          is_active: true,
        },
      ]),
  },
  {
    name: "Categories: adding is refused by the backend",
    path: "/en/account/settings",
    screen: "settings-screen",
    tab: "Categories",
    dialog: "row-dialog",
    injection: { path: "/rest/v1/categories", method: "POST", fault: 500, when: (url) => !url.searchParams.has("on_conflict") },
    fill: async (page) => {
      await page.getByRole("button", { name: "Add category" }).click();
      const d = rowDialog(page);
      await d.getByLabel("Name").fill(" رياضة الأطفال ");
      await d.getByTestId("icon-picker").click();
      await page.getByTestId("icon-grid").getByRole("option", { name: "dumbbell.fill" }).click();
      await page.keyboard.press("Escape");
      await d.getByRole("radio", { name: "#FF2D55" }).click();
      await d.getByLabel("Description").fill(LONG_NAME);
      await d.getByLabel("Enabled").uncheck();
    },
    kept: async (page) => {
      const d = rowDialog(page);
      await expect(d.getByRole("heading", { name: "New category" })).toBeVisible();
      await expect(d.getByLabel("Name")).toHaveValue(" رياضة الأطفال ");
      await expect(d.getByTestId("icon-picker")).toHaveAttribute("data-icon", "dumbbell.fill");
      await expect(d.getByRole("radio", { checked: true })).toHaveAttribute("data-color", "#FF2D55");
      await expect(d.getByLabel("Description")).toHaveValue(LONG_NAME);
      await expect(d.getByLabel("Enabled")).not.toBeChecked();
    },
    error: "Unable to save this category.",
    unchanged: async () => expect(await restRows(user.token, "categories", `name=eq.${encodeURIComponent(" رياضة الأطفال ")}&select=id`)).toEqual([]),
    stored: async () =>
      expect(await restRows(user.token, "categories", `name=eq.${encodeURIComponent(" رياضة الأطفال ")}&select=icon,color_hex,description,is_enabled`)).toEqual([
        { icon: "dumbbell.fill", color_hex: "#FF2D55", description: LONG_NAME, is_enabled: false },
      ]),
  },
  {
    name: "Wallets: editing is refused by the backend",
    path: "/en/account/settings",
    screen: "settings-screen",
    tab: "Wallets",
    dialog: "row-dialog",
    injection: { path: "/rest/v1/wallets", method: "PATCH", fault: "abort" },
    fill: async (page) => {
      await settingsRow(page, LONG_NAME).getByRole("button", { name: "Edit" }).click();
      const d = rowDialog(page);
      await d.getByLabel("Monthly goal").fill("750.25");
      await d.getByLabel("Description").fill("للعطلة");
    },
    kept: async (page) => {
      const d = rowDialog(page);
      await expect(d.getByRole("heading", { name: "Edit wallet" })).toBeVisible();
      await expect(d.getByLabel("Name")).toHaveValue(LONG_NAME);
      await expect(d.getByLabel("Monthly goal")).toHaveValue("750.25");
      await expect(d.getByLabel("Description")).toHaveValue("للعطلة");
    },
    error: "Unable to save this wallet.",
    unchanged: async () => expect(await restRows(user.token, "wallets", "id=eq.savings&select=monthly_goal,description")).toEqual([{ monthly_goal: 500, description: null }]),
  },
];

test.describe("a failed save keeps the dialog and what was typed", () => {
  for (const c of saveCases) {
    test(c.name, async ({ page }) => {
      await open(page, c.path, c.screen);
      if (c.tab) await page.getByRole("tab", { name: c.tab, exact: true }).click();
      const failed = await inject(page, c.injection);
      await c.fill(page);
      const d = page.getByTestId(c.dialog);
      const save = d.getByRole("button", { name: "Save" });
      await save.click();
      await expect(d.getByRole("alert")).toHaveText(c.error);
      expect(failed.hits()).toBe(1);
      await expect(d).toBeVisible();
      await expect(save).toBeEnabled();
      await c.kept(page);
      await c.unchanged();
      if (!c.stored) return;
      // Nothing was lost: once the backend answers again, the same Save stores what was kept.
      await failed.lift();
      await save.click();
      await expect(d).toBeHidden();
      await c.stored();
    });
  }
});

// --- failed settle, pause, move and delete ----------------------------------------------------

interface RowCase {
  name: string;
  path: string;
  screen: string;
  tab?: string;
  injection: Injection;
  row: (page: Page) => Locator;
  act: (page: Page, sent: () => boolean) => Promise<void>;
  /** The row as shown before and after. */
  shown: (page: Page) => Promise<void>;
  /** The database is as it was. */
  unchanged: () => Promise<void>;
}

const debtState = () => restRows(user.token, "debts", `id=eq.${DEBT_ID}&select=is_settled,settled_at,deleted_at`);
const recurringState = () => restRows(user.token, "recurring_expenses", `id=eq.${RECURRING_ID}&select=is_active,deleted_at`);
const sortOrders = (table: string) => restRows(user.token, table, "select=id,sort_order&order=sort_order.asc,id.asc");

const rowCases: RowCase[] = [
  {
    name: "Debts: settling is refused: the debt stays active",
    path: "/en/account/debts",
    screen: "debts-screen",
    injection: { path: "/rest/v1/debts", method: "PATCH", fault: 500, when: onlyBody("is_settled") },
    row: (page) => debtRow(page, ARABIC_DEBT),
    act: (page) => debtRow(page, ARABIC_DEBT).getByRole("button", { name: "Change status" }).click(),
    shown: async (page) => {
      const row = page.getByTestId("debts-active").getByTestId("debt-row").filter({ hasText: ARABIC_DEBT });
      await expect(row.getByTestId("debt-badge")).toHaveText("Owed to me");
      await expect(row.getByTestId("debt-person")).toHaveText(LONG_NAME);
    },
    unchanged: async () => expect(await debtState()).toEqual([{ is_settled: false, settled_at: null, deleted_at: null }]),
  },
  {
    name: "Debts: reopening is refused: the debt stays settled",
    path: "/en/account/debts",
    screen: "debts-screen",
    injection: { path: "/rest/v1/debts", method: "PATCH", fault: 503, when: onlyBody("is_settled") },
    row: (page) => debtRow(page, "Concert tickets"),
    act: (page) => debtRow(page, "Concert tickets").getByRole("button", { name: "Change status" }).click(),
    shown: async (page) => {
      await expect(page.getByTestId("debts-settled").getByTestId("debt-row").filter({ hasText: "Concert tickets" }).getByTestId("debt-badge")).toHaveText("Settled");
    },
    unchanged: async () =>
      expect(await restRows(user.token, "debts", `id=eq.${SETTLED_DEBT_ID}&select=is_settled,deleted_at`)).toEqual([{ is_settled: true, deleted_at: null }]),
  },
  {
    name: "Debts: deleting is refused: the debt stays listed and stored",
    path: "/en/account/debts",
    screen: "debts-screen",
    injection: { path: "/rest/v1/debts", method: "PATCH", fault: "abort", when: onlyBody("deleted_at") },
    row: (page) => debtRow(page, ARABIC_DEBT),
    act: async (page, sent) => {
      await debtRow(page, ARABIC_DEBT).getByRole("button", { name: "Delete" }).click();
      await confirmIfAsked(page, sent);
    },
    shown: async (page) => expect(debtRow(page, ARABIC_DEBT).getByTestId("debt-amount")).toHaveText("MAD 250.00"),
    unchanged: async () => expect(await debtState()).toEqual([{ is_settled: false, settled_at: null, deleted_at: null }]),
  },
  {
    name: "Recurring: pausing is refused: the payment stays active",
    path: "/en/account/recurring",
    screen: "recurring-screen",
    injection: { path: "/rest/v1/recurring_expenses", method: "PATCH", fault: 503, when: onlyBody("is_active") },
    row: (page) => recurringCard(page, ARABIC_RECURRING),
    act: (page) => recurringCard(page, ARABIC_RECURRING).getByRole("button", { name: "Pause" }).click(),
    shown: async (page) => {
      const card = recurringCard(page, ARABIC_RECURRING);
      await expect(card.getByTestId("recurring-status")).toHaveText("Active");
      await expect(card.getByRole("button", { name: "Pause" })).toBeVisible();
      await expect(card.getByTestId("recurring-names")).toHaveText(`${ARABIC_CATEGORY} · ${LONG_NAME}`);
    },
    unchanged: async () => expect(await recurringState()).toEqual([{ is_active: true, deleted_at: null }]),
  },
  {
    name: "Recurring: deleting is refused: the payment stays listed and stored",
    path: "/en/account/recurring",
    screen: "recurring-screen",
    injection: { path: "/rest/v1/recurring_expenses", method: "PATCH", fault: 500, when: onlyBody("deleted_at") },
    row: (page) => recurringCard(page, ARABIC_RECURRING),
    act: async (page, sent) => {
      await recurringCard(page, ARABIC_RECURRING).getByRole("button", { name: "Delete" }).click();
      await confirmIfAsked(page, sent);
    },
    shown: async (page) => expect(recurringCard(page, ARABIC_RECURRING).getByTestId("recurring-amount")).toHaveText("MAD 300.00"),
    unchanged: async () => expect(await recurringState()).toEqual([{ is_active: true, deleted_at: null }]),
  },
  {
    name: "Categories: deleting is refused: the category stays listed and stored",
    path: "/en/account/settings",
    screen: "settings-screen",
    tab: "Categories",
    injection: { path: "/rest/v1/categories", method: "DELETE", fault: 503 },
    row: (page) => settingsRow(page, ARABIC_CATEGORY),
    act: async (page, sent) => {
      await settingsRow(page, ARABIC_CATEGORY).getByRole("button", { name: "Delete" }).click();
      await confirmIfAsked(page, sent);
    },
    shown: async (page) => expect(settingsRow(page, ARABIC_CATEGORY).getByTestId("row-tile").locator("svg")).toHaveAttribute("data-icon", "book.fill"),
    unchanged: async () => expect(await restRows(user.token, "categories", "id=eq.school&select=name")).toEqual([{ name: ARABIC_CATEGORY }]),
  },
  {
    name: "Wallets: deleting is refused: the wallet stays listed and stored",
    path: "/en/account/settings",
    screen: "settings-screen",
    tab: "Wallets",
    injection: { path: "/rest/v1/wallets", method: "DELETE", fault: "abort" },
    row: (page) => settingsRow(page, LONG_NAME),
    act: async (page, sent) => {
      await settingsRow(page, LONG_NAME).getByRole("button", { name: "Delete" }).click();
      await confirmIfAsked(page, sent);
    },
    shown: async (page) => expect(settingsRow(page, LONG_NAME).getByTestId("row-goal")).toHaveText("Goal: 500"),
    unchanged: async () => expect(await restRows(user.token, "wallets", "id=eq.savings&select=name,monthly_goal")).toEqual([{ name: LONG_NAME, monthly_goal: 500 }]),
  },
  {
    name: "Categories: a move is refused: the order stays, on the screen and stored",
    path: "/en/account/settings",
    screen: "settings-screen",
    tab: "Categories",
    // A move writes the two places one request each: the first is refused, the second goes
    // through and must be put back.
    injection: { path: "/rest/v1/categories", method: "PATCH", fault: 500, when: firstOnly(onlyBody("sort_order")) },
    row: (page) => settingsRow(page, ARABIC_CATEGORY),
    act: (page) => settingsRow(page, ARABIC_CATEGORY).getByRole("button", { name: "Move up" }).click(),
    shown: async (page) => {
      // Protected "Other" (7) stays just above the Arabic category (8).
      const names = page.getByTestId("settings-row").getByTestId("row-name");
      const all = await names.allTextContents();
      expect(all.indexOf(ARABIC_CATEGORY) - all.indexOf("Other")).toBe(1);
    },
    unchanged: async () =>
      expect((await sortOrders("categories")).filter((r) => r.id === "other" || r.id === "school")).toEqual([
        { id: "other", sort_order: 7 },
        { id: "school", sort_order: 8 },
      ]),
  },
];

test.describe("a failed row action keeps the row", () => {
  for (const c of rowCases) {
    test(c.name, async ({ page }) => {
      await open(page, c.path, c.screen);
      if (c.tab) await page.getByRole("tab", { name: c.tab, exact: true }).click();
      await c.shown(page);
      const failed = await inject(page, c.injection);
      await c.act(page, () => failed.hits() > 0);
      await expect.poll(() => failed.hits()).toBe(1);
      await staysListed(c.row(page));
      await c.shown(page);
      await c.unchanged();
      // Still there when the list is read again from the backend.
      await failed.lift();
      await page.reload();
      if (c.tab) await page.getByRole("tab", { name: c.tab, exact: true }).click();
      await c.shown(page);
    });
  }
});

// --- failed saves of the settings row (language, dictionary, currencies) ----------------------
// These tabs save at once, with no dialog: a refused save says so and shows the stored values
// again, so the screen never shows what the backend did not take; a refused dictionary word goes
// back to the field, so nothing typed is lost.

const SAVE_FAILED = "Saving failed. The saved values are shown again.";
const storedSettings = () => restRows<Record<string, unknown>>(user.token, "settings", "select=spoken_language_variant_id,dictionary_words,enabled_currencies");
const SEEDED = { spoken_language_variant_id: "fr-FR", dictionary_words: ["Hanout", "مرجان"], enabled_currencies: ["MAD", "EUR", "JPY"] };

interface SettingsCase {
  name: string;
  tab: string;
  fault: Fault;
  act: (page: Page) => Promise<void>;
  shown: (page: Page) => Promise<void>;
}

const words = (page: Page) => page.getByTestId("dictionary-word-text");
const wordInput = (page: Page) => page.getByPlaceholder("Add a word...");
const selectedCodes = (page: Page) => page.getByTestId("currency-selected").locator("span.font-bold");

const settingsCases: SettingsCase[] = [
  {
    name: "Language: saving a variant is refused",
    tab: "Language",
    fault: 503,
    act: async (page) => {
      await pick(page, page.getByTestId("settings-language"), "Language", "العربية");
      await page.getByTestId("settings-language").getByRole("button", { name: "Save" }).click();
    },
    shown: async (page) => {
      await expect(page.getByRole("combobox", { name: "Language" })).toHaveText("Français");
      await expect(page.getByRole("combobox", { name: "Regional variant" })).toHaveText("Français (France)");
      // The stored choice is shown again; choosing another is offered to save again.
      await pick(page, page.getByTestId("settings-language"), "Language", "English");
      await expect(page.getByTestId("settings-language").getByRole("button", { name: "Save" })).toBeEnabled();
    },
  },
  {
    name: "Dictionary: adding a word is refused: the word goes back to the field",
    tab: "Dictionary",
    fault: "abort",
    act: async (page) => {
      await wordInput(page).fill(" Souk Had ");
      await wordInput(page).press("Enter");
    },
    shown: async (page) => {
      await expect(words(page)).toHaveText(["Hanout", "مرجان"]);
      await expect(wordInput(page)).toHaveValue(" Souk Had ");
    },
  },
  {
    name: "Dictionary: removing a word is refused: the word stays",
    tab: "Dictionary",
    fault: 500,
    act: (page) => page.getByTestId("dictionary-word").filter({ hasText: "مرجان" }).getByRole("button", { name: "Remove word" }).click(),
    shown: (page) => expect(words(page)).toHaveText(["Hanout", "مرجان"]),
  },
  {
    name: "Currencies: adding a currency is refused",
    tab: "Currencies",
    fault: 503,
    act: async (page) => {
      await page.getByPlaceholder("Search currencies...").fill("usd");
      await page.locator('[data-testid="currency-option"][data-code="USD"]').click();
    },
    shown: async (page) => {
      await expect(selectedCodes(page)).toHaveText(["MAD", "EUR", "JPY"]);
      await expect(page.locator('[data-testid="currency-option"][data-code="USD"]')).toBeVisible();
    },
  },
  {
    name: "Currencies: removing the main currency is refused: it stays main",
    tab: "Currencies",
    fault: "abort",
    act: (page) => page.locator('[data-testid="currency-selected"][data-code="MAD"]').getByRole("button", { name: "Remove" }).click(),
    shown: async (page) => {
      await expect(selectedCodes(page)).toHaveText(["MAD", "EUR", "JPY"]);
      await expect(page.locator('[data-testid="currency-selected"][data-code="MAD"]').getByTestId("currency-main")).toHaveText("Main");
    },
  },
];

test.describe("a failed save of the settings row loses nothing stored", () => {
  for (const c of settingsCases) {
    test(c.name, async ({ page }) => {
      expect((await storedSettings())[0]).toEqual(SEEDED);
      await open(page, "/en/account/settings", "settings-screen");
      await page.getByRole("tab", { name: c.tab, exact: true }).click();
      const failed = await inject(page, { path: "/rest/v1/settings", method: "PATCH", fault: c.fault });
      await c.act(page);
      await expect(page.getByTestId("settings-save-failed")).toHaveText(SAVE_FAILED);
      expect(failed.hits()).toBe(1);
      await c.shown(page);
      expect((await storedSettings())[0]).toEqual(SEEDED);
    });
  }
});
