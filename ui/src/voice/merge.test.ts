import { describe, expect, it } from "vitest";
import { appendCorrectionTranscript, correctionChanges, mergeCorrectionItems } from "./merge";
import { draft } from "./testRecords";

const prev = ["p1", "p2", "p3"].map((id, k) => draft({ id, item: `old ${k}` }));
const fresh = (n: number) => Array.from({ length: n }, (_, k) => draft({ id: `n${k + 1}`, item: `new ${k}` }));

describe("mergeCorrectionItems", () => {
  it.each([
    ["same length", 3, ["p1", "p2", "p3"]],
    ["fewer items keep the first ids", 1, ["p1"]],
    ["more items: extra ones keep their new ids", 5, ["p1", "p2", "p3", "n4", "n5"]],
    ["nothing left", 0, []],
  ])("%s", (_n, count, ids) => {
    const merged = mergeCorrectionItems(prev, fresh(count));
    expect(merged.map((i) => i.id)).toEqual(ids);
    expect(merged.map((i) => i.item)).toEqual(fresh(count).map((i) => i.item));
  });

  it("takes the answer's values, not earlier edits", () => {
    const [m] = mergeCorrectionItems([draft({ id: "p1", amount: "99", note: "edited" })], [draft({ id: "n1", amount: "12", note: "" })]);
    expect(m).toEqual(draft({ id: "p1", amount: "12", note: "" }));
  });

  it("does not change the lists it was given", () => {
    const answer = fresh(2);
    mergeCorrectionItems(prev, answer);
    expect(answer.map((i) => i.id)).toEqual(["n1", "n2"]);
    expect(prev.map((i) => i.id)).toEqual(["p1", "p2", "p3"]);
  });
});

describe("appendCorrectionTranscript", () => {
  it("appends one bracket per correction, in order", () => {
    const once = appendCorrectionTranscript("Coffee 5 dollars", "Correction", "make it 6");
    expect(once).toBe("Coffee 5 dollars [Correction: make it 6]");
    const twice = appendCorrectionTranscript(once, "Correction", "in euros");
    expect(twice).toBe("Coffee 5 dollars [Correction: make it 6] [Correction: in euros]");
  });
  it("uses the label it is given", () => {
    expect(appendCorrectionTranscript("a", "Corrección", "b")).toBe("a [Corrección: b]");
  });
});

describe("correctionChanges", () => {
  const was = draft({ id: "p1", amount: "18", item: "Taxi", date: "2024-05-02", categoryId: "transport" });
  it.each<[string, Partial<Parameters<typeof draft>[0]>, Record<string, string>]>([
    ["nothing changed", {}, {}],
    ["only the amount the user spoke of", { amount: "20" }, { amount: "18" }],
    ["a misheard day moved the date too", { amount: "20", date: "2024-05-01" }, { amount: "18", date: "2024-05-02" }],
    ["spaces alone are no change", { item: " Taxi " }, {}],
    ["category, wallet and currency", { categoryId: "food", walletId: "w-biz", currency: "EUR" }, { categoryId: "transport", walletId: "personal", currency: "USD" }],
    ["merchant and note filled", { merchant: "Uber", note: "late" }, { merchant: "", note: "" }],
    ["became recurring: the kind, not the frequency", { isRecurring: true, frequency: "weekly" }, { kind: "expense" }],
    ["became a debt", { isDebt: true, debtDueDate: "2024-06-01" }, { kind: "expense" }],
  ])("%s", (_name, patch, expected) => {
    const changes = correctionChanges([was], [{ ...was, ...patch }]);
    expect(Object.fromEntries(changes.get("p1") ? Object.entries(changes.get("p1")!) : [])).toEqual(expected);
  });

  it("a frequency or due date changed within the same kind", () => {
    const r = draft({ id: "r", isRecurring: true, frequency: "monthly" });
    const d = draft({ id: "d", isDebt: true, debtDueDate: "" });
    const changes = correctionChanges([r, d], [{ ...r, frequency: "weekly" }, { ...d, debtDueDate: "2024-07-01" }]);
    expect(changes.get("r")).toEqual({ frequency: "monthly" });
    expect(changes.get("d")).toEqual({ debtDueDate: "" });
  });

  it("an item the correction added has nothing to compare with", () => {
    expect(correctionChanges([was], [was, draft({ id: "n2", amount: "5" })]).has("n2")).toBe(false);
  });
});
