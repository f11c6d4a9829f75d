// Voice capture end to end in Chromium: the fake microphone plays an English sentence spoken
// by espeak-ng; the real backend transcribes, interprets and stores.
import { test, expect, signInAs, uniqueEmail } from "./fixtures";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "./fixtures/chromium";
import { PUBLISHABLE_KEY, accessToken, restRows } from "./fixtures/voice/rest";
import { fakeMicrophoneArgs, speak } from "./fixtures/voice/speech";
import { dictate as dictateFile } from "./fixtures/voice/recorder";
import { audioAuditState, installAudioAudit } from "./fixtures/voice/audit";
import { parseMultipart } from "./fixtures/voice/multipart";
import type { Page } from "@playwright/test";

// Measured with pocketsphinx: this phrasing is recognised word for word (the shorter
// "Coffee twelve dollars and taxi thirty five dollars" loses "coffee" and gains a "sixty").
const SENTENCE = "I spent twelve dollars on coffee and thirty five dollars on a taxi";
// The fake microphone plays the file in a loop: a long silence after the sentence lets the
// recording end before the sentence starts again.
const TAIL_SILENCE = 3;
const wav = speak("spent-coffee-taxi-tail", SENTENCE, { tailSilence: TAIL_SILENCE });

test.use({
  launchOptions: { executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS, ...fakeMicrophoneArgs(wav.path)] },
});

test.beforeEach(async ({ page }) => {
  await page.addInitScript(installAudioAudit);
});

const panel = (page: Page) => page.getByTestId("voice-recorder");
const phase = (page: Page) => panel(page).getAttribute("data-phase");
const cards = (page: Page) => page.getByTestId("voice-item");

/** Starts a recording, lets the whole sentence play, and finishes it. */
const dictate = (page: Page, startLabel: RegExp | string = "Start recording") => dictateFile(page, wav, { startLabel });

async function waitForReview(page: Page) {
  await expect(panel(page)).toHaveAttribute("data-phase", /review|ready/, { timeout: 30_000 });
  const error = page.getByTestId("voice-error");
  if (await error.isVisible()) throw new Error(`interpretation failed: ${await error.textContent()}`);
  await expect(panel(page)).toHaveAttribute("data-phase", "review");
}

test("the recorder meters the microphone through the audio context and releases it", async ({ page }) => {
  await signInAs(page, uniqueEmail("voice-meter"));
  await page.route("**/functions/v1/ai-process", (route) =>
    route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ transcript: "x", expenses: [] }) }),
  );
  await panel(page).getByRole("button", { name: "Start recording", exact: true }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "recording");
  // Bar 8 at the floor level 0.12 is 15.90 px; the played speech must lift it and make it move.
  const heights = await page.getByTestId("voice-level").evaluate(async (meter) => {
    const bar = meter.children[8] as HTMLElement;
    const seen: number[] = [];
    for (let i = 0; i < 60; i++) {
      seen.push(parseFloat(bar.style.height));
      await new Promise((r) => setTimeout(r, 50));
    }
    return seen;
  });
  expect(Math.max(...heights)).toBeGreaterThan(16.5);
  expect(Math.max(...heights) - Math.min(...heights)).toBeGreaterThan(0.5);
  const during = await page.evaluate(audioAuditState);
  expect(during).toMatchObject({ streams: 1, liveTracks: 1, openContexts: 1, recorders: 1, recordingFromMicrophone: false });

  await panel(page).getByRole("button", { name: "Cancel" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  expect(await page.evaluate(audioAuditState)).toMatchObject({ liveTracks: 0, openContexts: 0 });

  await dictate(page);
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
  await expect(page.getByTestId("voice-error")).toHaveText("No expense was recognized. Speak a little more clearly and try again.");
  expect(await page.evaluate(audioAuditState)).toMatchObject({ streams: 2, liveTracks: 0, contexts: 2, openContexts: 0 });

  // Leaving the Home screen in the middle of a recording closes the microphone too.
  await panel(page).getByRole("button", { name: "Start recording", exact: true }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "recording");
  expect(await page.evaluate(audioAuditState)).toMatchObject({ streams: 3, liveTracks: 1, openContexts: 1 });
  await page.getByRole("link", { name: "Stats" }).click();
  await expect(panel(page)).toHaveCount(0);
  await expect.poll(() => page.evaluate(audioAuditState)).toMatchObject({ streams: 3, liveTracks: 0, contexts: 3, openContexts: 0 });
});

