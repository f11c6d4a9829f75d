import { describe, expect, it } from "vitest";
import { ratesByCode } from "@/backend/conversion";
import { buildSaveRecords, itemsAreValid, nextDueDate, reviewProblems, saveVoiceItems, type SaveBackend } from "./save";
import { draft } from "./testRecords";

const TS = "2024-06-15T10:20:30.456Z";
const rates = ratesByCode([
  { currency_code: "MAD", rate_to_usd: 10 },
  { currency_code: "EUR", rate_to_usd: 0.5 },
  { currency_code: "EUR", rate_to_usd: 0.8 },
  { currency_code: "XXX", rate_to_usd: 0 },
]);
const ctx = { userId: "user-1", transcript: "T [Correction: c]", rates, timestamp: TS };

describe("nextDueDate", () => {
  it.each([
    ["2024-01-31", "monthly", "2024-02-29"],
    ["2025-01-31", "monthly", "2025-02-28"],
    ["2024-11-30", "quarterly", "2025-02-28"],
    ["2024-12-28", "weekly", "2025-01-04"],
    ["2024-02-29", "yearly", "2025-03-01"],
    ["2024-02-29", "yearly", "2025-03-01"],
    ["2023-02-28", "yearly", "2024-02-28"],
    ["2027-02-29", "yearly", "2027-02-29"], // not a day: left as it is
    ["2024-12-15", "monthly", "2025-01-15"],
    ["2024-10-31", "quarterly", "2025-01-31"],
    ["2024-03-31", "something", "2024-04-30"],
    ["2024-03-31", "", "2024-04-30"],
    ["2024-02-26", "weekly", "2024-03-04"],
    ["2023-02-26", "weekly", "2023-03-05"],
    ["2024-03-10", "weekly", "2024-03-17"], // a daylight-saving change in the US
    ["2024-10-27", "weekly", "2024-11-03"],
  ])("%s %s → %s", (date, frequency, expected) => {
    expect(nextDueDate(date, frequency)).toBe(expected);
  });
});

describe("itemsAreValid", () => {
  it.each([
    [[draft()], true],
    [[draft({ amount: "" })], false],
    [[draft({ amount: "0" })], false],
    [[draft({ amount: "-1" })], false],
    [[draft({ amount: "abc" })], false],
    [[draft({ item: "   " })], false],
    [[draft(), draft({ item: "" })], false],
    [[draft({ amount: "0.01" })], true],
    [[draft({ amount: "1000000000001" })], false],
    [[draft(), draft({ date: "0045-03-01" })], false],
  ])("%#", (items, ok) => expect(itemsAreValid(items)).toBe(ok));
});

describe("reviewProblems: the database's bounds, field by field", () => {
  const long = (n: number, ch = "a") => ch.repeat(n);
  // Arabic letters and an emoji outside the BMP: lengths count code points, as the database does.
  const emoji = "\u{1F600}";
  it.each<[string, Partial<Parameters<typeof draft>[0]>, Record<string, string>]>([
    ["a tidy expense", {}, {}],
    ["amount empty", { amount: "" }, { amount: "amountMissing" }],
    ["amount zero", { amount: "0" }, { amount: "amountNotPositive" }],
    ["amount at the bound", { amount: "1000000000000" }, {}],
    ["amount past the bound", { amount: "1000000000000.01" }, { amount: "amountTooLarge" }],
    ["description of spaces", { item: "   " }, { item: "descriptionMissing" }],
    ["description of 200 characters", { item: long(200) }, {}],
    ["description of 201 characters", { item: long(201) }, { item: "textTooLong" }],
    ["description of 200 characters padded", { item: `  ${long(200)}  ` }, {}],
    ["description of 200 emoji", { item: long(200, emoji) }, {}],
    ["Arabic description of 201 letters", { item: long(201, "ب") }, { item: "textTooLong" }],
    ["merchant of 101 characters", { merchant: long(101) }, { merchant: "textTooLong" }],
    ["person of 101 characters", { isDebt: true, merchant: long(101) }, { merchant: "textTooLong" }],
    ["note of 1001 characters", { note: long(1001) }, { note: "textTooLong" }],
    ["a debt's note is not written", { isDebt: true, note: long(1001) }, {}],
    ["date in year 45", { date: "0045-03-01" }, { date: "dateOutOfRange" }],
    ["date in 2101", { date: "2101-01-01" }, { date: "dateOutOfRange" }],
    ["date on the first day stored", { date: "1900-01-01" }, {}],
    ["date empty: saved as today", { date: "" }, {}],
    ["a debt's date is not written", { isDebt: true, date: "0045-03-01" }, {}],
    ["recurring whose next due date passes 2100", { isRecurring: true, date: "2100-12-15" }, { date: "dateOutOfRange" }],
    ["weekly in the last days stored", { isRecurring: true, frequency: "weekly", date: "2100-12-24" }, {}],
    ["due date in 2101", { isDebt: true, debtDueDate: "2101-01-01" }, { dueDate: "dateOutOfRange" }],
    ["due date empty", { isDebt: true, debtDueDate: "" }, {}],
    ["an expense's due date is not written", { debtDueDate: "2101-01-01" }, {}],
  ])("%s", (_name, patch, expected) => {
    const problems = reviewProblems(draft(patch));
    const found = Object.fromEntries(Object.entries(problems).filter(([, p]) => p !== null));
    expect(found).toEqual(expected);
  });
});

