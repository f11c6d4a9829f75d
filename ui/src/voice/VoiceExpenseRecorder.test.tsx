// @vitest-environment jsdom
// The panel in a simulated page: the microphone, recorder and audio context are fakes; the
// ai-process answers and the backend writes are scripted.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/i18n/I18nProvider";
import { VoiceExpenseRecorder } from "./VoiceExpenseRecorder";
import type { InterpretBackend } from "./interpret";
import type { SaveBackend } from "./save";
import { category, currency, settings, wallet } from "./testRecords";

const h = vi.hoisted(() => ({
  interpret: null as unknown as InterpretBackend,
  save: null as unknown as SaveBackend,
  capabilities: null as null | { transcription_service: boolean; offline_languages: string[] },
}));
vi.mock("./backend", () => ({
  interpretBackend: () => h.interpret,
  saveBackend: () => h.save,
  fetchHearingCapabilities: async () => h.capabilities,
}));

class FakeTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}
class FakeStream {
  tracks = [new FakeTrack()];
  getTracks() {
    return this.tracks;
  }
}
let recorders: FakeRecorder[];
class FakeRecorder {
  static isTypeSupported = (t: string) => t === "audio/webm;codecs=opus";
  state = "inactive";
  stops = 0;
  mimeType = "audio/webm;codecs=opus";
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(public stream: unknown) {
    recorders.push(this);
  }
  start() {
    this.state = "recording";
  }
  stop() {
    this.stops++;
    this.state = "inactive";
  }
  deliver(text = "audio") {
    this.ondataavailable?.({ data: new Blob([text]) });
    this.onstop?.();
  }
}
let contexts: FakeContext[];
class FakeContext {
  state = "running";
  constructor() {
    contexts.push(this);
  }
  createMediaStreamSource() {
    return { connect() {} };
  }
  createMediaStreamDestination() {
    return { stream: new FakeStream() };
  }
  createAnalyser() {
    return { fftSize: 0, frequencyBinCount: 128, getByteFrequencyData: (a: Uint8Array) => a.fill(90) };
  }
  async resume() {}
  async close() {
    this.state = "closed";
  }
}

let mics: FakeStream[];
let micError: { name: string } | null;
let sent: FormData[];
let replies: (() => Response)[];
let writes: { table: string; rows: { id: string }[] }[];
let store: Map<string, Map<string, object>>;
let failTable: string | null;
let invalidations: number;

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

beforeEach(() => {
  recorders = [];
  contexts = [];
  mics = [];
  micError = null;
  sent = [];
  replies = [];
  writes = [];
  store = new Map();
  failTable = null;
  invalidations = 0;
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  vi.stubGlobal("AudioContext", FakeContext);
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: {
      getUserMedia: async () => {
        if (micError) throw micError;
        const s = new FakeStream();
        mics.push(s);
        return s;
      },
    },
  });
  h.interpret = {
    functionsUrl: "http://127.0.0.1:9/functions/v1/ai-process",
    publishableKey: "pk",
    accessToken: async () => "token",
    readVariant: async () => null,
    fetch: (async (_u: string, init: RequestInit) => {
      sent.push(init.body as FormData);
      const next = replies.shift();
      if (!next) throw new Error("unexpected request");
      return next();
    }) as typeof fetch,
  };
  h.capabilities = null;
  h.save = {
    getUserId: async () => "user-1",
    upsert: async (table, rows) => {
      writes.push({ table, rows: rows as { id: string }[] });
      if (table === failTable) throw new Error("refused");
      const t = store.get(table) ?? new Map();
      for (const r of rows as { id: string }[]) t.set(r.id, r);
      store.set(table, t);
    },
    invalidate: async () => {
      invalidations++;
    },
  };
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const categories = [category("food", "Food"), category("other", "Other"), category("bills", "Bills")];
const wallets = [wallet("personal", "Personal"), wallet("w-biz", "Business")];

function renderPanel(manual?: () => void, spoken: Parameters<typeof settings>[0] = {}) {
  const client = new QueryClient();
  return render(
    <QueryClientProvider client={client}>
      <I18nProvider locale="en">
        <VoiceExpenseRecorder
          categories={categories}
          wallets={wallets}
          settings={settings({ enabled_currencies: ["MAD", "EUR"], ...spoken })}
          currencies={[currency("EUR"), currency("MAD"), currency("USD")]}
          exchangeRates={[{ currency_code: "MAD", rate_to_usd: 10 }]}
          onManualEntry={manual}
        />
      </I18nProvider>
    </QueryClientProvider>,
  );
}

