// Stats agrees with Home at once: an expense deleted or edited on Home is gone from, or changed
// in, Stats' figures on the next visit, without waiting for the cached figures to grow old.
import { expect, signInAs, test, uniqueEmail } from "./fixtures";
import { restWrite, signedInUser } from "./fixtures/voice/rest";

test("an expense deleted on Home changes Stats' total at once", async ({ page }) => {
  await signInAs(page, uniqueEmail("figures-agree"));
  const u = await signedInUser(page);
  const today = await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });
  for (const [item, amount] of [["Figures lunch", 10], ["Figures taxi", 20]] as const)
    await restWrite(u, "POST", "expenses", { user_id: u.id, amount, currency: "USD", amount_usd: amount, rate_to_usd: 1, item, date: today });
  await page.reload();
  const nav = page.getByRole("navigation");
  await nav.getByRole("link", { name: "Stats", exact: true }).click();
  const total = page.getByTestId("stats-total");
  await expect(total).toHaveText(/30/);

  await nav.getByRole("link", { name: "Home", exact: true }).click();
  const rows = page.getByTestId("expense-row");
  const lunch = rows.filter({ hasText: "Figures lunch" });
  await lunch.hover();
  await lunch.getByRole("button", { name: "Delete expense" }).click();
  await page.getByTestId("expense-delete-dialog").getByRole("button", { name: "Delete", exact: true }).click();
  await expect(lunch).toHaveCount(0);
  await nav.getByRole("link", { name: "Stats", exact: true }).click();
  await expect(total).toHaveText(/20/);
  await expect(total).not.toHaveText(/30/);
});
