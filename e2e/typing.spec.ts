// Typing instead of speaking, through the real backend with a new account's starter data: the
// same processing, review, correction and save as a spoken sentence, in English and in Moroccan
// Arabic, with no recogniser involved.
import type { Page } from "@playwright/test";
import { expect, signInAs, test, uniqueEmail } from "./fixtures";
import { restRows, restWrite, signedInUser } from "./fixtures/voice/rest";

const panel = (page: Page) => page.getByTestId("voice-recorder");
const cards = (page: Page) => page.getByTestId("voice-item");

async function typeSentence(page: Page, label: string, text: string) {
  const field = panel(page).getByLabel(label);
  await field.fill(text);
  await field.press("Enter");
  await expect(panel(page)).toHaveAttribute("data-phase", "review", { timeout: 30_000 });
}

async function itemsShown(page: Page) {
  const out: [string, string, string][] = [];
  for (let k = 0; k < (await cards(page).count()); k++) {
    const card = cards(page).nth(k);
    out.push([await card.getByLabel("Amount").inputValue(), await card.getByLabel("Currency").inputValue(), await card.getByLabel("Category").inputValue()]);
  }
  return out;
}

test("a typed English sentence with two items is reviewed, corrected by typing and saved", async ({ page }) => {
  await signInAs(page, uniqueEmail("typing-en"));
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  const sentence = "coffee 4 dollars and a taxi 18 dollars";
  await typeSentence(page, "Type what you spent", sentence);
  await expect(page.getByTestId("voice-transcript")).toHaveText(sentence);
  expect(await itemsShown(page)).toEqual([
    ["4", "USD", "food"],
    ["18", "USD", "transport"],
  ]);

  await typeSentence(page, "Type a correction", "the taxi was 20 dollars");
  await expect(page.getByTestId("voice-transcript")).toHaveText(`${sentence} [Correction: the taxi was 20 dollars]`);
  expect(await itemsShown(page)).toEqual([
    ["4", "USD", "food"],
    ["20", "USD", "transport"],
  ]);
  // The field the correction changed shows what it held; nothing else is marked.
  await expect(cards(page).nth(1).locator('[data-testid$="-amount-before"] [aria-hidden]')).toHaveText("18");
  await expect(cards(page).nth(1).locator('[data-testid$="-before"]')).toHaveCount(1);
  await expect(cards(page).nth(0).locator('[data-testid$="-before"]')).toHaveCount(0);

  await panel(page).getByRole("button", { name: "Save (2)" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "saved", { timeout: 15_000 });
  const u = await signedInUser(page);
  const rows = await restRows<{ amount: number; currency: string; category_id: string; raw_transcript: string }>(
    u.token,
    "expenses",
    "select=amount,currency,category_id,raw_transcript&deleted_at=is.null&order=amount",
  );
  expect(rows.map((r) => [r.amount, r.currency])).toEqual([
    [4, "USD"],
    [20, "USD"],
  ]);
  for (const r of rows) expect(r.raw_transcript).toBe(`${sentence} [Correction: the taxi was 20 dollars]`);
});

test("a typed Moroccan Arabic sentence is read in the spoken language chosen in Settings", async ({ page }) => {
  await signInAs(page, uniqueEmail("typing-ar"));
  const u = await signedInUser(page);
  await restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { transcription_language: "ar" });
  await page.reload();
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  const field = panel(page).getByLabel("Type what you spent");
  // The example is in the spoken language; what is typed runs right to left by itself.
  await expect(field).toHaveAttribute("placeholder", /قهوة/);
  await expect(field).toHaveAttribute("dir", "auto");
  await typeSentence(page, "Type what you spent", "قهوة بعشرين درهم و طاكسي بخمسطاش درهم");
  expect(await itemsShown(page)).toEqual([
    ["20", "MAD", "food"],
    ["15", "MAD", "transport"],
  ]);
  await panel(page).getByRole("button", { name: "Save (2)" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "saved", { timeout: 15_000 });
  const rows = await restRows<{ amount: number; currency: string }>(u.token, "expenses", "select=amount,currency&deleted_at=is.null&order=amount");
  expect(rows).toEqual([
    { amount: 15, currency: "MAD" },
    { amount: 20, currency: "MAD" },
  ]);
});

test("the review refuses what the database would refuse, names the field, and saves once mended", async ({ page }) => {
  await signInAs(page, uniqueEmail("typing-bounds"));
  await typeSentence(page, "Type what you spent", "coffee 4 dollars");
  const card = cards(page).first();
  const longName = "مقهى-الحي-".repeat(11); // 110 characters of Arabic
  await card.getByLabel("Merchant").fill(longName);
  await card.getByLabel("Date").fill("2101-03-01");
  await card.getByLabel("Date").blur();
  await expect(card.locator('[data-testid$="-merchant-hint"]')).toHaveAttribute("data-problem", "textTooLong");
  await expect(card.locator('[data-testid$="-date-hint"]')).toHaveAttribute("data-problem", "dateOutOfRange");
  await panel(page).getByRole("button", { name: "Save (1)" }).click();
  await expect(panel(page).getByRole("alert")).toHaveText("Check the amounts and descriptions before saving.");
  await expect(card.getByLabel("Merchant")).toBeFocused();
  await expect(panel(page)).toHaveAttribute("data-phase", "review");

  // The date field cleared is saved as today, the merchant cut to the bound is stored as shown.
  await card.getByLabel("Merchant").fill(longName.slice(0, 100));
  await card.getByLabel("Date").fill("");
  await panel(page).getByRole("button", { name: "Save (1)" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "saved", { timeout: 15_000 });
  const today = await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });
  const u = await signedInUser(page);
  const rows = await restRows<{ merchant: string; date: string }>(u.token, "expenses", "select=merchant,date&deleted_at=is.null");
  expect(rows).toEqual([{ merchant: longName.slice(0, 100), date: today }]);
});