const phase = () => screen.getByTestId("voice-recorder").getAttribute("data-phase");
const flush = () => act(async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
});

async function click(el: HTMLElement) {
  await act(async () => {
    fireEvent.click(el);
  });
  await flush();
}

async function record(answer: () => Response, startLabel = "Start recording") {
  replies.push(answer);
  await click(screen.getByRole("button", { name: startLabel }));
  expect(phase()).toBe("recording");
  await click(screen.getByRole("button", { name: "Finish" }));
  await act(async () => recorders.at(-1)!.deliver());
  await flush();
}

const groceriesAndNetflix = () =>
  json(200, {
    transcript: "groceries 240 dirhams and netflix 12 euros every month",
    expenses: [
      { amount: 240, currency: "mad", item: "Groceries", category: "food", wallet: "PERSONAL", merchant: "Carrefour" },
      { amount: "12", currency: "EUR", item: "Netflix", category: "bills", is_recurring: true, frequency: "monthly", date: "2024-01-31" },
    ],
  });

describe("ready view", () => {
  it("offers the microphone, the manual entry when given, and rotates the hints every 6 s", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const manual = vi.fn();
    renderPanel(manual);
    expect(screen.getByText("Start recording", { selector: "div" })).toBeTruthy();
    await click(screen.getByRole("button", { name: "Add manually" }));
    expect(manual).toHaveBeenCalledTimes(1);
    const hint = () => screen.getByTestId("voice-hint").textContent;
    expect(hint()).toContain("Groceries at Carrefour");
    const seen = [hint()];
    for (let i = 0; i < 4; i++) {
      act(() => void vi.advanceTimersByTime(6000));
      seen.push(hint());
    }
    expect(seen.map((s) => s!.slice(10, 20))).toEqual(["Groceries ", "Taxi to wo", "Dinner wit", "Internet s", "Groceries "]);
  });

  it("the hint stays where it was across a recording and does not move while recording", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    renderPanel();
    act(() => void vi.advanceTimersByTime(6000));
    expect(screen.getByTestId("voice-hint").textContent).toContain("Taxi to work");
    await click(screen.getByRole("button", { name: "Start recording" }));
    act(() => void vi.advanceTimersByTime(12_000));
    await click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByTestId("voice-hint").textContent).toContain("Taxi to work");
    act(() => void vi.advanceTimersByTime(6000));
    expect(screen.getByTestId("voice-hint").textContent).toContain("Dinner with friends");
  });

  it("has no manual-entry button without the action", () => {
    renderPanel();
    expect(screen.queryByRole("button", { name: "Add manually" })).toBeNull();
  });
});

describe("starting", () => {
  it("without a recorder: the unsupported text and no phase change", async () => {
    vi.stubGlobal("MediaRecorder", undefined);
    renderPanel();
    await click(screen.getByRole("button", { name: "Start recording" }));
    expect(screen.getByRole("alert").textContent).toBe("This browser does not support audio recording.");
    expect(phase()).toBe("ready");
  });

  it("a refused microphone shows the permission text; the button works again at once", async () => {
    micError = { name: "NotAllowedError" };
    renderPanel();
    await click(screen.getByRole("button", { name: "Start recording" }));
    expect(screen.getByRole("alert").textContent).toBe("Microphone access was denied. Allow it in your browser settings.");
    expect(phase()).toBe("ready");
    micError = null;
    await click(screen.getByRole("button", { name: "Start recording" }));
    expect(phase()).toBe("recording");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a busy device shows the recording text", async () => {
    micError = { name: "NotReadableError" };
    renderPanel();
    await click(screen.getByRole("button", { name: "Start recording" }));
    expect(screen.getByRole("alert").textContent).toBe("Unable to start recording.");
  });
});