test("the example hint changes every six seconds and slides in", async ({ page }) => {
  await signInAs(page, uniqueEmail("voice-hint"));
  await expect(page.getByTestId("voice-hint")).toContainText("Groceries at Carrefour");
  // Read the animation in the page the moment the text changes: polling from the test could
  // arrive after the 420 ms slide-in has already ended on a busy machine.
  const change = await page.evaluate(
    () =>
      new Promise<{ text: string; elapsed: number; animations: { duration: unknown; first: Keyframe }[] }>(
        (resolve, reject) => {
          const started = performance.now();
          const query = () => document.querySelector('[data-testid="voice-hint"]');
          const before = query()?.textContent;
          const timer = setTimeout(() => {
            observer.disconnect();
            reject(new Error("the hint did not change within 8 s"));
          }, 8000);
          const observer = new MutationObserver(() => {
            const el = query();
            if (!el || el.textContent === before) return;
            observer.disconnect();
            clearTimeout(timer);
            resolve({
              text: el.textContent ?? "",
              elapsed: performance.now() - started,
              animations: el.getAnimations().map((a) => {
                const effect = a.effect as KeyframeEffect;
                return { duration: effect.getTiming().duration, first: effect.getKeyframes()[0] };
              }),
            });
          });
          observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        },
      ),
  );
  expect(change.text).toContain("Taxi to work");
  expect(change.elapsed).toBeGreaterThan(3000);
  expect(change.animations).toHaveLength(1);
  expect(change.animations[0].duration).toBe(420);
  expect(change.animations[0].first).toMatchObject({ transform: "translateX(18px)", opacity: "0" });
});

test("the rotating hint never changes the panel's height, in any language", async ({ page }) => {
  // A window where some hints take one line and others two.
  await page.setViewportSize({ width: 900, height: 800 });
  await signInAs(page, uniqueEmail("voice-hint-height"));
  await page.clock.install();
  for (const locale of ["en", "fr", "es", "ar"]) {
    await page.goto(page.url().replace(/\/(en|fr|es|ar)\/account/, `/${locale}/account`));
    await expect(panel(page)).toHaveAttribute("data-phase", "ready");
    const seen: { text: string; panel: number; below: number }[] = [];
    for (let turn = 0; turn < 4; turn++) {
      if (turn > 0) await page.clock.fastForward(6000);
      await expect.poll(async () => (await page.getByTestId("voice-hint").textContent()) !== seen.at(-1)?.text).toBe(true);
      // after the 420 ms slide-in
      await page.clock.fastForward(500);
      const box = (await panel(page).boundingBox())!;
      const next = (await page.getByTestId("voice-recorder").evaluate((el) => el.nextElementSibling?.getBoundingClientRect().top ?? -1));
      seen.push({ text: (await page.getByTestId("voice-hint").textContent())!, panel: box.height, below: next });
    }
    expect(new Set(seen.map((s) => s.text)).size, locale).toBe(4);
    expect(new Set(seen.map((s) => s.panel)).size, `${locale}: ${JSON.stringify(seen)}`).toBe(1);
    expect(new Set(seen.map((s) => s.below)).size, `${locale}: ${JSON.stringify(seen)}`).toBe(1);
  }
});