describe("buildSaveRecords", () => {
  it("an empty date is saved as today, and a recurring payment counts from it", () => {
    const r = buildSaveRecords([draft({ date: "", isRecurring: true, frequency: "monthly" })], { ...ctx, today: "2024-01-31" });
    expect(r.expenses[0].date).toBe("2024-01-31");
    expect(r.recurring[0]).toMatchObject({ day_of_month: 31, next_due_date: "2024-02-29" });
  });

  it("an ordinary expense: exactly its columns", () => {
    const r = buildSaveRecords(
      [draft({ id: "e1", amount: "240", currency: "MAD", item: " Groceries ", merchant: " Carrefour ", note: "  ", date: "2024-06-14" })],
      ctx,
    );
    expect(r.debts).toEqual([]);
    expect(r.recurring).toEqual([]);
    expect(r.expenses).toEqual([
      {
        id: "e1",
        user_id: "user-1",
        amount: 240,
        currency: "MAD",
        item: "Groceries",
        category_id: "food",
        wallet_id: "personal",
        merchant: "Carrefour",
        note: null,
        date: "2024-06-14",
        raw_transcript: "T [Correction: c]",
        amount_usd: 24,
        rate_to_usd: 10,
        updated_at: TS,
        deleted_at: null,
      },
    ]);
  });

  it.each([
    ["later rate row wins", "EUR", 8 / 0.8, 0.8],
    ["no rate row", "GBP", null, null],
    ["rate 0", "XXX", null, null],
  ])("conversion: %s", (_n, code, usd, rate) => {
    const [e] = buildSaveRecords([draft({ amount: "8", currency: code })], ctx).expenses;
    expect(e.amount_usd).toBe(usd);
    expect(e.rate_to_usd).toBe(rate);
  });

  it("empty category and wallet become null on the expense", () => {
    const [e] = buildSaveRecords([draft({ categoryId: "", walletId: "" })], ctx).expenses;
    expect([e.category_id, e.wallet_id]).toEqual([null, null]);
  });

  it("a recurring item writes the expense and the recurring payment", () => {
    const r = buildSaveRecords(
      [draft({ id: "r1", amount: "250", currency: "MAD", item: "Internet", categoryId: "", walletId: "", date: "2024-01-31", isRecurring: true, frequency: "monthly" })],
      ctx,
    );
    expect(r.expenses.map((e) => e.id)).toEqual(["r1"]);
    expect(r.recurring).toEqual([
      {
        id: "voice-recurring-r1",
        user_id: "user-1",
        amount: 250,
        currency: "MAD",
        item: "Internet",
        category_id: "",
        wallet_id: "personal",
        merchant: null,
        note: null,
        frequency: "monthly",
        day_of_month: 31,
        next_due_date: "2024-02-29",
        is_active: true,
        updated_at: TS,
        deleted_at: null,
      },
    ]);
  });

  it("a debt writes only the debt, direction unspecified, no date", () => {
    const r = buildSaveRecords(
      [draft({ id: "d1", amount: "50", item: " Lunch money ", merchant: " Sara ", isDebt: true, isRecurring: true, note: "x", debtDueDate: "" })],
      ctx,
    );
    expect(r.expenses).toEqual([]);
    expect(r.recurring).toEqual([]);
    expect(r.debts).toEqual([
      {
        id: "voice-debt-d1",
        user_id: "user-1",
        amount: 50,
        currency: "USD",
        description: "Lunch money",
        person: "Sara",
        direction: "unspecified",
        due_date: null,
        is_settled: false,
        updated_at: TS,
        deleted_at: null,
      },
    ]);
    expect(buildSaveRecords([draft({ isDebt: true, debtDueDate: "2024-08-01", merchant: " " })], ctx).debts[0]).toMatchObject({
      due_date: "2024-08-01",
      person: null,
    });
  });

  it("keeps item order within each list", () => {
    const r = buildSaveRecords(
      [draft({ id: "a" }), draft({ id: "b", isDebt: true }), draft({ id: "c", isRecurring: true }), draft({ id: "d", isDebt: true })],
      ctx,
    );
    expect(r.expenses.map((e) => e.id)).toEqual(["a", "c"]);
    expect(r.debts.map((e) => e.id)).toEqual(["voice-debt-b", "voice-debt-d"]);
    expect(r.recurring.map((e) => e.id)).toEqual(["voice-recurring-c"]);
  });
});