describe("recording", () => {
  it("shows the meter, the timer and Listening; Finish twice sends one request", async () => {
    renderPanel();
    replies.push(groceriesAndNetflix);
    await click(screen.getByRole("button", { name: "Start recording" }));
    expect(screen.getByTestId("voice-timer").textContent).toBe("0:00 / 0:30");
    expect(screen.getByText("Listening…")).toBeTruthy();
    expect(screen.getByTestId("voice-level").children).toHaveLength(18);
    await click(screen.getByRole("button", { name: "Finish" }));
    await click(screen.getByRole("button", { name: "Finish" }));
    expect(recorders[0].stops).toBe(1);
    expect(phase()).toBe("recording"); // until the recorder delivers
    await act(async () => recorders[0].deliver());
    await flush();
    expect(sent).toHaveLength(1);
    expect(phase()).toBe("review");
    expect(mics[0].tracks[0].stopped).toBe(true);
    expect(contexts[0].state).toBe("closed");
  });

  it("stops by itself at 0:30 / 0:30", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    renderPanel();
    await click(screen.getByRole("button", { name: "Start recording" }));
    act(() => void vi.advanceTimersByTime(29_000));
    expect(screen.getByTestId("voice-timer").textContent).toBe("0:29 / 0:30");
    expect(recorders[0].stops).toBe(0);
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.getByTestId("voice-timer").textContent).toBe("0:30 / 0:30");
    expect(recorders[0].stops).toBe(1);
    await click(screen.getByRole("button", { name: "Finish" }));
    expect(recorders[0].stops).toBe(1);
  });

  it("Cancel goes back to ready and sends nothing", async () => {
    renderPanel();
    await click(screen.getByRole("button", { name: "Start recording" }));
    await click(screen.getByRole("button", { name: "Cancel" }));
    await act(async () => recorders[0].deliver());
    expect(phase()).toBe("ready");
    expect(sent).toHaveLength(0);
    expect(mics[0].tracks[0].stopped).toBe(true);
    expect(contexts[0].state).toBe("closed");
  });

  it("leaving the screen while recording releases the microphone and sends nothing", async () => {
    const view = renderPanel();
    await click(screen.getByRole("button", { name: "Start recording" }));
    view.unmount();
    await act(async () => recorders[0].deliver());
    expect(sent).toHaveLength(0);
    expect(mics[0].tracks[0].stopped).toBe(true);
    expect(contexts[0].state).toBe("closed");
  });

  it.each([
    ["an error text from the function", () => json(413, { error: "Recording is longer than 30 seconds" }), "Recording is longer than 30 seconds"],
    ["no usable item", () => json(200, { transcript: "hello", expenses: [{ amount: 0, item: "x" }] }), "No expense was recognized. Speak a little more clearly and try again."],
    ["a server failure without text", () => json(500, {}), "Audio processing failed. Please try again."],
  ])("a first dictation failing with %s returns to ready", async (_n, answer, text) => {
    renderPanel();
    await record(answer);
    expect(phase()).toBe("ready");
    expect(screen.getByRole("alert").textContent).toBe(text);
  });
});

