// Nothing is lost by one click, against the real backend with a new account's starter rows:
// deleting a category or a wallet is asked first and says what becomes of its expenses; a
// deleted debt or recurring expense can be taken back for a few seconds, exactly as it was;
// a move made on a list that another window changed never brings a deleted row back nor
// overwrites another window's edit.
import type { Page, Request } from "@playwright/test";
import { appUrl, expect, preparePage, signInAs, test, uniqueEmail } from "./fixtures";
import { sql } from "./fixtures/db";
import { restWrite, signedInUser, type SignedInUser } from "./fixtures/voice/rest";

const ARABIC_CATEGORY = "مصاريف المدرسة والكتب والأدوات للأطفال طوال السنة الدراسية";
const LONG_WALLET = "Household account shared with the whole extended family for every monthly bill";

/** Today in the browser's (and this process's) local calendar. */
const today = () => new Date().toLocaleDateString("sv");

async function signIn(page: Page, locale = "en"): Promise<SignedInUser> {
  await signInAs(page, uniqueEmail("noloss"), locale);
  return signedInUser(page);
}

/** The user's rows of `table` as the database holds them, every column. */
function stored(table: "categories" | "wallets" | "debts" | "recurring_expenses" | "expenses", userId: string, where = "true") {
  return sql(`select * from public.${table} where user_id = :'uid' and ${where} order by id`, { uid: userId });
}

function places(table: "categories" | "wallets", userId: string): [string, string, number][] {
  return sql<{ id: string; name: string; sort_order: number }>(`select id, name, sort_order from public.${table} where user_id = :'uid' order by sort_order, id`, {
    uid: userId,
  }).map((r) => [r.id, r.name, r.sort_order]);
}

async function seedExpenses(u: SignedInUser, rows: Record<string, unknown>[]) {
  await restWrite(
    u,
    "POST",
    "expenses",
    rows.map((r) => ({ user_id: u.id, amount: 12.5, currency: "MAD", date: today(), ...r })),
  );
}

async function openTab(page: Page, locale: string, tabName: string) {
  await page.goto(appUrl(`/${locale}/account/settings`));
  await expect(page.getByTestId("settings-screen")).toBeVisible();
  await page.getByRole("tab", { name: tabName, exact: true }).click();
}

const rowLines = (page: Page) => page.getByTestId("settings-row");
const rowLine = (page: Page, name: string) => rowLines(page).filter({ has: page.getByTestId("row-name").getByText(name, { exact: true }) });
const askDialog = (page: Page) => page.getByTestId("row-delete-dialog");

