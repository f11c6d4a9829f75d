// Expense notifications from the interface to a real HTTPS receiver: a new account sets its
// address on the Integrations screen, adds expenses with the form and saves a spoken sentence
// from its review; each expense reaches the receiver once, with what PostgreSQL stored. Edits and
// deletions follow in order, and a receiver that answers 500 first gets the expense on the retry.
import type { Page } from "@playwright/test";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "./fixtures/chromium";
import { sql } from "./fixtures/db";
import { restRows, signedInUser, type SignedInUser } from "./fixtures/voice/rest";
import { fakeMicrophoneArgs, speak } from "./fixtures/voice/speech";
import { startReceiver, type Delivery, type Receiver } from "./fixtures/webhook-receiver";

// Heard as two items by the offline recogniser (see voice.spec.ts).
const wav = speak("webhook-coffee-taxi", "I spent twelve dollars on coffee and thirty five dollars on a taxi");

test.use({
  launchOptions: { executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS, ...fakeMicrophoneArgs(wav.path)] },
});

let receiver: Receiver;
test.beforeAll(async () => {
  receiver = await startReceiver();
});
test.afterAll(async () => {
  await receiver.close();
});

interface Stored {
  id: string;
  amount: number;
  currency: string;
  item: string;
  category_id: string | null;
  merchant: string | null;
  note: string | null;
  date: string;
  wallet_id: string | null;
}

const DATA_MEMBERS = ["id", "amount", "currency", "item", "category", "merchant", "note", "date", "wallet_id"];

/** The `data` member the documented notification carries for a stored row. */
const documented = (r: Stored) => ({
  id: r.id,
  amount: r.amount,
  currency: r.currency,
  item: r.item,
  category: r.category_id,
  merchant: r.merchant,
  note: r.note,
  date: r.date,
  wallet_id: r.wallet_id,
});

/** Sets the address on the Integrations screen, as the user does, and checks what was stored. */
async function setWebhook(page: Page, u: SignedInUser, address: string) {
  await page.goto(appUrl("/en/account/integrations"));
  await expect(page.getByTestId("integrations-screen")).toBeVisible();
  await page.getByLabel("Webhook URL").fill(address);
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await expect(page.getByTestId("webhook-message")).toHaveText("Webhook URL saved");
  const [settings] = await restRows<{ webhook_url: string }>(u.token, "settings", "select=webhook_url");
  expect(settings.webhook_url).toBe(address);
  await page.getByRole("navigation").getByRole("link", { name: "Home", exact: true }).click();
  await expect(page.getByTestId("home-screen")).toBeVisible();
}

interface ManualExpense {
  amount: string;
  currency: string;
  item: string;
  category: string;
  wallet: string;
  merchant: string;
  /** What the notification must say. */
  sent: { amount: number; currency: string; category: string | null; wallet_id: string | null; merchant: string | null };
}

async function addByHand(page: Page, e: ManualExpense) {
  await page.getByRole("button", { name: "Add manually" }).click();
  const add = page.getByTestId("expense-add-dialog");
  await add.getByLabel("Amount").fill(e.amount);
  await add.getByRole("combobox", { name: "Currency" }).click();
  await page.getByRole("option", { name: e.currency, exact: true }).click();
  await add.getByLabel("Description").fill(e.item);
  await add.getByRole("combobox", { name: "Category" }).click();
  await page.getByRole("option", { name: e.category, exact: true }).click();
  await add.getByRole("combobox", { name: "Wallet" }).click();
  await page.getByRole("option", { name: e.wallet, exact: true }).click();
  await add.getByLabel("Merchant").fill(e.merchant);
  await add.getByRole("button", { name: "Save expense" }).click();
  await expect(add).toBeHidden();
}

/** The outbox's rows of this user, counted by state and attempts ("delivered/1": 3, …). */
function outboxStates(userId: string): Record<string, number> {
  const rows = sql<{ key: string; n: number }>(
    "select state || '/' || attempts as key, count(*)::int as n from webhooks.outbox where user_id = :'uid'::uuid group by 1",
    { uid: userId },
  );
  return Object.fromEntries(rows.map((r) => [r.key, r.n]));
}

const header = (d: Delivery, name: string) => d.headers[name] as string | undefined;

/** Checks one notification's envelope and headers; answers its data. */
function envelope(d: Delivery, event: string): Record<string, unknown> {
  expect(d.body, d.raw).not.toBeNull();
  expect(Object.keys(d.body!)).toEqual(["event", "timestamp", "data"]);
  expect(d.body!.event).toBe(event);
  expect(d.body!.timestamp).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  expect(Object.keys(d.body!.data!)).toEqual(DATA_MEMBERS);
  expect(header(d, "content-type")).toBe("application/json; charset=utf-8");
  expect(header(d, "x-pennix-event")).toBe(event);
  expect(header(d, "x-pennix-delivery")).toMatch(/^\d+$/);
  return d.body!.data!;
}