describe("review", () => {
  it("shows the transcript and one card per item with its kind; Remove only with several", async () => {
    renderPanel();
    await record(groceriesAndNetflix);
    expect(screen.getByTestId("voice-transcript").textContent).toBe("groceries 240 dirhams and netflix 12 euros every month");
    const cards = screen.getAllByTestId("voice-item");
    expect(cards.map((c) => within(c).getByTestId("voice-item-kind").textContent)).toEqual(["Expense", "Recurring"]);
    expect((within(cards[0]).getByLabelText("Amount") as HTMLInputElement).value).toBe("240");
    expect((within(cards[0]).getByLabelText("Currency") as HTMLSelectElement).value).toBe("MAD");
    expect((within(cards[0]).getByLabelText("Wallet") as HTMLSelectElement).value).toBe("personal");
    expect((within(cards[1]).getByLabelText("Frequency") as HTMLSelectElement).value).toBe("monthly");
    expect(screen.getByRole("button", { name: "Save (2)" })).toBeTruthy();
    expect(within(cards[0]).getByRole("button", { name: "Remove" })).toBeTruthy();
    await click(within(cards[0]).getByRole("button", { name: "Remove" }));
    const left = screen.getAllByTestId("voice-item");
    expect(left).toHaveLength(1);
    expect((within(left[0]).getByLabelText("Description") as HTMLInputElement).value).toBe("Netflix");
    expect(within(left[0]).queryByRole("button", { name: "Remove" })).toBeNull();
    expect(screen.getByRole("button", { name: "Save (1)" })).toBeTruthy();
  });

  it("Recurring and Debt exclude each other; labels and fields follow", async () => {
    renderPanel();
    await record(groceriesAndNetflix);
    const card = screen.getAllByTestId("voice-item")[1];
    const debt = within(card).getByRole("checkbox", { name: "Debt" }) as HTMLInputElement;
    const recurring = within(card).getByRole("checkbox", { name: "Recurring" }) as HTMLInputElement;
    expect(within(card).getByLabelText("Merchant")).toBeTruthy();
    await click(debt);
    expect(debt.checked).toBe(true);
    expect(recurring.checked).toBe(false);
    expect(within(card).getByTestId("voice-item-kind").textContent).toBe("Debt");
    expect(within(card).queryByLabelText("Frequency")).toBeNull();
    expect(within(card).getByLabelText("Person")).toBeTruthy();
    expect(within(card).getByLabelText("Due date")).toBeTruthy();
    await click(debt);
    expect(recurring.checked).toBe(false);
    expect(within(card).getByTestId("voice-item-kind").textContent).toBe("Expense");
    await click(recurring);
    await click(recurring);
    expect(debt.checked).toBe(false);
  });

  it("an unknown frequency shows no entry as selected", async () => {
    renderPanel();
    await record(() => json(200, { transcript: "t", expenses: [{ amount: 5, item: "Gym", is_recurring: true, frequency: "daily" }] }));
    const select = screen.getByLabelText("Frequency") as HTMLSelectElement;
    expect(select.value).toBe("");
    expect(select.selectedOptions[0].textContent).toBe("Frequency");
  });

  it("Save with a cleared amount or a blank description writes nothing", async () => {
    renderPanel();
    await record(groceriesAndNetflix);
    const card = screen.getAllByTestId("voice-item")[0];
    fireEvent.change(within(card).getByLabelText("Amount"), { target: { value: "" } });
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(screen.getByRole("alert").textContent).toBe("Check the amounts and descriptions before saving.");
    expect(phase()).toBe("review");
    fireEvent.change(within(card).getByLabelText("Amount"), { target: { value: "240" } });
    fireEvent.change(within(card).getByLabelText("Description"), { target: { value: "   " } });
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(screen.getByRole("alert").textContent).toBe("Check the amounts and descriptions before saving.");
    expect(writes).toHaveLength(0);
  });

  it("a field past the database's bounds is named under it, takes the focus, and nothing is written", async () => {
    renderPanel();
    await record(groceriesAndNetflix);
    const card = screen.getAllByTestId("voice-item")[1];
    fireEvent.change(within(card).getByLabelText("Merchant"), { target: { value: "م".repeat(101) } });
    fireEvent.change(within(card).getByLabelText("Date"), { target: { value: "2101-01-01" } });
    const merchantHint = card.querySelector('[data-testid$="-merchant-hint"]')!;
    expect(merchantHint.getAttribute("data-problem")).toBe("textTooLong");
    expect(merchantHint.textContent).toContain("101");
    expect(card.querySelector('[data-testid$="-date-hint"]')!.getAttribute("data-problem")).toBe("dateOutOfRange");
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(screen.getByRole("alert").textContent).toBe("Check the amounts and descriptions before saving.");
    expect(document.activeElement).toBe(within(card).getByLabelText("Merchant"));
    expect(screen.getAllByTestId("voice-item")).toHaveLength(2);
    expect(writes).toHaveLength(0);
    // Mended, the same cards save.
    fireEvent.change(within(card).getByLabelText("Merchant"), { target: { value: "Netflix" } });
    fireEvent.change(within(card).getByLabelText("Date"), { target: { value: "2024-06-01" } });
    expect(card.querySelector('[data-testid$="-merchant-hint"]')).toBeNull();
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(phase()).toBe("saved");
  });

  it("an answered amount too large to store is shown empty for review, not dropped", async () => {
    renderPanel();
    await record(() => json(200, { transcript: "t", expenses: [{ amount: 5e15, item: "Yacht" }, { amount: 3, item: "Tea" }] }));
    const cards = screen.getAllByTestId("voice-item");
    expect(cards).toHaveLength(2);
    expect((within(cards[0]).getByLabelText("Amount") as HTMLInputElement).value).toBe("");
    expect((within(cards[0]).getByLabelText("Description") as HTMLInputElement).value).toBe("Yacht");
  });
});

