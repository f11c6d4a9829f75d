// The add form's date is the day it opens: a Home screen left open past midnight offers the new
// day, and a date chosen in an opening that was closed without saving is not kept.
import { appUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";

test.use({ timezoneId: "UTC" });

test("a form opened after midnight offers the new day; a chosen date goes with its opening", async ({ page }) => {
  await signInAs(page, uniqueEmail("add-date"));
  await page.clock.install({ time: new Date("2024-03-17T23:50:00Z") });
  await page.goto(appUrl("/en/account/"));
  const add = page.getByTestId("expense-add-dialog");
  const open = async () => {
    await page.getByRole("button", { name: "Add manually" }).click();
    await expect(add.getByRole("heading", { name: "Add expense" })).toBeVisible();
  };
  const close = async () => {
    await page.keyboard.press("Escape");
    await expect(add).toBeHidden();
  };
  await open();
  await expect(add.getByLabel("Date")).toHaveValue("2024-03-17");
  await close();

  await page.clock.fastForward("20:00");
  await open();
  await expect(add.getByLabel("Date")).toHaveValue("2024-03-18");
  // A date the user picks is the opening's own: the next opening offers the day it opens.
  await add.getByLabel("Date").fill("2024-03-01");
  await close();
  await page.clock.fastForward("24:00:00");
  await open();
  await expect(add.getByLabel("Date")).toHaveValue("2024-03-19");
});