test("the request carries the recording and the fields in order", async ({ page }) => {
  await signInAs(page, uniqueEmail("voice-request"));
  const token = await accessToken(page);
  const requests: { headers: Record<string, string>; body: Buffer }[] = [];
  await page.route("**/functions/v1/ai-process", async (route) => {
    const req = route.request();
    // The panel also asks the function what it can hear (a GET); only the recording is looked at.
    if (req.method() !== "POST") return route.continue();
    requests.push({ headers: await req.allHeaders(), body: req.postDataBuffer()! });
    await route.fulfill({
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({
        transcript: "coffee twelve dollars",
        expenses: [{ amount: 12, currency: "usd", item: "Coffee", is_debt: true, is_recurring: true }],
      }),
    });
  });
  await dictate(page);
  await waitForReview(page);
  expect(requests).toHaveLength(1);
  const { headers, body } = requests[0];
  expect(headers["authorization"]).toBe(`Bearer ${token}`);
  expect(headers["apikey"]).toBe(PUBLISHABLE_KEY);
  expect(headers["x-client-info"]).toBeUndefined(); // a plain request, not the client library's
  expect(headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
  const parts = parseMultipart(body, headers["content-type"]);
  expect(parts.map((p) => p.name)).toEqual(["audio", "provider", "wallets", "categories", "currencies", "dictionaryHints", "correctionMappings", "localDate", "timeZone"]);
  const audio = parts[0];
  expect(audio.contentType).toBe("audio/webm;codecs=opus");
  expect(audio.fileName).toBe("voice-expense.webm");
  expect(audio.body.length).toBeGreaterThan(8000);
  expect(audio.body.subarray(0, 4).toString("hex")).toBe("1a45dfa3"); // EBML header of WebM
  expect(parts[1].body.toString()).toBe("groq_whisper");
  for (const p of parts.slice(2, 7)) expect(() => JSON.parse(p.body.toString())).not.toThrow();
  // The device's own day and zone, so "today" and "yesterday" are the user's.
  expect(parts[7].body.toString()).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  expect(parts[8].body.toString()).toBe(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone));
  const categories = JSON.parse(parts[3].body.toString()) as { names: Record<string, string> }[];
  for (const c of categories) expect(Object.keys(c.names)).toEqual(["en"]);

  // The answer's item was marked both: it is a debt, not recurring.
  await expect(cards(page)).toHaveCount(1);
  await expect(cards(page).first().getByTestId("voice-item-kind")).toHaveText("Debt");
  await expect(cards(page).first().getByRole("button", { name: "Remove" })).toHaveCount(0);

  // A correction sends the shown transcript and items after the usual fields.
  await panel(page).getByRole("button", { name: "Correct by voice" }).click();
  await expect(page.getByText("Dictate only the correction…")).toBeVisible();
  await panel(page).getByRole("button", { name: "Finish" }).click();
  await waitForReview(page);
  const second = parseMultipart(requests[1].body, requests[1].headers["content-type"]);
  expect(second.map((p) => p.name).slice(-2)).toEqual(["originalTranscript", "currentExpenses"]);
  expect(second.at(-2)!.body.toString()).toBe("coffee twelve dollars");
  expect(JSON.parse(second.at(-1)!.body.toString())).toMatchObject([{ amount: 12, item: "Coffee", is_debt: true, is_recurring: false, frequency: null }]);
  await expect(page.getByTestId("voice-transcript")).toHaveText("coffee twelve dollars [Correction: coffee twelve dollars]");
  expect(await page.evaluate(audioAuditState)).toMatchObject({ liveTracks: 0, openContexts: 0 });
});