const LONG_ITEM = `Train tickets for the whole team to the spring conference, return, seats reserved ${"x".repeat(80)}`;

const MANUAL: ManualExpense[] = [
  {
    amount: "46.50",
    currency: "MAD",
    item: "قهوة بالحليب وحلوى",
    category: "Food & Dining",
    wallet: "Business",
    merchant: "مقهى الساحة",
    sent: { amount: 46.5, currency: "MAD", category: "food", wallet_id: "business", merchant: "مقهى الساحة" },
  },
  {
    amount: "1234.56",
    currency: "EUR",
    item: LONG_ITEM,
    category: "Transport",
    wallet: "Personal",
    merchant: "",
    sent: { amount: 1234.56, currency: "EUR", category: "transport", wallet_id: "personal", merchant: null },
  },
  {
    amount: "7",
    currency: "USD",
    item: "Parking",
    category: "None",
    wallet: "None",
    merchant: "City car park",
    sent: { amount: 7, currency: "USD", category: null, wallet_id: null, merchant: "City car park" },
  },
];

// What the review shows for the spoken sentence, and the category and wallet chosen there.
const SPOKEN = [
  { amount: "12", category: "Food & Dining", wallet: "Personal", sent: { amount: 12, currency: "USD", category: "food", wallet_id: "personal" } },
  { amount: "35", category: "Transport", wallet: "Business", sent: { amount: 35, currency: "USD", category: "transport", wallet_id: "business" } },
];

