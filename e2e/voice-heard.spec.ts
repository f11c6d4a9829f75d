// What the recogniser heard when nothing in it could be read, through the real backend and its
// speech workers: the transcript is shown under the message and goes to the typing field to be
// mended. And the recording view comes into sight when a correction starts from under the cards.
import type { Page } from "@playwright/test";
import { test, expect, signInAs, uniqueEmail } from "./fixtures";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "./fixtures/chromium";
import { restRows, signedInUser } from "./fixtures/voice/rest";
import { fakeMicrophoneArgs, speak } from "./fixtures/voice/speech";
import { dictate } from "./fixtures/voice/recorder";

// A thing bought but no amount: words the recogniser hears, in which no expense can be read.
const wav = speak("heard-no-amount", "coffee at the corner shop", { tailSilence: 3 });

test.use({
  launchOptions: { executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS, ...fakeMicrophoneArgs(wav.path)] },
});
test.setTimeout(180_000);

const panel = (page: Page) => page.getByTestId("voice-recorder");

test("a recording heard but not read shows what was heard, and typing mends it", async ({ page }) => {
  await signInAs(page, uniqueEmail("voice-heard"));
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  await dictate(page, wav, { leave: /recording|processing/, timeout: 90_000 });
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  await expect(page.getByTestId("voice-error")).toHaveText("No expense was recognized. Speak a little more clearly and try again.");
  const heard = page.getByTestId("voice-heard");
  await expect(heard).toContainText(/^Heard: “.+”/);
  const transcript = /^Heard: “(.+)”/.exec((await heard.locator("p").textContent())!)![1];

  await heard.getByRole("button", { name: "Correct by typing" }).click();
  const field = panel(page).getByLabel("Type what you spent");
  await expect(field).toHaveValue(transcript);
  await expect(field).toBeFocused();
  await expect(page.getByTestId("voice-heard")).toHaveCount(0);

  await field.fill("coffee 4 dollars");
  await field.press("Enter");
  await expect(panel(page)).toHaveAttribute("data-phase", "review", { timeout: 30_000 });
  await panel(page).getByRole("button", { name: "Save (1)" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "saved", { timeout: 15_000 });
  const u = await signedInUser(page);
  expect(await restRows(u.token, "expenses", "select=amount,item,raw_transcript&deleted_at=is.null")).toEqual([
    { amount: 4, item: expect.stringMatching(/coffee/i), raw_transcript: "coffee 4 dollars" },
  ]);
});

for (const size of [
  { width: 390, height: 640 },
  { width: 1280, height: 720 },
]) {
  test(`a spoken correction's recorder comes into sight at ${size.width}×${size.height}`, async ({ page }) => {
    await page.setViewportSize(size);
    await signInAs(page, uniqueEmail("voice-scroll"));
    const field = panel(page).getByLabel("Type what you spent");
    await field.fill("coffee 4 dollars, a taxi 18 dollars, bread 2 dollars and a book 15 dollars");
    await field.press("Enter");
    await expect(panel(page)).toHaveAttribute("data-phase", "review", { timeout: 30_000 });
    await expect(page.getByTestId("voice-item")).toHaveCount(4);
    await panel(page).getByRole("button", { name: "Correct by voice" }).click();
    await expect(panel(page)).toHaveAttribute("data-phase", "recording");
    await expect(page.getByTestId("voice-timer")).toBeInViewport();
    await expect(panel(page).getByRole("button", { name: "Finish" })).toBeInViewport();
    await panel(page).getByRole("button", { name: "Cancel" }).click();
    await expect(panel(page)).toHaveAttribute("data-phase", "review");
  });
}