test("a spoken sentence is transcribed, reviewed, edited, corrected and saved to the Home screen", async ({ page }) => {
  await signInAs(page, uniqueEmail("voice-e2e"));
  await dictate(page);
  await waitForReview(page);
  // What the recogniser makes of captured audio varies a little from run to run (the capture's
  // timing differs; its accuracy is measured by the speech benchmark): the first item's word and
  // amount are only required to be there, the taxi's exactly.
  const transcript = (await page.getByTestId("voice-transcript").textContent())!.toLowerCase();
  expect(transcript).toContain("taxi");
  await expect(cards(page)).toHaveCount(2);
  const amount = (k: number) => cards(page).nth(k).getByLabel("Amount");
  const description = (k: number) => cards(page).nth(k).getByLabel("Description");
  expect(Number(await amount(0).inputValue())).toBeGreaterThan(0);
  await expect(amount(1)).toHaveValue("35");
  await expect(description(0)).not.toHaveValue("");
  await expect(description(1)).toHaveValue(/taxi/i);
  await expect(cards(page).nth(0).getByLabel("Currency")).toHaveValue("USD");

  // An edit by hand, then a spoken correction that answers with the whole list again.
  await amount(0).fill("99");
  await cards(page).nth(1).getByLabel("Note").fill("to the office");
  await dictate(page, "Correct by voice");
  await waitForReview(page);
  await expect(page.getByTestId("voice-transcript")).toHaveText(/\[Correction: .+\]$/);
  const count = await cards(page).count();
  expect(count).toBeGreaterThanOrEqual(1);

  await panel(page).getByRole("button", { name: `Save (${count})` }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "saved", { timeout: 15_000 });
  await expect(panel(page)).toContainText(`${count} item(s) synced.`);

  const token = await accessToken(page);
  const rows = await restRows<{ id: string; item: string; amount: number; raw_transcript: string }>(
    token,
    "expenses",
    "select=id,item,amount,raw_transcript&deleted_at=is.null",
  );
  expect(rows).toHaveLength(count);
  for (const r of rows) expect(r.raw_transcript).toMatch(/\[Correction: /);
  const table = page.getByTestId("expense-table");
  for (const r of rows) await expect(table.getByText(r.item, { exact: true })).toBeVisible();
  await panel(page).getByRole("button", { name: "Done" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
});

test("a save whose debts write fails shows the saving text and a retry writes each row once", async ({ page }) => {
  await signInAs(page, uniqueEmail("voice-retry"));
  // Recognition is covered above; here the answer is fixed so the writes are the subject.
  await page.route("**/functions/v1/ai-process", (route) =>
    route.fulfill({
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({
        transcript: "internet 250 dirhams every month and I lent Sara 50 dollars",
        expenses: [
          { amount: 250, currency: "MAD", item: "Internet", is_recurring: true, frequency: "monthly", date: "2024-01-31" },
          { amount: "50", currency: "usd", item: "Lunch money", merchant: "Sara", is_debt: true, due_date: "2024-03-01" },
        ],
      }),
    }),
  );
  await dictate(page);
  await waitForReview(page);
  await expect(cards(page)).toHaveCount(2);
  await expect(cards(page).nth(0).getByTestId("voice-item-kind")).toHaveText("Recurring");
  await expect(cards(page).nth(1).getByTestId("voice-item-kind")).toHaveText("Debt");
  await cards(page).nth(0).getByLabel("Note").fill("fibre");

  let refused = 0;
  await page.route("**/rest/v1/debts*", async (route) => {
    if (route.request().method() === "POST") {
      refused++;
      return route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ message: "refused by the test" }) });
    }
    return route.continue();
  });
  await panel(page).getByRole("button", { name: "Save (2)" }).click();
  await expect(page.getByTestId("voice-error")).toHaveText("Saving failed. You can retry without creating duplicates.");
  await expect(panel(page)).toHaveAttribute("data-phase", "review");
  expect(refused).toBe(1);

  const token = await accessToken(page);
  const expensesAfterFailure = await restRows<{ id: string; note: string }>(token, "expenses", "select=id,note");
  expect(expensesAfterFailure).toHaveLength(1); // the first write went through
  expect(await restRows(token, "debts", "select=id")).toHaveLength(0);
  expect(await restRows(token, "recurring_expenses", "select=id")).toHaveLength(0);

  // An edit between the attempts updates the row already written.
  await cards(page).nth(0).getByLabel("Note").fill("fibre 1 Gb");
  await page.unroute("**/rest/v1/debts*");
  await panel(page).getByRole("button", { name: "Save (2)" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "saved", { timeout: 15_000 });
  await expect(panel(page)).toContainText("2 item(s) synced.");

  const expenses = await restRows<{ id: string; note: string; amount: number; currency: string }>(token, "expenses", "select=id,note,amount,currency");
  const debts = await restRows<Record<string, unknown>>(token, "debts", "select=id,amount,currency,description,person,direction,due_date,is_settled");
  const recurring = await restRows<Record<string, unknown>>(token, "recurring_expenses", "select=id,frequency,day_of_month,next_due_date,is_active");
  expect(expenses).toEqual([{ id: expensesAfterFailure[0].id, note: "fibre 1 Gb", amount: 250, currency: "MAD" }]);
  expect(debts).toHaveLength(1);
  expect(debts[0]).toMatchObject({ amount: 50, currency: "USD", description: "Lunch money", person: "Sara", direction: "unspecified", due_date: "2024-03-01", is_settled: false });
  expect(debts[0].id).toMatch(/^voice-debt-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  expect(recurring).toEqual([
    { id: `voice-recurring-${expenses[0].id}`, frequency: "monthly", day_of_month: 31, next_due_date: "2024-02-29", is_active: true },
  ]);

  await panel(page).getByRole("button", { name: "Done" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "ready");
});

test("a debt and a recurring payment saved by voice appear on the Debts and Recurring screens", async ({ page }) => {
  await signInAs(page, uniqueEmail("voice-screens"));
  // Both screens are seen empty first, so only the save's invalidation can bring the rows in.
  const nav = (name: string) => page.getByRole("navigation").getByRole("link", { name, exact: true });
  await nav("Debts").click();
  await expect(page.getByTestId("debts-empty")).toBeVisible();
  await nav("Recurring").click();
  await expect(page.getByTestId("recurring-empty")).toBeVisible();
  await nav("Home").click();

  await page.route("**/functions/v1/ai-process", (route) =>
    route.fulfill({
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({
        transcript: "spotify ten euros every month and I owe Karim 20 dollars",
        expenses: [
          { amount: 10, currency: "EUR", item: "Spotify", category: "entertainment", is_recurring: true, frequency: "monthly", date: "2024-05-31" },
          { amount: 20, currency: "USD", item: "Dinner", merchant: "Karim", is_debt: true, due_date: "2024-06-15" },
        ],
      }),
    }),
  );
  await dictate(page);
  await waitForReview(page);
  await expect(cards(page)).toHaveCount(2);
  await panel(page).getByRole("button", { name: "Save (2)" }).click();
  await expect(panel(page)).toHaveAttribute("data-phase", "saved", { timeout: 15_000 });

  await nav("Debts").click();
  const debt = page.getByTestId("debts-active").getByTestId("debt-row");
  await expect(debt).toHaveCount(1);
  await expect(debt.getByTestId("debt-description")).toHaveText("Dinner");
  await expect(debt.getByTestId("debt-person")).toHaveText("Karim");
  await expect(debt.getByTestId("debt-amount")).toHaveText("$20.00");
  await expect(debt.getByTestId("debt-badge")).toHaveText("Overdue"); // due in 2024

  await nav("Recurring").click();
  const recurring = page.getByTestId("recurring-card");
  await expect(recurring).toHaveCount(1);
  await expect(recurring.getByTestId("recurring-item")).toHaveText("Spotify");
  await expect(recurring.getByTestId("recurring-amount")).toHaveText("€10.00");
  await expect(recurring.getByTestId("recurring-frequency")).toHaveText("Monthly");
  await expect(recurring.getByTestId("recurring-next")).toHaveText("Next: 6/30/2024");
  await expect(recurring.getByTestId("recurring-names")).toHaveText("Entertainment · Personal");
});