class FakeBackend implements SaveBackend {
  calls: string[] = [];
  rows = new Map<string, Map<string, object>>();
  failOn: string | null = null;
  user: string | null = "user-1";
  async getUserId() {
    this.calls.push("user");
    return this.user;
  }
  async upsert(table: string, rows: object[], onConflict: string) {
    this.calls.push(`${table}:${onConflict}:${rows.length}`);
    if (this.failOn === table) throw new Error("refused");
    const t = this.rows.get(table) ?? new Map<string, object>();
    for (const r of rows) t.set((r as { id: string }).id, r);
    this.rows.set(table, t);
  }
  async invalidate() {
    this.calls.push("invalidate");
  }
}

describe("saveVoiceItems", () => {
  const items = [draft({ id: "a" }), draft({ id: "b", isDebt: true }), draft({ id: "c", isRecurring: true })];

  it("writes in order, one upsert per non-empty list, then invalidates", async () => {
    const b = new FakeBackend();
    expect(await saveVoiceItems(b, items, "t", [], () => new Date(TS))).toEqual({ ok: true, count: 3 });
    expect(b.calls).toEqual(["user", "expenses:id:2", "debts:id,user_id:1", "recurring_expenses:id,user_id:1", "invalidate"]);
  });

  it.each([
    [[draft({ id: "a" })], ["user", "expenses:id:1", "invalidate"]],
    [[draft({ id: "a", isDebt: true })], ["user", "debts:id,user_id:1", "invalidate"]],
  ])("skips empty lists %#", async (list, calls) => {
    const b = new FakeBackend();
    await saveVoiceItems(b, list, "t", []);
    expect(b.calls).toEqual(calls);
  });

  it("no user: auth failure, nothing written", async () => {
    const b = new FakeBackend();
    b.user = null;
    expect(await saveVoiceItems(b, items, "t", [])).toEqual({ ok: false, error: "auth" });
    expect(b.calls).toEqual(["user"]);
  });

  it("a failed debts write stops; the retry overwrites instead of duplicating", async () => {
    const b = new FakeBackend();
    b.failOn = "debts";
    expect(await saveVoiceItems(b, items, "t", [])).toEqual({ ok: false, error: "saving" });
    expect(b.calls).toEqual(["user", "expenses:id:2", "debts:id,user_id:1"]);
    b.failOn = null;
    expect(await saveVoiceItems(b, items, "t", [])).toEqual({ ok: true, count: 3 });
    expect([...b.rows.get("expenses")!.keys()]).toEqual(["a", "c"]);
    expect([...b.rows.get("debts")!.keys()]).toEqual(["voice-debt-b"]);
    expect([...b.rows.get("recurring_expenses")!.keys()]).toEqual(["voice-recurring-c"]);
  });

  it("one timestamp for every record of a save", async () => {
    const seen: string[] = [];
    const b = new FakeBackend();
    b.upsert = async (_t, rows) => {
      for (const r of rows) seen.push((r as { updated_at: string }).updated_at);
    };
    let tick = 0;
    await saveVoiceItems(b, items, "t", [], () => new Date(Date.UTC(2024, 0, 1, 0, 0, 0, tick++)));
    expect(new Set(seen).size).toBe(1);
    expect(seen[0]).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });
});