test.describe("deleting a category or a wallet is asked first", () => {
  test("a category: the question names it and its expenses; Cancel and Escape keep it, Delete removes it and keeps the expenses", async ({ page }) => {
    const u = await signIn(page);
    await restWrite(u, "POST", "categories", [{ id: "school", user_id: u.id, name: ARABIC_CATEGORY, icon: "book.fill", color_hex: "#5856D6", sort_order: 8 }]);
    // Two live expenses and one deleted one name the category; the count is of the live ones.
    await seedExpenses(u, [
      { item: "Notebooks", category_id: "school" },
      { item: "Backpack", category_id: "school", wallet_id: "business" },
      { item: "Old receipt", category_id: "school", deleted_at: "2024-01-01T00:00:00.000Z" },
      { item: "Bread", category_id: "groceries" },
    ]);
    await openTab(page, "en", "Categories");
    const before = places("categories", u.id);

    const line = rowLine(page, ARABIC_CATEGORY);
    await line.getByRole("button", { name: "Delete" }).click();
    const ask = askDialog(page);
    await expect(ask).toBeVisible();
    await expect(ask.getByRole("heading")).toHaveText(`Delete “${ARABIC_CATEGORY}”?`);
    await expect(ask.getByTestId("row-delete-warning")).toHaveText("The category is removed for good. Its expenses are kept and will show as “Uncategorized”.");
    await expect(ask.getByTestId("row-delete-count")).toHaveText("Expenses that use it: 2");
    // Cancel has the focus, so Enter on the question never deletes.
    await expect(ask.getByRole("button", { name: "Cancel" })).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(ask).toBeHidden();
    await expect(line).toHaveCount(1);

    // Escape and Cancel leave everything as it was.
    await line.getByRole("button", { name: "Delete" }).click();
    await expect(ask).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(ask).toBeHidden();
    await line.getByRole("button", { name: "Delete" }).click();
    await ask.getByRole("button", { name: "Cancel" }).click();
    await expect(ask).toBeHidden();
    expect(places("categories", u.id)).toEqual(before);

    // Delete: the category is gone, its expenses stay and still name it.
    await line.getByRole("button", { name: "Delete" }).click();
    await ask.getByRole("button", { name: "Delete", exact: true }).click();
    await expect(ask).toBeHidden();
    await expect(line).toHaveCount(0);
    expect(places("categories", u.id)).toEqual(before.filter(([id]) => id !== "school"));
    const kept = stored("expenses", u.id, "category_id = 'school'") as { item: string; deleted_at: string | null }[];
    expect(kept.map((e) => [e.item, e.deleted_at === null]).sort()).toEqual([
      ["Backpack", true],
      ["Notebooks", true],
      ["Old receipt", false],
    ]);

    // Home shows them as the question said.
    await page.goto(appUrl("/en/account"));
    const notebooks = page.getByTestId("expense-row").filter({ hasText: "Notebooks" });
    await expect(notebooks).toContainText("Uncategorized");
    await expect(page.getByTestId("expense-row").filter({ hasText: "Bread" })).toContainText("Groceries");
  });

  test("a wallet, in Arabic: the question in Arabic, a refused delete keeps the question and the wallet", async ({ page }) => {
    const u = await signIn(page, "ar");
    await restWrite(u, "POST", "wallets", [{ id: "household", user_id: u.id, name: LONG_WALLET, icon: "house.fill", sort_order: 2 }]);
    await seedExpenses(u, [{ item: "Rent", wallet_id: "household" }]);
    await openTab(page, "ar", "المحافظ");
    const line = rowLine(page, LONG_WALLET);
    const ask = askDialog(page);

    // The backend refuses the deletion: the question stays open with its error line.
    const refuse = (route: import("@playwright/test").Route) =>
      route.request().method() === "DELETE"
        ? route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ message: "refused by the test" }) })
        : route.continue();
    await page.route("**/rest/v1/wallets*", refuse);
    await line.getByRole("button", { name: "حذف" }).click();
    await expect(ask.getByRole("heading")).toHaveText(`حذف «${LONG_WALLET}»؟`);
    await expect(ask.getByTestId("row-delete-warning")).toHaveText("ستُحذف المحفظة نهائيًا. تبقى مصاريفها محفوظة وستظهر بلا محفظة.");
    await expect(ask.getByTestId("row-delete-count")).toHaveText("المصاريف التي تستخدمه: 1");
    await ask.getByRole("button", { name: "حذف", exact: true }).click();
    await expect(ask.getByRole("alert")).toHaveText("تعذّر الحذف. لم يتغيّر شيء.");
    await expect(ask).toBeVisible();
    await ask.getByRole("button", { name: "إلغاء" }).click();
    await expect(ask).toBeHidden();
    await expect(line).toHaveCount(1);
    expect(stored("wallets", u.id, "id = 'household'")).toHaveLength(1);
    await page.unroute("**/rest/v1/wallets*", refuse);

    // Asked again, the error line is gone; Delete removes the wallet, the expense stays.
    await line.getByRole("button", { name: "حذف" }).click();
    await expect(ask.getByRole("alert")).toHaveCount(0);
    await ask.getByRole("button", { name: "حذف", exact: true }).click();
    await expect(ask).toBeHidden();
    await expect(line).toHaveCount(0);
    expect(stored("wallets", u.id, "id = 'household'")).toEqual([]);
    expect((stored("expenses", u.id, "wallet_id = 'household'") as { item: string }[]).map((e) => e.item)).toEqual(["Rent"]);
  });
});

