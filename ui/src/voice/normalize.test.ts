import { describe, expect, it } from "vitest";
import { defaultCategoryId, defaultCurrency, defaultWalletId, offeredCurrencies } from "./draft";
import { answerFlag, normalizeItems, type NormalizeContext } from "./normalize";
import { category, currency, settings, wallet } from "./testRecords";

const TODAY = "2024-06-15";

function ctx(patch: Partial<NormalizeContext> = {}): NormalizeContext {
  let n = 0;
  return {
    categories: [category("food", "Food"), category("other", "Other"), category("transport", "Transport")],
    wallets: [wallet("w-main", "Main"), wallet("personal", "Personal"), wallet("w-biz", "Business")],
    offered: [currency("EUR"), currency("MAD"), currency("USD")],
    locale: "en",
    today: TODAY,
    makeId: () => `id-${++n}`,
    ...patch,
  };
}

const base = { amount: 10, item: "Coffee" };

describe("offered currencies", () => {
  const catalogue = [currency("EUR"), currency("GBP"), currency("MAD"), currency("USD")];
  it.each([
    ["no settings row", null, catalogue, ["EUR", "MAD", "USD"]],
    ["empty enabled list", settings({ enabled_currencies: [] }), catalogue, ["EUR", "MAD", "USD"]],
    ["catalogue order, not settings order", settings({ enabled_currencies: ["MAD", "EUR"] }), catalogue, ["EUR", "MAD"]],
    ["catalogue not loaded: settings order", settings({ enabled_currencies: ["MAD", "EUR"] }), [], ["MAD", "EUR"]],
    ["catalogue not loaded, no settings", null, [], ["USD", "EUR", "MAD"]],
    ["no enabled code in the catalogue", settings({ enabled_currencies: ["JPY"] }), catalogue, ["JPY"]],
  ])("%s", (_name, s, cat, codes) => {
    expect(offeredCurrencies(s, cat).map((c) => c.code)).toEqual(codes);
  });

  it("makes a record per code when the catalogue is empty", () => {
    expect(offeredCurrencies(settings({ enabled_currencies: ["MAD"] }), [])).toEqual([
      { code: "MAD", symbol: "MAD", display_name: "MAD", spoken_forms: ["mad"], is_popular: false },
    ]);
  });

  it.each([
    [["EUR", "MAD"], "EUR"],
    [["MAD", "EUR"], "EUR"],
    [["MAD"], "MAD"],
  ])("default currency of %j is %s", (enabled, code) => {
    expect(defaultCurrency(offeredCurrencies(settings({ enabled_currencies: enabled }), [currency("EUR"), currency("MAD")]))).toBe(code);
  });
  it("default currency without any offered is USD", () => {
    expect(defaultCurrency([])).toBe("USD");
  });
});

describe("defaults", () => {
  it.each([
    [["a", "other", "b"], "other"],
    [["a", "b"], "a"],
    [[], "other"],
  ])("category of %j is %s", (ids, want) => {
    expect(defaultCategoryId(ids.map((id) => ({ id })))).toBe(want);
  });
  it.each([
    [["a", "personal"], "personal"],
    [["a", "b"], "a"],
    [[], "personal"],
  ])("wallet of %j is %s", (ids, want) => {
    expect(defaultWalletId(ids.map((id) => ({ id })))).toBe(want);
  });
});

describe("answer flags", () => {
  it.each([
    [true, true],
    [1, true],
    ["yes", true],
    ["false", true],
    [{}, true],
    [[], true],
    [false, false],
    [null, false],
    [0, false],
    ["", false],
    [undefined, false],
  ])("%j → %s", (v, want) => expect(answerFlag(v)).toBe(want));
});

describe("normalizeItems: dropping", () => {
  it.each([
    ["zero amount", { ...base, amount: 0 }],
    ["negative amount", { ...base, amount: -3 }],
    ["absent amount", { item: "Coffee" }],
    ["amount not a number", { ...base, amount: "ten" }],
    ["empty amount text", { ...base, amount: "" }],
    ["null amount", { ...base, amount: null }],
    ["boolean amount", { ...base, amount: true }],
    ["absent item", { amount: 5 }],
    ["blank item", { amount: 5, item: "   " }],
    ["item not text", { amount: 5, item: 7 }],
    ["not an object", "Coffee 5"],
    ["null element", null],
  ])("%s", (_n, element) => {
    expect(normalizeItems([element], ctx())).toEqual([]);
  });

  it.each([[undefined], [null], [{}], ["x"], [[]]])("expenses %j gives nothing", (expenses) => {
    expect(normalizeItems(expenses, ctx())).toEqual([]);
  });

  it("keeps the usable ones in order", () => {
    const out = normalizeItems(
      [{ ...base, item: "A" }, { ...base, amount: 0, item: "B" }, { ...base, item: "C" }],
      ctx(),
    );
    expect(out.map((i) => [i.id, i.item])).toEqual([
      ["id-1", "A"],
      ["id-2", "C"],
    ]);
  });
});

