// @vitest-environment jsdom
// The add and edit dialogs in a simulated page: what an opening starts from, and when a field's
// message shows.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/i18n/I18nProvider";
import { emptyForm, formFromExpense, type ExpenseFormValues } from "./expenseForm";
import { ExpenseFormDialog } from "./ExpenseFormDialog";
import { fixtureExpenses } from "./fixture";

afterEach(cleanup);
// Drawing a dialog in the simulated page is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

const TODAY = "2026-12-18";

function Harness(props: { mode: "add" | "edit"; initial: ExpenseFormValues; onSave: (v: ExpenseFormValues) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <I18nProvider locale="en">
      <button onClick={() => setOpen(true)}>Open form</button>
      <ExpenseFormDialog
        mode={props.mode}
        open={open}
        onOpenChange={setOpen}
        initial={props.initial}
        fallbackCurrency="USD"
        currencies={["USD", "EUR", "MAD"]}
        categories={[]}
        wallets={[]}
        running={false}
        failed={false}
        onSave={props.onSave}
      />
    </I18nProvider>
  );
}

function setup(mode: "add" | "edit", initial: ExpenseFormValues) {
  const onSave = vi.fn();
  render(<Harness mode={mode} initial={initial} onSave={onSave} />);
  const open = () => {
    fireEvent.click(screen.getByText("Open form"));
    return screen.getByTestId(`expense-${mode}-dialog`);
  };
  return { onSave, open };
}

const field = (dialog: HTMLElement, label: string) => within(dialog).getByLabelText(label) as HTMLInputElement;
const hints = (dialog: HTMLElement) =>
  Array.from(dialog.querySelectorAll("[data-problem]")).map((p) => p.getAttribute("data-problem"));
const type = (input: HTMLInputElement, value: string) => fireEvent.change(input, { target: { value } });

const closeWays: [string, (dialog: HTMLElement) => void][] = [
  ["the × button", (d) => fireEvent.click(within(d).getByRole("button", { name: "Close" }))],
  ["Cancel", (d) => fireEvent.click(within(d).getByRole("button", { name: "Cancel" }))],
  ["Escape", (d) => fireEvent.keyDown(d, { key: "Escape" })],
];

describe("closing and opening again starts from the opening's values", () => {
  const edited = formFromExpense({ ...fixtureExpenses[1], merchant: "Cab Co" });
  it.each(
    closeWays.flatMap(([way, close]) => [
      ["add", way, close, emptyForm("EUR", TODAY)] as const,
      ["edit", way, close, edited] as const,
    ]),
  )("%s form closed with %s", async (mode, _way, close, initial) => {
    const { open } = setup(mode, initial);
    let dialog = open();
    type(field(dialog, "Description"), "Old lunch");
    type(field(dialog, "Merchant"), "m".repeat(150));
    type(field(dialog, "Amount"), "-3");
    type(field(dialog, "Date"), "0045-03-07");
    fireEvent.blur(field(dialog, "Merchant"));
    fireEvent.click(within(dialog).getByRole("button", { name: mode === "add" ? "Save expense" : "Update expense" }));
    expect(hints(dialog)).toEqual(["amountNotPositive", "textTooLong", "dateOutOfRange"]);
    close(dialog);
    await act(async () => {});
    expect(screen.queryByTestId(`expense-${mode}-dialog`)).toBeNull();

    dialog = open();
    expect(field(dialog, "Amount").value).toBe(initial.amount);
    expect(field(dialog, "Description").value).toBe(initial.item);
    expect(field(dialog, "Merchant").value).toBe(initial.merchant);
    expect(field(dialog, "Note").value).toBe(initial.note);
    expect(field(dialog, "Date").value).toBe(initial.date);
    expect(within(dialog).getByRole("combobox", { name: "Currency" }).textContent).toBe(initial.currency);
    expect(hints(dialog)).toEqual([]);
  });
});

describe("a field's message", () => {
  it("shows for no field at opening, though amount and description are missing", () => {
    const dialog = setup("add", emptyForm("EUR", TODAY)).open();
    expect(hints(dialog)).toEqual([]);
    expect(field(dialog, "Amount").getAttribute("aria-invalid")).toBeNull();
  });

  it("shows once its field is left, and only for that field", () => {
    const dialog = setup("add", emptyForm("EUR", TODAY)).open();
    const amount = field(dialog, "Amount");
    type(amount, "0");
    expect(hints(dialog)).toEqual([]);
    fireEvent.blur(amount, { relatedTarget: field(dialog, "Description") });
    expect(hints(dialog)).toEqual(["amountNotPositive"]);
    expect(amount.getAttribute("aria-invalid")).toBe("true");
    expect(amount.getAttribute("aria-describedby")).toBe("expense-add-amount-message");
    type(amount, "4");
    expect(hints(dialog)).toEqual([]);
  });

  it("is not brought out by a mouse press on Save, Cancel or Close, which leaves the focus in the field", () => {
    const dialog = setup("add", emptyForm("EUR", TODAY)).open();
    for (const name of ["Save expense", "Cancel", "Close"]) {
      // A press whose default is prevented moves no focus, so the field is not left.
      expect(fireEvent.mouseDown(within(dialog).getByRole("button", { name }).firstChild ?? dialog), name).toBe(false);
    }
    expect(fireEvent.mouseDown(within(dialog).getByRole("combobox", { name: "Currency" }))).toBe(true);
    expect(fireEvent.mouseDown(field(dialog, "Note"))).toBe(true);
  });

  it("shows for every refused field at Save, which writes nothing and focuses the first", () => {
    const { open, onSave } = setup("add", emptyForm("EUR", TODAY));
    const dialog = open();
    type(field(dialog, "Note"), "n".repeat(1001));
    const save = within(dialog).getByRole("button", { name: "Save expense" });
    fireEvent.click(save);
    expect(hints(dialog)).toEqual(["amountMissing", "descriptionMissing", "textTooLong"]);
    expect(document.activeElement).toBe(field(dialog, "Amount"));
    expect(onSave).not.toHaveBeenCalled();

    type(field(dialog, "Amount"), "12");
    type(field(dialog, "Description"), "Lunch");
    fireEvent.click(save);
    expect(document.activeElement).toBe(field(dialog, "Note"));
    type(field(dialog, "Note"), "");
    fireEvent.click(save);
    expect(onSave).toHaveBeenCalledWith({ ...emptyForm("EUR", TODAY), amount: "12", item: "Lunch" });
  });

  it("takes every step of a typed year as it comes and judges it when left", () => {
    const { open, onSave } = setup("add", { ...emptyForm("EUR", TODAY), amount: "5", item: "Taxi" });
    const dialog = open();
    const date = field(dialog, "Date");
    for (const step of ["0002-03-07", "0020-03-07", "0202-03-07", "", "2025-03-07"]) {
      type(date, step);
      expect(date.value).toBe(step);
      expect(hints(dialog)).toEqual([]);
    }
    fireEvent.blur(date);
    expect(hints(dialog)).toEqual([]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Save expense" }));
    expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ date: "2025-03-07" }));
  });
});