describe("correction by voice", () => {
  it("sends the shown items, keeps ids by position and appends the bracket; Cancel changes nothing", async () => {
    renderPanel();
    await record(groceriesAndNetflix);
    const first = screen.getAllByTestId("voice-item")[0];
    fireEvent.change(within(first).getByLabelText("Note"), { target: { value: "weekly shop" } });

    // A cancelled correction returns to review untouched.
    await click(screen.getByRole("button", { name: "Correct by voice" }));
    expect(screen.getByText("Dictate only the correction…")).toBeTruthy();
    await click(screen.getByRole("button", { name: "Cancel" }));
    expect(phase()).toBe("review");
    expect(sent).toHaveLength(1);

    // A failed correction leaves list and transcript as they were.
    await record(() => json(200, { transcript: "uh", expenses: [] }), "Correct by voice");
    expect(phase()).toBe("review");
    expect(screen.getByRole("alert").textContent).toBe("No expense was recognized. Speak a little more clearly and try again.");
    expect(screen.getAllByTestId("voice-item")).toHaveLength(2);
    expect((within(screen.getAllByTestId("voice-item")[0]).getByLabelText("Note") as HTMLTextAreaElement).value).toBe("weekly shop");

    await record(
      () =>
        json(200, {
          transcript: "groceries were 250 and add a taxi 30",
          expenses: [
            { amount: 250, currency: "MAD", item: "Groceries", category: "food" },
            { amount: 12, currency: "EUR", item: "Netflix", is_recurring: true, date: "2024-01-31" },
            { amount: 30, currency: "MAD", item: "Taxi" },
          ],
        }),
      "Correct by voice",
    );
    const form = sent.at(-1)!;
    expect(form.get("originalTranscript")).toBe("groceries 240 dirhams and netflix 12 euros every month");
    const current = JSON.parse(form.get("currentExpenses") as string);
    expect(current.map((c: { amount: number; note: string | null; wallet: string }) => [c.amount, c.note, c.wallet])).toEqual([
      [240, "weekly shop", "Personal"],
      [12, null, "Personal"],
    ]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getAllByTestId("voice-item")).toHaveLength(3);
    expect(screen.getByTestId("voice-transcript").textContent).toBe(
      "groceries 240 dirhams and netflix 12 euros every month [Correction: groceries were 250 and add a taxi 30]",
    );

    await record(() => json(200, { transcript: "no taxi", expenses: [{ amount: 250, item: "Groceries" }] }), "Correct by voice");
    expect(screen.getByTestId("voice-transcript").textContent).toBe(
      "groceries 240 dirhams and netflix 12 euros every month [Correction: groceries were 250 and add a taxi 30] [Correction: no taxi]",
    );
    expect(screen.getAllByTestId("voice-item")).toHaveLength(1);
  });

  it("a save retried after a correction overwrites the first items' rows", async () => {
    renderPanel();
    await record(groceriesAndNetflix);
    failTable = "expenses";
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(phase()).toBe("review");
    const firstIds = writes[0].rows.map((r) => r.id);
    failTable = null;
    await record(
      () => json(200, { transcript: "c", expenses: [{ amount: 1, item: "A" }, { amount: 2, item: "B" }, { amount: 3, item: "C" }] }),
      "Correct by voice",
    );
    await click(screen.getByRole("button", { name: "Save (3)" }));
    expect(phase()).toBe("saved");
    const ids = writes.filter((w) => w.table === "expenses").at(-1)!.rows.map((r) => r.id);
    expect(ids.slice(0, 2)).toEqual(firstIds);
    expect(firstIds).not.toContain(ids[2]);
    expect(store.get("expenses")!.size).toBe(3);
  });
});

