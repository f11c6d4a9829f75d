// The voice panel names, before a recording, a spoken language the real backend cannot hear
// (no transcription service is set up for the test backend: only the offline English recogniser).
import { expect, signInAs, test, uniqueEmail } from "./fixtures";
import { restWrite, signedInUser } from "./fixtures/voice/rest";

test("a spoken language the backend cannot hear is named before recording, in the interface's language", async ({ page }) => {
  await signInAs(page, uniqueEmail("unheard-language"));
  const u = await signedInUser(page);
  const panel = page.getByTestId("voice-recorder");
  await expect(panel).toHaveAttribute("data-phase", "ready");
  // English, the language the offline recogniser hears: nothing to say.
  await restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { transcription_language: "en" });
  await page.reload();
  await expect(panel).toHaveAttribute("data-phase", "ready");
  await expect(page.getByTestId("voice-unheard-language")).toHaveCount(0);

  await restWrite(u, "PATCH", `settings?user_id=eq.${u.id}`, { transcription_language: "es" });
  await page.reload();
  await expect(page.getByTestId("voice-unheard-language")).toContainText("Speech in Spanish cannot be understood here");
  // Recording is still offered.
  await expect(panel.getByRole("button", { name: "Start recording", exact: true })).toBeEnabled();

  // The same in French, with the language named in French.
  await page.goto(page.url().replace("/en/", "/fr/"));
  await expect(page.getByTestId("voice-unheard-language")).toContainText("La parole en espagnol ne peut pas être comprise ici");
});