test("expenses added by hand and saved from a voice review reach the webhook once each, edits and deletions in order", async ({ page }) => {
  test.setTimeout(240_000);
  await signInAs(page, uniqueEmail("webhook-e2e"));
  const u = await signedInUser(page);
  const path = `/hooks/${u.id}`;
  await setWebhook(page, u, `${receiver.url}${path}`);
  const mine = () => receiver.deliveries.filter((d) => d.path === path);

  for (const e of MANUAL) await addByHand(page, e);

  // A spoken sentence, reviewed: the category and wallet are chosen on each card.
  const panel = page.getByTestId("voice-recorder");
  await panel.getByRole("button", { name: "Start recording", exact: true }).click();
  await expect(panel).toHaveAttribute("data-phase", "recording");
  const seconds = Math.ceil(wav.seconds);
  await expect(page.getByTestId("voice-timer")).toHaveText(`0:${String(seconds).padStart(2, "0")} / 0:30`, {
    timeout: (seconds + 5) * 1000,
  });
  await panel.getByRole("button", { name: "Finish" }).click();
  await expect(panel).toHaveAttribute("data-phase", "review", { timeout: 60_000 });
  const cards = page.getByTestId("voice-item");
  // What is heard varies a little between runs (voice.spec.ts): now and then a phrase becomes an
  // item of its own. The review keeps two expenses and sets them as a user would, since what is
  // delivered is the subject here.
  const expenseCards = cards.filter({ has: page.getByTestId("voice-item-kind").getByText("Expense", { exact: true }) });
  expect(await expenseCards.count()).toBeGreaterThanOrEqual(SPOKEN.length);
  for (let k = (await cards.count()) - 1; k >= 0; k--) {
    const kind = await cards.nth(k).getByTestId("voice-item-kind").textContent();
    if (kind !== "Expense" || (await expenseCards.count()) > SPOKEN.length) {
      await cards.nth(k).getByRole("button", { name: "Remove" }).click();
    }
  }
  await expect(cards).toHaveCount(SPOKEN.length);
  for (const [k, s] of SPOKEN.entries()) {
    await cards.nth(k).getByLabel("Amount").fill(s.amount);
    await expect(cards.nth(k).getByLabel("Currency")).toHaveValue(s.sent.currency);
    await cards.nth(k).getByLabel("Category").selectOption({ label: s.category });
    await cards.nth(k).getByLabel("Wallet").selectOption({ label: s.wallet });
  }
  await panel.getByRole("button", { name: `Save (${SPOKEN.length})` }).click();
  await expect(panel).toHaveAttribute("data-phase", "saved", { timeout: 15_000 });

  const stored = await restRows<Stored>(u.token, "expenses", "select=id,amount,currency,item,category_id,merchant,note,date,wallet_id,raw_transcript&order=created_at");
  expect(stored).toHaveLength(MANUAL.length + SPOKEN.length);
  const manualRows = MANUAL.map((e) => stored.find((r) => r.item === e.item)!);
  const spokenRows = stored.filter((r) => !manualRows.includes(r)).sort((a, b) => a.amount - b.amount);

  // Every change has been delivered once, at the first attempt.
  await expect.poll(() => outboxStates(u.id), { timeout: 60_000 }).toEqual({ "delivered/1": stored.length });
  const expected = [
    ...MANUAL.map((e, k) => ({ row: manualRows[k], sent: e.sent })),
    ...SPOKEN.map((s, k) => ({ row: spokenRows[k], sent: s.sent })),
  ];
  for (const { row, sent } of expected) {
    expect(row, JSON.stringify(sent)).toBeDefined();
    const got = mine().filter((d) => d.body?.data?.id === row.id);
    expect(got, `notifications of ${row.item}`).toHaveLength(1);
    expect(got[0].status).toBe(200);
    const data = envelope(got[0], "expense.created");
    expect(data).toEqual(documented(row));
    expect(data).toMatchObject(sent);
  }
  expect(mine()).toHaveLength(stored.length);
  expect(new Set(mine().map((d) => header(d, "x-pennix-delivery"))).size).toBe(stored.length);

  // Edit, then delete, the first expense on its row: updated, then deleted, each once.
  const first = manualRows[0];
  const row = page.getByTestId("expense-row").filter({ hasText: first.item });
  await row.hover();
  await row.getByRole("button", { name: "Edit expense" }).click();
  const edit = page.getByTestId("expense-edit-dialog");
  await edit.getByLabel("Amount").fill("20");
  await edit.getByRole("button", { name: "Update expense" }).click();
  await expect(edit).toBeHidden();
  await row.hover();
  await row.getByRole("button", { name: "Delete expense" }).click();
  await page.getByTestId("expense-delete-dialog").getByRole("button", { name: "Delete", exact: true }).click();
  await expect(page.getByTestId("expense-row").filter({ hasText: first.item })).toHaveCount(0);

  await expect.poll(() => outboxStates(u.id), { timeout: 60_000 }).toEqual({ "delivered/1": stored.length + 2 });
  const ofFirst = mine().filter((d) => d.body?.data?.id === first.id);
  expect(ofFirst.map((d) => d.body?.event)).toEqual(["expense.created", "expense.updated", "expense.deleted"]);
  const [after] = await restRows<Stored & { deleted_at: string | null }>(u.token, "expenses", `select=id,amount,currency,item,category_id,merchant,note,date,wallet_id,deleted_at&id=eq.${first.id}`);
  expect(after.deleted_at).not.toBeNull();
  const { deleted_at: _gone, ...edited } = after;
  for (const [k, event] of [[1, "expense.updated"], [2, "expense.deleted"]] as const) {
    expect(envelope(ofFirst[k], event)).toEqual(documented(edited));
  }
  expect(edited).toMatchObject({ amount: 20, currency: "MAD", category_id: "food", wallet_id: "business" });
});

test("a receiver that answers 500 first gets the expense once, on the retry", async ({ page }) => {
  await signInAs(page, uniqueEmail("webhook-retry"));
  const u = await signedInUser(page);
  const path = `/flaky/${u.id}`;
  receiver.failNext(path, 1, 500);
  await setWebhook(page, u, `${receiver.url}${path}`);
  const expense: ManualExpense = {
    amount: "19.99",
    currency: "EUR",
    item: "Weekly groceries",
    category: "Groceries",
    wallet: "Personal",
    merchant: "Market",
    sent: { amount: 19.99, currency: "EUR", category: "groceries", wallet_id: "personal", merchant: "Market" },
  };
  await addByHand(page, expense);

  await expect.poll(() => outboxStates(u.id), { timeout: 60_000 }).toEqual({ "delivered/2": 1 });
  const [row] = await restRows<Stored>(u.token, "expenses", "select=id,amount,currency,item,category_id,merchant,note,date,wallet_id");
  const got = receiver.deliveries.filter((d) => d.path === path);
  expect(got.map((d) => d.status)).toEqual([500, 200]);
  // The retry is the same notification: same delivery id, same body.
  expect(header(got[1], "x-pennix-delivery")).toBe(header(got[0], "x-pennix-delivery"));
  expect(got[1].raw).toBe(got[0].raw);
  const data = envelope(got[1], "expense.created");
  expect(data).toEqual(documented(row));
  expect(data).toMatchObject(expense.sent);
  expect(got.filter((d) => d.status === 200)).toHaveLength(1);
});