describe("normalizeItems: fields", () => {
  type Case = [string, Record<string, unknown>, Partial<NormalizeContext>, Record<string, unknown>];
  const cases: Case[] = [
    ["amount number 12.5", { ...base, amount: 12.5 }, {}, { amount: "12.5" }],
    ["amount text 12.5", { ...base, amount: "12.5" }, {}, { amount: "12.5" }],
    ["amount 240", { ...base, amount: 240 }, {}, { amount: "240" }],
    ["amount text with zeros", { ...base, amount: "12.50" }, {}, { amount: "12.5" }],
    ["amount at the bound kept", { ...base, amount: 1e12 }, {}, { amount: "1000000000000" }],
    ["amount past the bound: kept, empty", { ...base, amount: 1e12 + 1 }, {}, { amount: "", item: "Coffee" }],
    ["amount text past the bound: kept, empty", { ...base, amount: "5e13" }, {}, { amount: "" }],
    ["amount Infinity: kept, empty", { ...base, amount: "Infinity" }, {}, { amount: "" }],
    ["currency lower case offered", { ...base, currency: "eur" }, {}, { currency: "EUR" }],
    ["currency mixed case", { ...base, currency: "mAd" }, {}, { currency: "MAD" }],
    ["currency not offered", { ...base, currency: "GBP" }, {}, { currency: "EUR" }],
    ["currency absent", { ...base }, {}, { currency: "EUR" }],
    ["currency not text", { ...base, currency: 5 }, {}, { currency: "EUR" }],
    ["item trimmed", { ...base, item: "  Bread \n" }, {}, { item: "Bread" }],
    ["category id", { ...base, category: "transport" }, {}, { categoryId: "transport" }],
    ["category by name is not matched", { ...base, category: "Transport" }, {}, { categoryId: "other" }],
    ["category unknown, no 'other'", { ...base, category: "x" }, { categories: [category("a", "A"), category("b", "B")] }, { categoryId: "a" }],
    ["category with no categories", { ...base, category: "x" }, { categories: [] }, { categoryId: "other" }],
    ["wallet by id", { ...base, wallet: "w-biz" }, {}, { walletId: "w-biz" }],
    ["wallet by id, padded", { ...base, wallet: " w-biz " }, {}, { walletId: "w-biz" }],
    ["wallet by name in capitals", { ...base, wallet: "BUSINESS" }, {}, { walletId: "w-biz" }],
    ["wallet by name padded", { ...base, wallet: "  main " }, {}, { walletId: "w-main" }],
    ["wallet unknown → personal", { ...base, wallet: "Savings" }, {}, { walletId: "personal" }],
    ["wallet unknown, no personal → first", { ...base, wallet: "Savings" }, { wallets: [wallet("a", "A"), wallet("b", "B")] }, { walletId: "a" }],
    ["wallet absent, no wallets", { ...base }, { wallets: [] }, { walletId: "personal" }],
    ["equal names: the last wins", { ...base, wallet: "cash" }, { wallets: [wallet("c1", "Cash"), wallet("c2", "CASH"), wallet("x", "Other")] }, { walletId: "c2" }],
    ["Turkish dotted I in tr", { ...base, wallet: "İŞ" }, { locale: "tr", wallets: [wallet("is", "iş")] }, { walletId: "is" }],
    ["merchant and note trimmed", { ...base, merchant: " Carrefour ", note: " weekly " }, {}, { merchant: "Carrefour", note: "weekly" }],
    ["merchant and note absent", { ...base }, {}, { merchant: "", note: "" }],
    ["merchant not text", { ...base, merchant: 12 }, {}, { merchant: "" }],
    ["valid date kept", { ...base, date: "2024-02-29" }, {}, { date: "2024-02-29" }],
    ["month 13 → today", { ...base, date: "2024-13-01" }, {}, { date: TODAY }],
    ["Feb 30 → today", { ...base, date: "2024-02-30" }, {}, { date: TODAY }],
    ["no date → today", { ...base }, {}, { date: TODAY }],
    ["timestamp → today", { ...base, date: "2024-02-01T10:00:00Z" }, {}, { date: TODAY }],
    ["debt and recurring → debt only", { ...base, is_debt: true, is_recurring: true }, {}, { isDebt: true, isRecurring: false }],
    ["recurring", { ...base, is_recurring: "yes" }, {}, { isDebt: false, isRecurring: true }],
    ["flags 0 and empty", { ...base, is_debt: 0, is_recurring: "" }, {}, { isDebt: false, isRecurring: false }],
    ["frequency kept", { ...base, frequency: "weekly" }, {}, { frequency: "weekly" }],
    ["unknown frequency unchanged", { ...base, frequency: "daily" }, {}, { frequency: "daily" }],
    ["frequency empty → monthly", { ...base, frequency: "" }, {}, { frequency: "monthly" }],
    ["frequency absent → monthly", { ...base }, {}, { frequency: "monthly" }],
    ["valid due date", { ...base, due_date: "2024-07-01" }, {}, { debtDueDate: "2024-07-01" }],
    ["invalid due date → empty", { ...base, due_date: "2024-06-31" }, {}, { debtDueDate: "" }],
    ["absent due date → empty", { ...base }, {}, { debtDueDate: "" }],
  ];
  it.each(cases)("%s", (_n, element, patch, want) => {
    const [out] = normalizeItems([element], ctx(patch));
    expect(out).toMatchObject(want);
  });

  it("gives fresh UUID v4 ids by default", () => {
    const out = normalizeItems([base, base], { ...ctx(), makeId: undefined });
    for (const i of out) expect(i.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(out[0].id).not.toBe(out[1].id);
  });
});
