// Importing bank statements against the real backend, with a new account's starter categories
// and wallets: a CSV file mapped by hand, previewed, reviewed and stored in one call; Home's
// figures include the rows; the same file read again stores nothing; the import is undone; OFX
// and CAMT files are read without mapping; a damaged file is refused with nothing stored.
import type { Page } from "@playwright/test";
import { backendUrl, expect, signInAs, test, uniqueEmail } from "./fixtures";
import { signedInUser as session, type SignedInUser as Session } from "./fixtures/voice/rest";

const PUBLISHABLE_KEY = process.env.PENNIX_E2E_PUBLISHABLE_KEY ?? "sb_publishable_pennix_local_5f2c1e0b";

test.use({ timezoneId: "UTC" });

async function rest<T>(s: Session, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(new URL(`/rest/v1/${path}`, backendUrl()), {
    method,
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${s.token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}

interface StoredExpense {
  amount: number;
  currency: string;
  item: string;
  merchant: string | null;
  category_id: string | null;
  wallet_id: string | null;
  date: string;
  import_id: string | null;
  bank_ref: string | null;
  deleted_at: string | null;
}

const stored = (s: Session) => rest<StoredExpense[]>(s, "GET", "expenses?select=*&order=date.asc,item.asc");
const live = async (s: Session) => (await stored(s)).filter((e) => e.deleted_at === null);

const summary = (page: Page, key: "total" | "count") => page.getByTestId(`summary-${key}`).getByTestId("summary-value");

function today(): { iso: string; dmy: string } {
  const iso = new Date().toISOString().slice(0, 10);
  const [y, m, d] = iso.split("-");
  return { iso, dmy: `${d}/${m}/${y}` };
}

const LONG_NAME = "Abonnement annuel à la médiathèque intercommunale des quatre vallées, cotisation famille nombreuse, carte supplémentaire et frais de dossier";
const ARABIC = "بقالة الحي — خضر وفواكه";

/** A bank's CSV: semicolons, decimal commas, thousands points, a header the guess cannot read. */
function csvFile(): Buffer {
  const { dmy } = today();
  const lines = [
    "Jour;Texte;Tiers;Somme;Dev",
    `${dmy};CB CARREFOUR CITY;Carrefour;-12,50;USD`,
    `${dmy};${ARABIC};Épicerie;-1.234,56;USD`,
    `${dmy};"${LONG_NAME}";;-7,25;USD`,
    `${dmy};VIREMENT SALAIRE;Employeur;2.500,00;USD`,
    // A day above 12 settles the order of day and month for the whole file.
    "25/11/2025;PHARMACIE DU CENTRE;;-18,90;USD",
  ];
  return Buffer.from(lines.join("\r\n"), "utf8");
}

async function openImport(page: Page) {
  await page.getByTestId("bank-import-open").click();
  await expect(page.getByTestId("bank-import-dialog")).toBeVisible();
}

async function chooseFile(page: Page, name: string, buffer: Buffer) {
  await page.getByTestId("bank-import-file").setInputFiles({ name, mimeType: "application/octet-stream", buffer });
}

test("a CSV statement is mapped, previewed, reviewed and stored once; Home counts it; undo takes it back", async ({ page }) => {
  await signInAs(page, uniqueEmail("bank"));
  const s = await session(page);
  await expect(summary(page, "count")).toHaveText("0");

  await openImport(page);
  await chooseFile(page, "releve.csv", csvFile());
  const map = page.getByTestId("bank-import-map");
  await expect(map).toBeVisible();
  // The user says which column holds what.
  await page.getByTestId("bank-map-date").selectOption({ label: "Jour" });
  await page.getByTestId("bank-map-amount").selectOption({ label: "Somme" });
  await page.getByTestId("bank-map-description").selectOption({ label: "Texte" });
  await page.getByTestId("bank-map-payee").selectOption({ label: "Tiers" });
  await page.getByTestId("bank-map-currency").selectOption({ label: "Dev" });
  const preview = page.getByTestId("bank-import-preview");
  await expect(preview).toContainText("CB CARREFOUR CITY");
  await expect(preview).toContainText("-1234.56 USD");
  await expect(preview).toContainText(ARABIC);
  await page.getByTestId("bank-import-continue").click();

  const review = page.getByTestId("bank-import-review");
  await expect(review).toBeVisible();
  // Money in is left out by default.
  await expect(page.getByTestId("bank-import-summary")).toContainText("5 rows read, 4 ticked for import.");
  await expect(page.locator('[data-testid="bank-import-row"][data-credit]')).toHaveCount(1);
  await page.getByTestId("bank-import-wallet").selectOption({ label: "Business" });
  await page.getByTestId("bank-import-submit").click();
  await expect(page.getByTestId("bank-import-done")).toContainText("4 expenses imported.");

  const rows = await live(s);
  expect(rows.map((e) => [e.amount, e.currency, e.wallet_id])).toEqual(
    expect.arrayContaining([
      [12.5, "USD", "business"],
      [1234.56, "USD", "business"],
      [7.25, "USD", "business"],
      [18.9, "USD", "business"],
    ]),
  );
  expect(rows).toHaveLength(4);
  expect(new Set(rows.map((e) => e.import_id)).size).toBe(1);
  expect(rows.find((e) => e.item === "CB CARREFOUR CITY")).toMatchObject({ category_id: "groceries", merchant: "Carrefour" });
  expect(rows.find((e) => e.item === "PHARMACIE DU CENTRE")).toMatchObject({ category_id: "health", date: "2025-11-25" });
  expect(rows.find((e) => e.item === LONG_NAME)).toBeTruthy();
  expect(rows.find((e) => e.item === ARABIC)).toMatchObject({ merchant: "Épicerie" });

  // Home: this month's three rows (the November one lies outside the period).
  await page.keyboard.press("Escape");
  await expect(summary(page, "count")).toHaveText("3");
  await expect(summary(page, "total")).toHaveText("$1,254.31");

  // The same file again: the mapping is remembered, every row is marked as imported, nothing is sent.
  await openImport(page);
  await page.getByTestId("bank-import-another").click();
  await chooseFile(page, "releve.csv", csvFile());
  await expect(page.getByTestId("bank-map-description")).toHaveValue("1");
  await expect(page.getByTestId("bank-map-payee")).toHaveValue("2");
  await page.getByTestId("bank-import-continue").click();
  await expect(page.locator('[data-testid="bank-import-row"][data-known]')).toHaveCount(4);
  await expect(page.getByTestId("bank-import-summary")).toContainText("5 rows read, 0 ticked for import.");
  await expect(page.getByTestId("bank-import-submit")).toBeDisabled();
  // Sent anyway, straight to the backend, the same references store nothing.
  const again = await rest<{ stored: number; skipped: string[] }>(s, "POST", "rpc/import_bank_expenses", {
    p_import_id: "again",
    p_rows: rows.map((e) => ({ amount: e.amount, currency: e.currency, item: e.item, date: e.date, bank_ref: e.bank_ref })),
  });
  expect(again.stored).toBe(0);
  expect(again.skipped).toHaveLength(4);
  expect(await live(s)).toHaveLength(4);

  // Undo from the same dialog: the rows are deleted the way every expense is.
  await page.getByRole("button", { name: "Back" }).click();
  await page.getByTestId("bank-import-undo").click();
  await expect(page.getByTestId("bank-import-notice")).toHaveText("Import undone: 4 expenses removed.");
  expect(await live(s)).toHaveLength(0);
  const all = await stored(s);
  expect(all).toHaveLength(4);
  expect(all.every((e) => e.deleted_at !== null)).toBe(true);
  await page.keyboard.press("Escape");
  await expect(summary(page, "count")).toHaveText("0");
});

function ofxFile(): Buffer {
  const d = today().iso.replaceAll("-", "");
  return Buffer.from(
    `OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>MAD\n<BANKACCTFROM><BANKID>1<ACCTID>22</BANKACCTFROM><BANKTRANLIST>\n` +
      `<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>${d}<TRNAMT>-240.00<FITID>F1<NAME>MARJANE\n</STMTTRN>\n` +
      `<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>${d}<TRNAMT>-35.50<FITID>F2<NAME>PETIT TAXI<MEMO>Course gare\n</STMTTRN>\n` +
      `</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n`,
    "latin1",
  );
}

function camtFile(): Buffer {
  const d = today().iso;
  return Buffer.from(`<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt><Stmt><Acct><Id><IBAN>FR76300</IBAN></Id><Ccy>EUR</Ccy></Acct>
<Ntry><Amt Ccy="EUR">30.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>${d}</Dt></BookgDt><AcctSvcrRef>B1</AcctSvcrRef>
<NtryDtls><TxDtls><Amt Ccy="EUR">10.00</Amt><RmtInf><Ustrd>Water</Ustrd></RmtInf></TxDtls><TxDtls><Amt Ccy="EUR">20.00</Amt><RmtInf><Ustrd>Power</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>
</Stmt></BkToCstmrStmt></Document>`);
}

test("OFX and CAMT statements need no mapping; a damaged file is refused and stores nothing", async ({ page }) => {
  await signInAs(page, uniqueEmail("bank-ofx"));
  const s = await session(page);
  await openImport(page);

  const cut = ofxFile().subarray(0, ofxFile().indexOf("<FITID>F2"));
  // The file is read off the page's thread.
  const worker = page.waitForEvent("worker");
  await chooseFile(page, "broken.ofx", Buffer.from(cut));
  expect((await worker).url()).toMatch(/statement\.worker-[^/]+\.js$/);
  await expect(page.getByTestId("bank-import-error")).toContainText("The file is damaged and was refused. Nothing was imported.");
  expect(await stored(s)).toHaveLength(0);

  await chooseFile(page, "statement.ofx", ofxFile());
  await expect(page.getByTestId("bank-import-summary")).toContainText("2 rows read, 2 ticked for import.");
  await page.getByTestId("bank-import-submit").click();
  await expect(page.getByTestId("bank-import-done")).toContainText("2 expenses imported.");

  await page.getByTestId("bank-import-another").click();
  await chooseFile(page, "camt053.xml", camtFile());
  await expect(page.getByTestId("bank-import-summary")).toContainText("2 rows read, 2 ticked for import.");
  await page.getByTestId("bank-import-submit").click();
  await expect(page.getByTestId("bank-import-done")).toContainText("2 expenses imported.");

  const rows = await live(s);
  expect(rows.map((e) => [e.item, e.amount, e.currency]).sort()).toEqual([
    ["Course gare", 35.5, "MAD"],
    ["MARJANE", 240, "MAD"],
    ["Power", 20, "EUR"],
    ["Water", 10, "EUR"],
  ]);
  expect(rows.find((e) => e.item === "MARJANE")?.bank_ref).toBe("ofx:1/22:F1");
  expect(rows.find((e) => e.item === "Power")?.bank_ref).toBe("camt:FR76300:B1:2");
});

async function call(token: string, path: string, body: unknown, method = "POST"): Promise<{ status: number; body: { code?: string; stored?: number } }> {
  const res = await fetch(new URL(`/rest/v1/${path}`, backendUrl()), {
    method,
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: method === "GET" ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : {} };
}

test("the import call refuses bad rows as a whole, and only a signed-in user may make it", async ({ page }) => {
  await signInAs(page, uniqueEmail("bank-rpc"));
  const s = await session(page);
  const good = { amount: 5, currency: "EUR", item: "Kept back", date: today().iso, bank_ref: "key:good" };
  const cases: [string, string, unknown, number, string][] = [
    ["a row with a negative amount after a good one", "rpc/import_bank_expenses", { p_import_id: "i1", p_rows: [good, { ...good, amount: -3, bank_ref: "key:bad" }] }, 400, "23514"],
    ["a row without a reference", "rpc/import_bank_expenses", { p_import_id: "i2", p_rows: [good, { ...good, bank_ref: null }] }, 400, "22023"],
    ["rows that are no list", "rpc/import_bank_expenses", { p_import_id: "i3", p_rows: { a: 1 } }, 400, "22023"],
    ["a function that does not exist", "rpc/drop_everything", {}, 404, "PGRST202"],
    ["an argument the function does not have", "rpc/known_bank_refs", { p_refs: [], p_user: "x" }, 404, "PGRST202"],
  ];
  for (const [name, path, body, status, code] of cases) {
    const answer = await call(s.token, path, body);
    expect([name, answer.status, answer.body.code]).toEqual([name, status, code]);
  }
  expect(await call(PUBLISHABLE_KEY, "rpc/import_bank_expenses", { p_import_id: "anon", p_rows: [good] })).toMatchObject({ status: 401 });
  expect((await call(s.token, "rpc/known_bank_refs", {}, "GET")).status).toBe(405);
  expect(await stored(s)).toHaveLength(0);
});
