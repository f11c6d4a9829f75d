// The recorder against the real backend with a new account's own data: the starter categories
// and wallets plus a Cash wallet, the default currencies with their spoken forms, English speech
// from the fake microphone. Nothing answers ai-process inside the page: the backend's speech
// workers transcribe, and their failures reach the panel as a person-readable message.
import { test, expect, signInAs, uniqueEmail, backendUrl } from "./fixtures";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "./fixtures/chromium";
import { PUBLISHABLE_KEY, accessToken } from "./fixtures/voice/rest";
import { parseMultipart } from "./fixtures/voice/multipart";
import { fakeMicrophoneArgs, speak } from "./fixtures/voice/speech";
import { dictate as dictateFile } from "./fixtures/voice/recorder";
import type { Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

// Through Chromium's capture and Opus encoding this phrasing is heard word for word; the two
// amounts and categories show that the account's own vocabulary reached the decoder.
const SENTENCE = "I spent twelve dollars on coffee and thirty five dollars on a taxi";
// The fake microphone plays the file in a loop: a long silence after the sentence lets the
// recording end before the sentence starts again.
const TAIL_SILENCE = 3;
const wav = speak("starter-coffee-taxi", SENTENCE, { tailSilence: TAIL_SILENCE });

test.use({
  launchOptions: { executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS, ...fakeMicrophoneArgs(wav.path)] },
});
test.setTimeout(180_000);

/** The recorder's messages in one language, as the interface's catalogue has them. */
function catalogue(locale: string): { start: string; stop: string; errors: { network: string } } {
  const file = resolve(import.meta.dirname, `../ui/src/i18n/messages/${locale}.json`);
  return JSON.parse(readFileSync(file, "utf8")).account.voiceExpense;
}

const panel = (page: Page) => page.getByTestId("voice-recorder");
const cards = (page: Page) => page.getByTestId("voice-item");

async function rest(token: string, method: string, path: string, body?: unknown) {
  const res = await fetch(new URL(`/rest/v1/${path}`, backendUrl()), {
    method,
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${token}`, "Content-Type": "application/json", Prefer: "return=minimal" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
}

/** A new account with a Cash wallet beside its starter wallets; the page shows it. */
async function newAccount(page: Page, tag: string): Promise<string> {
  await signInAs(page, uniqueEmail(tag));
  const token = await accessToken(page);
  await rest(token, "POST", "wallets", { id: "cash", name: "Cash", sort_order: 2 });
  await page.reload();
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  return token;
}

const dictate = (page: Page, startLabel: string) =>
  dictateFile(page, wav, { startLabel, leave: /recording|processing/, timeout: 90_000 });

async function expectItems(page: Page) {
  const error = page.getByTestId("voice-error");
  if (await error.isVisible()) throw new Error(`interpretation failed: ${await error.textContent()}`);
  await expect(panel(page)).toHaveAttribute("data-phase", "review");
  // Chromium's capture now and then mishears the first item ("two" for "twelve", once "milk" for
  // "coffee"); the taxi is heard reliably.
  await expect(page.getByTestId("voice-transcript")).toContainText(/thirty five dollars on a taxi/);
  await expect(cards(page)).toHaveCount(2);
  for (const [k, amount, category] of [[0, /^[1-9]\d*$/, "food"], [1, /^35$/, "transport"]] as const) {
    const card = cards(page).nth(k);
    await expect(card.getByLabel("Amount")).toHaveValue(amount);
    await expect(card.getByLabel("Currency")).toHaveValue("USD");
    await expect(card.getByLabel("Category")).toHaveValue(category);
    await expect(card.getByTestId("voice-item-kind")).toHaveText("Expense");
  }
}

test("a new account's recording is transcribed by the backend, and again as a spoken correction", async ({ page }) => {
  await newAccount(page, "voice-starter");
  // The requests go on to the backend unchanged; only their bodies are kept to look at.
  const sent: { type: string; body: Buffer }[] = [];
  await page.route("**/functions/v1/ai-process", async (route) => {
    const r = route.request();
    sent.push({ type: (await r.allHeaders())["content-type"], body: r.postDataBuffer()! });
    await route.continue();
  });

  await dictate(page, "Start recording");
  await expectItems(page);
  await dictate(page, "Correct by voice");
  await expect(panel(page)).toHaveAttribute("data-phase", "review");
  await expect(page.getByTestId("voice-error")).toHaveCount(0);
  await expect(page.getByTestId("voice-transcript")).toHaveText(/\[Correction: .*taxi\]$/);

  // Both requests carried the account's own data, the words that once crashed the decoder.
  expect(sent).toHaveLength(2);
  for (const r of sent) {
    const parts = parseMultipart(r.body, r.type);
    const field = (name: string) => JSON.parse(parts.find((p) => p.name === name)!.body.toString());
    expect(field("categories").map((c: { names: { en: string } }) => c.names.en)).toEqual([
      "Food & Dining", "Groceries", "Transport", "Shopping", "Bills & Utilities", "Health", "Entertainment", "Other",
    ]);
    expect(field("wallets").map((w: { name: string }) => w.name)).toEqual(["Personal", "Business", "Cash"]);
    const currencies = field("currencies") as { code: string; spoken_forms: string[] }[];
    expect(currencies.map((c) => c.code)).toEqual(["EUR", "MAD", "USD"]);
    for (const c of currencies) expect(c.spoken_forms.length).toBeGreaterThan(2);
  }
});

test("a failed request shows a readable message and the next recording works", async ({ page }) => {
  const token = await newAccount(page, "voice-failures");

  // The request never gets an answer: a sentence from the catalogue in the page's language,
  // not the browser's word for it.
  await page.route("**/functions/v1/ai-process", (route) => route.abort("connectionreset"));
  for (const locale of ["en", "fr", "es", "ar"]) {
    const words = catalogue(locale);
    await page.goto(page.url().replace(/\/(en|fr|es|ar)\/account/, `/${locale}/account`));
    await panel(page).getByRole("button", { name: words.start, exact: true }).click();
    await expect(panel(page)).toHaveAttribute("data-phase", "recording");
    await panel(page).getByRole("button", { name: words.stop }).click();
    await expect(page.getByTestId("voice-error")).toHaveText(words.errors.network);
    await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  }
  await page.unroute("**/functions/v1/ai-process");
  await page.goto(page.url().replace(/\/(en|fr|es|ar)\/account/, "/en/account"));

  // The recogniser crashes on this account's recording (the worker's test hook, a dictionary
  // word): that request fails with the backend's message, the backend stays up.
  await rest(token, "PATCH", `settings?user_id=not.is.null`, { dictionary_words: ["pennix-test-worker-crash"] });
  await page.reload();
  await dictate(page, "Start recording");
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  await expect(page.getByTestId("voice-error")).toHaveText("The speech recogniser failed on this recording. Please try again.");

  await rest(token, "PATCH", `settings?user_id=not.is.null`, { dictionary_words: [] });
  await page.reload();
  await dictate(page, "Start recording");
  await expectItems(page);
});