const undoButton = (page: Page, label = "Undo") => page.locator("[data-sonner-toast]").getByRole("button", { name: label });

test.describe("a deleted debt or recurring expense can be taken back", () => {
  test("a debt: Undo restores the row exactly; without Undo it stays deleted", async ({ page }) => {
    const u = await signIn(page);
    await restWrite(u, "POST", "debts", [
      {
        id: "loan",
        user_id: u.id,
        amount: 1250.75,
        currency: "MAD",
        description: "قرض لشراء الأثاث — Furniture loan for the new apartment in Casablanca",
        person: "سارة بنعلي",
        direction: "owed_to_me",
        due_date: "2031-05-20",
        is_settled: false,
      },
      { id: "lunch", user_id: u.id, amount: 9, currency: "EUR", description: "Lunch", person: null, direction: "owed_by_me", due_date: null, is_settled: false },
    ]);
    const [before] = stored("debts", u.id, "id = 'loan'");
    await page.goto(appUrl("/en/account/debts"));
    const loan = page.locator('[data-testid="debt-row"][data-id="loan"]');
    await expect(loan).toHaveCount(1);
    await expect(loan.getByTestId("debt-person")).toHaveText("سارة بنعلي");

    await loan.getByRole("button", { name: "Delete" }).click();
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Debt deleted" });
    await expect(toast).toBeVisible();
    await expect(toast).toContainText("Furniture loan");
    await expect(loan).toHaveCount(0);
    await expect.poll(() => (stored("debts", u.id, "id = 'loan'")[0] as { deleted_at: string | null }).deleted_at).not.toBeNull();

    await toast.getByRole("button", { name: "Undo" }).click();
    await expect(loan).toHaveCount(1);
    await expect(loan.getByTestId("debt-badge")).toHaveText("Owed to me");
    await expect(loan.getByTestId("debt-amount")).toHaveText("MAD 1,250.75");
    await expect.poll(() => stored("debts", u.id, "id = 'loan'")[0]).toEqual(before);

    // Left alone, the notice goes after about six seconds and the deletion stands.
    const lunch = page.locator('[data-testid="debt-row"][data-id="lunch"]');
    await lunch.getByRole("button", { name: "Delete" }).click();
    const second = page.locator("[data-sonner-toast]").filter({ hasText: "Lunch" });
    await expect(second).toBeVisible();
    await expect(lunch).toHaveCount(0);
    await expect(second).toBeHidden({ timeout: 12_000 });
    await page.reload();
    await expect(loan).toHaveCount(1);
    await expect(lunch).toHaveCount(0);
    expect((stored("debts", u.id, "id = 'lunch'")[0] as { deleted_at: string | null }).deleted_at).not.toBeNull();
  });

  test("a recurring expense, by keyboard alone: Undo restores it; an Undo that cannot restore says so", async ({ page }) => {
    const u = await signIn(page, "fr");
    const base = { user_id: u.id, currency: "EUR", category_id: "bills", wallet_id: "personal", frequency: "monthly", is_active: true };
    await restWrite(u, "POST", "recurring_expenses", [
      { ...base, id: "rent", amount: 850, item: "Loyer de l'appartement — إيجار الشقة", merchant: "Agence", note: "virement", day_of_month: 5, next_due_date: "2031-02-05" },
      { ...base, id: "gym", amount: 30, item: "Salle de sport", merchant: null, note: null, day_of_month: 1, next_due_date: "2031-02-01", is_active: false },
    ]);
    const [before] = stored("recurring_expenses", u.id, "id = 'rent'");
    await page.goto(appUrl("/fr/account/recurring"));
    const rent = page.locator('[data-testid="recurring-card"][data-id="rent"]');
    await expect(rent).toBeVisible();
    await expect(page.locator('[data-testid="recurring-card"][data-id="gym"]')).toBeVisible();

    // Delete by keyboard, then reach the notice with Alt+T and take the deletion back.
    await rent.getByRole("button", { name: "Supprimer" }).focus();
    await page.keyboard.press("Enter");
    await expect(rent).toHaveCount(0);
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Dépense récurrente supprimée" });
    await expect(toast).toContainText("إيجار الشقة");
    await page.keyboard.press("Alt+KeyT");
    const undo = toast.getByRole("button", { name: "Annuler" });
    for (let i = 0; i < 3 && !(await undo.evaluate((b) => b === document.activeElement)); i++) await page.keyboard.press("Tab");
    await expect(undo).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(rent).toBeVisible();
    await expect(rent.getByTestId("recurring-names")).toHaveText("Bills & Utilities · Personal");
    await expect.poll(() => stored("recurring_expenses", u.id, "id = 'rent'")[0]).toEqual(before);

    // The row is gone for good (removed elsewhere) before Undo: the notice says it could not.
    const gym = page.locator('[data-testid="recurring-card"][data-id="gym"]');
    await gym.getByRole("button", { name: "Supprimer" }).click();
    await expect(gym).toHaveCount(0);
    await restWrite(u, "DELETE", "recurring_expenses?id=eq.gym");
    // The notice of this deletion (the earlier one may still be on its way out).
    await page.locator("[data-sonner-toast]").filter({ hasText: "Salle de sport" }).getByRole("button", { name: "Annuler" }).click();
    await expect(page.locator("[data-sonner-toast]").filter({ hasText: "Impossible de restaurer cette dépense récurrente." })).toBeVisible();
    await expect(gym).toHaveCount(0);
    await expect(rent).toBeVisible();
  });
});

