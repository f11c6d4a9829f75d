// What the Settings screen writes reaches the other screens: a category added there is offered
// in the Home expense form and travels in the voice request's context to the real ai-process,
// with a dictionary word added there as a hint.
import type { Page } from "@playwright/test";
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "./fixtures/chromium";
import { parseMultipart } from "./fixtures/voice/multipart";
import { restRows, signedInUser } from "./fixtures/voice/rest";
import { fakeMicrophoneArgs, speak } from "./fixtures/voice/speech";

const wav = speak("settings-coffee", "I spent twelve dollars on coffee");

test.use({
  launchOptions: { executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS, ...fakeMicrophoneArgs(wav.path)] },
});

const CATEGORY = "Pet supplies · لوازم الحيوانات";

async function dictate(page: Page) {
  const panel = page.getByTestId("voice-recorder");
  await panel.getByRole("button", { name: "Start recording", exact: true }).click();
  await expect(panel).toHaveAttribute("data-phase", "recording");
  // Let the whole sentence play: wait until the timer has passed its length.
  const seconds = Math.ceil(wav.seconds);
  const elapsed = async () => Number(/^0:(\d\d) /.exec((await page.getByTestId("voice-timer").textContent()) ?? "")?.[1] ?? 0);
  await expect.poll(elapsed, { timeout: (seconds + 10) * 1000 }).toBeGreaterThanOrEqual(seconds);
  await panel.getByRole("button", { name: "Finish" }).click();
  await expect(panel).toHaveAttribute("data-phase", /review|ready/, { timeout: 30_000 });
}

test("a category and a word added in Settings reach the Home form and the voice request", async ({ page }) => {
  await signInAs(page, uniqueEmail("settings-voice"));
  const u = await signedInUser(page);
  // Home first, so its enabled-only lists are cached before Settings writes.
  await expect(page.getByTestId("home-screen")).toBeVisible();
  await page.getByRole("link", { name: "Settings" }).click();
  await page.getByRole("tab", { name: "Categories" }).click();
  await page.getByRole("button", { name: "Add category" }).click();
  const dialog = page.getByTestId("row-dialog");
  await dialog.getByLabel("Name").fill(CATEGORY);
  await dialog.getByLabel("Description").fill("Food, toys and the vet");
  await dialog.getByRole("button", { name: "Save" }).click();
  await expect(dialog).toBeHidden();
  const [created] = await restRows<{ id: string; sort_order: number }>(u.token, "categories", `name=eq.${encodeURIComponent(CATEGORY)}&select=id,sort_order`);
  expect(created.sort_order).toBe(8);

  await page.getByRole("tab", { name: "Dictionary" }).click();
  await page.getByPlaceholder("Add a word...").fill("Zooplus");
  await page.getByPlaceholder("Add a word...").press("Enter");
  await expect.poll(async () => (await restRows<{ dictionary_words: string[] }>(u.token, "settings", "select=dictionary_words"))[0].dictionary_words).toEqual(["Zooplus"]);

  // The Home form offers it, after the starter categories.
  await page.getByRole("link", { name: "Home" }).click();
  await page.getByRole("button", { name: "Add manually" }).click();
  const form = page.getByTestId("expense-add-dialog");
  await form.getByRole("combobox", { name: "Category" }).click();
  await expect(page.getByRole("option").last()).toHaveText(CATEGORY);
  await page.getByRole("option", { name: CATEGORY }).click();
  await expect(form.getByRole("combobox", { name: "Category" })).toHaveText(CATEGORY);
  await page.keyboard.press("Escape");
  await expect(form).toBeHidden();

  // The voice request carries it to the real backend, which answers.
  // The body is read on its way through; the request itself goes on to the backend unchanged.
  const sent: { body: Buffer; contentType: string }[] = [];
  await page.route("**/functions/v1/ai-process", async (route) => {
    const r = route.request();
    sent.push({ body: r.postDataBuffer()!, contentType: (await r.allHeaders())["content-type"] });
    await route.continue();
  });
  const answered = page.waitForResponse((r) => r.url().includes("/functions/v1/ai-process"));
  await dictate(page);
  expect((await answered).status()).toBe(200);
  expect(sent).toHaveLength(1);
  const parts = parseMultipart(sent[0].body, sent[0].contentType);
  const part = (name: string) => JSON.parse(parts.find((p) => p.name === name)!.body.toString());
  const categories = part("categories") as { id: string; names: Record<string, string>; description: string | null }[];
  expect(categories.at(-1)).toEqual({ id: created.id, names: { en: CATEGORY }, description: "Food, toys and the vet" });
  expect(part("dictionaryHints")).toEqual(["Zooplus"]);
});