describe("what a correction changed, and what a failure heard", () => {
  const before = (card: HTMLElement, field: string) => card.querySelector(`[data-testid$="-${field}-before"]`);
  // The struck value as drawn (a screen reader is told "Before the correction: …" instead).
  const struck = (card: HTMLElement, field: string) => before(card, field)?.querySelector("[aria-hidden]")?.textContent;

  it("every field a correction changed shows what it held, until the next correction or the save", async () => {
    renderPanel();
    await record(groceriesAndNetflix);
    await record(
      () =>
        json(200, {
          transcript: "groceries were 250",
          expenses: [
            // The correction spoke of the amount; it also moved the date and the category.
            { amount: 250, currency: "MAD", item: "Groceries", category: "bills", wallet: "personal", merchant: "Carrefour", date: "2020-01-01" },
            { amount: "12", currency: "EUR", item: "Netflix", category: "bills", is_recurring: true, frequency: "monthly", date: "2024-01-31" },
          ],
        }),
      "Correct by voice",
    );
    const [groceries, netflix] = screen.getAllByTestId("voice-item");
    expect(struck(groceries, "amount")).toBe("240");
    expect(before(groceries, "amount")!.querySelector(".sr-only")!.textContent).toBe("Before the correction: 240");
    expect(struck(groceries, "category")).toBe("Food");
    expect(before(groceries, "date")).not.toBeNull();
    expect(before(groceries, "date")!.getAttribute("title")).toMatch(/^Before the correction: [A-Z][a-z]{2} \d{1,2}, \d{4}$/);
    expect(before(groceries, "merchant")).toBeNull();
    expect(before(groceries, "wallet")).toBeNull();
    expect(netflix.querySelector('[data-testid$="-before"]')).toBeNull();

    // The next correction shows only its own changes.
    await record(
      () =>
        json(200, {
          transcript: "netflix is weekly",
          expenses: [
            { amount: 250, currency: "MAD", item: "Groceries", category: "bills", wallet: "personal", merchant: "Carrefour", date: "2020-01-01" },
            { amount: "12", currency: "EUR", item: "Netflix", category: "bills", is_recurring: true, frequency: "weekly", date: "2024-01-31" },
          ],
        }),
      "Correct by voice",
    );
    const [g2, n2] = screen.getAllByTestId("voice-item");
    expect(g2.querySelector('[data-testid$="-before"]')).toBeNull();
    expect(struck(n2, "frequency")).toBe("Every month");
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(phase()).toBe("saved");
    await click(screen.getByRole("button", { name: "Done" }));
    await record(groceriesAndNetflix);
    expect(screen.getAllByTestId("voice-item")[1].querySelector('[data-testid$="-before"]')).toBeNull();
  });

  it("a recording heard but not understood shows its transcript, and typing mends it", async () => {
    renderPanel();
    await record(() => json(200, { transcript: "groceries two hundred forty dear hams", expenses: [] }));
    expect(phase()).toBe("ready");
    expect(screen.getByTestId("voice-heard").textContent).toContain("Heard: “groceries two hundred forty dear hams”");
    await click(screen.getByRole("button", { name: "Correct by typing" }));
    await act(async () => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    const field = screen.getByLabelText("Type what you spent") as HTMLInputElement;
    expect(field.value).toBe("groceries two hundred forty dear hams");
    expect(document.activeElement).toBe(field);
    expect(screen.queryByTestId("voice-heard")).toBeNull();
    fireEvent.change(field, { target: { value: "groceries 240 dirhams" } });
    replies.push(groceriesAndNetflix);
    fireEvent.submit(field.closest("form")!);
    await flush();
    expect(sent.at(-1)!.get("text")).toBe("groceries 240 dirhams");
    expect(phase()).toBe("review");
  });

  it("nothing heard: the message alone", async () => {
    renderPanel();
    await record(() => json(200, { transcript: "", expenses: [] }));
    expect(screen.getByRole("alert").textContent).toBe("No expense was recognized. Speak a little more clearly and try again.");
    expect(screen.queryByTestId("voice-heard")).toBeNull();
  });
});

describe("saving", () => {
  it("a failed debts write shows the saving text; Save again writes each row once", async () => {
    renderPanel();
    await record(groceriesAndNetflix);
    const card = screen.getAllByTestId("voice-item")[0];
    await click(within(card).getByRole("checkbox", { name: "Debt" }));
    failTable = "debts";
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(phase()).toBe("review");
    expect(screen.getByRole("alert").textContent).toBe("Saving failed. You can retry without creating duplicates.");
    expect(writes.map((w) => w.table)).toEqual(["expenses", "debts"]);
    expect(invalidations).toBe(0);
    failTable = null;
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(phase()).toBe("saved");
    expect(screen.getByText("2 item(s) synced.")).toBeTruthy();
    expect(writes.map((w) => w.table)).toEqual(["expenses", "debts", "expenses", "debts", "recurring_expenses"]);
    expect(store.get("expenses")!.size).toBe(1);
    expect(store.get("debts")!.size).toBe(1);
    expect(store.get("recurring_expenses")!.size).toBe(1);
    const [expenseId] = store.get("expenses")!.keys();
    expect([...store.get("recurring_expenses")!.keys()]).toEqual([`voice-recurring-${expenseId}`]);
    expect(invalidations).toBe(1);
    await click(screen.getByRole("button", { name: "Done" }));
    expect(phase()).toBe("ready");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("no signed-in user: the session text and nothing written", async () => {
    h.save.getUserId = async () => null;
    renderPanel();
    await record(groceriesAndNetflix);
    await click(screen.getByRole("button", { name: "Save (2)" }));
    expect(screen.getByRole("alert").textContent).toBe("Your session has expired. Please sign in again.");
    expect(writes).toHaveLength(0);
    expect(phase()).toBe("review");
  });
});

describe("a spoken language the backend cannot hear", () => {
  const offline = { transcription_service: false, offline_languages: ["en"] };
  it.each([
    ["French, offline recogniser only", { transcription_language: "fr" }, null, offline, "Speech in French cannot be understood here"],
    ["the variant's language wins", { transcription_language: "en", spoken_language_variant_id: "v-ar" }, { provider: "elevenlabs_scribe", iso_language_code: "ar" }, offline, "Speech in Arabic"],
    ["English", { transcription_language: "en" }, null, offline, null],
    ["automatic", { transcription_language: "" }, null, offline, null],
    ["French with a transcription service", { transcription_language: "fr" }, null, { ...offline, transcription_service: true }, null],
    ["French, the backend does not say", { transcription_language: "fr" }, null, null, null],
  ])("%s", async (_n, spoken, variant, capabilities, notice) => {
    h.capabilities = capabilities;
    h.interpret = { ...h.interpret, readVariant: async () => variant };
    renderPanel(undefined, spoken);
    await flush();
    const shown = screen.queryByTestId("voice-unheard-language");
    if (notice === null) expect(shown).toBeNull();
    else expect(shown?.textContent).toContain(notice);
    // Recording stays possible: the notice informs, it does not block.
    expect(screen.getByRole("button", { name: "Start recording" })).not.toHaveProperty("disabled", true);
  });
});

describe("typing instead of speaking", () => {
  async function type(label: string, text: string, key = "Enter") {
    const field = screen.getByLabelText(label);
    await act(async () => {
      fireEvent.change(field, { target: { value: text } });
    });
    if (key === "Enter") {
      await act(async () => {
        fireEvent.submit(field.closest("form")!);
      });
    } else {
      await act(async () => {
        fireEvent.keyDown(field, { key });
      });
    }
    await flush();
  }

  it("a typed sentence goes as text, without a microphone, to the same review; a typed correction too", async () => {
    renderPanel();
    replies.push(groceriesAndNetflix);
    await type("Type what you spent", "  groceries 240 dirhams and netflix 12 euros every month ");
    expect(mics).toHaveLength(0);
    expect(sent).toHaveLength(1);
    expect(sent[0].get("text")).toBe("groceries 240 dirhams and netflix 12 euros every month");
    expect(sent[0].get("audio")).toBeNull();
    expect(phase()).toBe("review");
    expect(screen.getByTestId("voice-transcript").textContent).toBe("groceries 240 dirhams and netflix 12 euros every month");

    replies.push(() =>
      json(200, {
        transcript: "netflix was 15 euros",
        expenses: [{ amount: 15, currency: "EUR", item: "Netflix", category: "bills" }],
      }),
    );
    await type("Type a correction", "netflix was 15 euros");
    expect(sent).toHaveLength(2);
    expect(sent[1].get("text")).toBe("netflix was 15 euros");
    expect(sent[1].get("originalTranscript")).toBe("groceries 240 dirhams and netflix 12 euros every month");
    expect(phase()).toBe("review");
  });

  it("an empty line sends nothing; Escape drops what was typed", async () => {
    renderPanel();
    await type("Type what you spent", "   ");
    expect(sent).toHaveLength(0);
    await type("Type what you spent", "coffee 3 euros", "Escape");
    expect((screen.getByLabelText("Type what you spent") as HTMLInputElement).value).toBe("");
    expect(sent).toHaveLength(0);
    expect(phase()).toBe("ready");
  });

  it("the shortcut puts the cursor in the field, except while typing elsewhere", async () => {
    renderPanel();
    const field = screen.getByLabelText("Type what you spent");
    expect(field.getAttribute("dir")).toBe("auto");
    await act(async () => {
      fireEvent.keyDown(document.body, { key: "/" });
    });
    expect(document.activeElement).toBe(field);
    field.blur();
    const other = document.createElement("input");
    document.body.appendChild(other);
    other.focus();
    await act(async () => {
      fireEvent.keyDown(other, { key: "/" });
    });
    expect(document.activeElement).toBe(other);
    other.remove();
  });
});