/** Every write of `table` the page sends while `act` runs. */
async function writesDuring(page: Page, table: string, act: () => Promise<void>): Promise<{ method: string; query: URLSearchParams; body: unknown }[]> {
  const seen: { method: string; query: URLSearchParams; body: unknown }[] = [];
  const listener = (r: Request) => {
    const url = new URL(r.url());
    if (!["GET", "HEAD", "OPTIONS"].includes(r.method()) && url.pathname.endsWith(`/rest/v1/${table}`)) seen.push({ method: r.method(), query: url.searchParams, body: r.postDataJSON() });
  };
  page.on("request", listener);
  try {
    await act();
  } finally {
    page.off("request", listener);
  }
  return seen;
}

test.describe("a move on a list that another window changed", () => {
  test("a row deleted in a second window stays deleted; so does a neighbour deleted in the database", async ({ page, context }) => {
    const u = await signIn(page);
    await openTab(page, "en", "Categories");
    const names = () => rowLines(page).getByTestId("row-name");
    await expect(names()).toHaveText(["Food & Dining", "Groceries", "Transport", "Shopping", "Bills & Utilities", "Health", "Entertainment", "Other"]);

    // A second window of the same session deletes Transport.
    const other = await context.newPage();
    await preparePage(other, { startupLinks: null, version: "0.1.2" });
    await openTab(other, "en", "Categories");
    await rowLine(other, "Transport").getByRole("button", { name: "Delete" }).click();
    await askDialog(other).getByRole("button", { name: "Delete", exact: true }).click();
    await expect(rowLine(other, "Transport")).toHaveCount(0);
    await other.close();
    const afterDelete = places("categories", u.id);
    expect(afterDelete.map(([id]) => id)).not.toContain("transport");

    // This window still shows Transport; moving it is refused, says so briefly and reloads.
    await expect(rowLine(page, "Transport")).toHaveCount(1);
    const writes = await writesDuring(page, "categories", async () => {
      await rowLine(page, "Transport").getByRole("button", { name: "Move down" }).click();
      await expect(page.locator("[data-sonner-toast]")).toContainText("The list was changed in another window. It has been reloaded.");
      await expect(rowLine(page, "Transport")).toHaveCount(0);
    });
    // Places only, each by id and only from the place this window saw.
    expect(writes.map((w) => [w.method, w.query.get("id"), w.query.get("sort_order"), w.body])).toEqual([
      ["PATCH", "eq.transport", "eq.2", { sort_order: 3 }],
      ["PATCH", "eq.shopping", "eq.3", { sort_order: 2 }],
      ["PATCH", "eq.shopping", "eq.2", { sort_order: 3 }],
    ]);
    expect(places("categories", u.id)).toEqual(afterDelete);
    await expect(page.getByTestId("settings-save-failed")).toHaveCount(0);

    // The neighbour above Bills & Utilities is deleted straight through the backend's REST
    // interface; moving Bills up is refused and leaves Bills where it was.
    expect(await restWrite(u, "DELETE", "categories?id=eq.shopping")).toHaveLength(1);
    const beforeMove = places("categories", u.id);
    await rowLine(page, "Bills & Utilities").getByRole("button", { name: "Move up" }).click();
    await expect(rowLine(page, "Shopping")).toHaveCount(0);
    await expect(names()).toHaveText(["Food & Dining", "Groceries", "Bills & Utilities", "Health", "Entertainment", "Other"]);
    expect(places("categories", u.id)).toEqual(beforeMove);
    expect(stored("categories", u.id, "id in ('shopping', 'transport')")).toEqual([]);

    // On the reloaded list a move works again.
    await rowLine(page, "Bills & Utilities").getByRole("button", { name: "Move up" }).click();
    await expect(names()).toHaveText(["Food & Dining", "Bills & Utilities", "Groceries", "Health", "Entertainment", "Other"]);
  });

  test("a wallet renamed elsewhere keeps its new name when a stale window moves it; a row moved elsewhere is not moved again", async ({ page }) => {
    const u = await signIn(page);
    await restWrite(u, "POST", "wallets", [
      { id: "cash", user_id: u.id, name: "Cash", icon: "banknote.fill", sort_order: 2, monthly_goal: 300 },
      { id: "savings", user_id: u.id, name: "Savings", icon: "piggybank.fill", sort_order: 3 },
    ]);
    await openTab(page, "en", "Wallets");
    await expect(rowLines(page).getByTestId("row-name")).toHaveText(["Personal", "Business", "Cash", "Savings"]);

    // Another window renames Cash, sets its goal and disables it; this window moves it up.
    await restWrite(u, "PATCH", "wallets?id=eq.cash", { name: "نقود الجيب", monthly_goal: 450, is_enabled: false, description: "renamed elsewhere" });
    await rowLine(page, "Cash").getByRole("button", { name: "Move up" }).click();
    await expect(rowLines(page).getByTestId("row-name")).toHaveText(["Personal", "نقود الجيب", "Business", "Savings"]);
    const [cash] = stored("wallets", u.id, "id = 'cash'");
    expect(cash).toMatchObject({ name: "نقود الجيب", monthly_goal: 450, is_enabled: false, description: "renamed elsewhere", sort_order: 1 });

    // Another window moves Savings to the top; this window's stale move of it is refused.
    await restWrite(u, "PATCH", "wallets?id=eq.savings", { sort_order: -1 });
    const before = places("wallets", u.id);
    await rowLine(page, "Savings").getByRole("button", { name: "Move up" }).click();
    await expect(page.locator("[data-sonner-toast]")).toContainText("It has been reloaded.");
    await expect(rowLines(page).getByTestId("row-name")).toHaveText(["Savings", "Personal", "نقود الجيب", "Business"]);
    expect(places("wallets", u.id)).toEqual(before);
  });
});
