// The CSV export in the real window under Xvfb: a user signed in through the link hand-over
// stores an expense, opens Stats and exports; the file lands in the download folder the user's
// XDG settings name, byte for byte as written, under its UTC-dated name.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "@playwright/test";
import type { RunningBackend } from "../fixtures/backend";
import { outbox, resolveMagicLink, waitForMagicLink } from "../fixtures";
import { FILL_SIGN_IN, Window, freshUser, screenshot, startDesktopBackend } from "./window";

const PUBLISHABLE_KEY = process.env.PENNIX_E2E_PUBLISHABLE_KEY ?? "sb_publishable_pennix_local_5f2c1e0b";

/** Signs in, stores one expense dated `today`, opens Stats and exports it. */
function userScript(email: string, today: string): string {
  return `(() => {
  const EMAIL = ${JSON.stringify(email)};
  const TODAY = ${JSON.stringify(today)};
  const BACKEND = ${JSON.stringify(backend.url)};
  const KEY = ${JSON.stringify(PUBLISHABLE_KEY)};
  ${FILL_SIGN_IN}
  let submitted = false, seeding = false, exporting = false, confirmed = false;
  const session = () => {
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i);
      if (k.startsWith("sb-") && k.endsWith("-auth-token")) return JSON.parse(localStorage.getItem(k));
    }
    return null;
  };
  setInterval(() => {
    const path = location.pathname;
    if (path.startsWith("/en/sign-in")) {
      if (!submitted) submitted = fillSignIn(EMAIL);
      if (document.querySelector('[data-testid="sign-in-card"] svg.lucide-mail')) console.log("[e2e] link requested for " + EMAIL);
      return;
    }
    const s = session();
    if (/^\\/en\\/account\\/?$/.test(path) && s && !seeding) {
      seeding = true;
      const row = {
        id: crypto.randomUUID(), user_id: s.user.id, date: TODAY, item: "Coffee, large", amount: 12.5,
        currency: "USD", category_id: null, wallet_id: null, merchant: 'Café "Le Nil"',
        note: "سطر\\nline two\\rend", amount_usd: 4.25,
      };
      fetch(BACKEND + "/rest/v1/expenses", {
        method: "POST",
        headers: { apikey: KEY, Authorization: "Bearer " + s.access_token, "Content-Type": "application/json" },
        body: JSON.stringify(row),
      }).then((r) => {
        console.log("[e2e] seeded " + r.status);
        location.assign("/en/account/dashboard/");
      });
      return;
    }
    if (path.startsWith("/en/account/dashboard")) {
      const button = document.querySelector('[data-testid="export-button"]');
      if (button && !exporting) { exporting = true; console.log("[e2e] export offered"); button.click(); }
      const confirm = document.querySelector('[data-testid="export-confirm"]');
      if (confirm && !confirmed) { confirmed = true; confirm.click(); console.log("[e2e] export confirmed"); }
    }
  }, 250);
})();`;
}

let backend: RunningBackend;
const homes: string[] = [];
const windows: Window[] = [];

test.beforeAll(async () => {
  backend = await startDesktopBackend();
});

test.afterAll(async () => {
  for (const w of windows) await w.close();
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("the exported file lands in the user's download folder, byte for byte", async () => {
  const email = `desktop-export-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile, home } = freshUser(homes);
  // The window runs on UTC, so its local day and the file name's UTC day agree.
  env.TZ = "UTC";
  const today = new Date().toISOString().slice(0, 10);
  // The user's own choice of download folder, as the XDG user directories name it.
  const downloads = join(home, "Fetched files");
  mkdirSync(join(env.XDG_CONFIG_HOME!), { recursive: true });
  writeFileSync(join(env.XDG_CONFIG_HOME!, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="$HOME/Fetched files"\n`);
  writeFileSync(scriptFile, userScript(email, today));
  const known = new Set((await outbox()).map((m) => m.id));

  const main = new Window({ ...env, LANG: "C.UTF-8" });
  windows.push(main);
  await main.waitFor(`[e2e] link requested for ${email}`);
  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  const second = new Window(env, [address]);
  expect(await second.exit(30_000)).toBe(0);

  await main.waitFor("[e2e] seeded 201");
  await main.waitFor("[e2e] export confirmed");
  await main.waitFor("download saved to");
  const name = `pennix-expenses-${today}.csv`;
  const file = join(downloads, name);
  await expect.poll(() => existsSync(file) && readdirSync(downloads).every((f) => !f.endsWith(".wkdownload")), { timeout: 30_000 }).toBe(true);
  await expect
    .poll(() => readFileSync(file).toString("utf8"), { timeout: 10_000 })
    .toBe(
      "Date,Item,Amount,Currency,Category,Wallet,Merchant,Note,Amount (USD)\n" +
        `${today},"Coffee, large",12.5,USD,,,"Café ""Le Nil""","سطر\nline two\rend",4.25`,
    );
  expect(readFileSync(file).subarray(0, 4).toString("latin1")).toBe("Date");
  const shot = await screenshot("export-stats");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await main.close();
});
