import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The backend reads, held until the test answers them.
const api = vi.hoisted(() => ({
  fetchExpenses: vi.fn(async () => [] as unknown[]),
  fetchExpensesFrom: vi.fn(),
}));
vi.mock("./api", async (original) => ({ ...(await original<typeof import("./api")>()), ...api }));

const { WHOLE_LIST_WAIT_MAX_MS, homeDrawn, homeRead, recentExpensesRead } = await import("./homeReads");

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

beforeEach(() => {
  vi.useFakeTimers();
  api.fetchExpenses.mockClear();
});
afterEach(() => {
  homeDrawn();
  vi.useRealTimers();
});

describe("the whole list waits while Home draws from the month's part", () => {
  const cases: [string, (part: ReturnType<typeof deferred<unknown[]>>) => Promise<void>, number][] = [
    ["until the screen has drawn from the part", async (part) => {
      part.resolve([]);
      await vi.advanceTimersByTimeAsync(WHOLE_LIST_WAIT_MAX_MS / 2);
      expect(api.fetchExpenses).not.toHaveBeenCalled();
      homeDrawn();
    }, 0],
    ["no longer than a while after the part arrived, if the screen never draws", async (part) => {
      part.resolve([]);
    }, WHOLE_LIST_WAIT_MAX_MS],
    ["not at all once the part has failed", async (part) => {
      part.reject(new Error("lost"));
    }, 0],
  ];
  it.each(cases)("%s", async (_, settle, wait) => {
    const part = deferred<unknown[]>();
    api.fetchExpensesFrom.mockReturnValueOnce(part.promise);
    void recentExpensesRead("2024-03-17").read().catch(() => undefined);
    const whole = homeRead("expenses").fetch();
    await vi.advanceTimersByTimeAsync(1000);
    // Nothing leaves while the part is on its way, however long it takes.
    expect(api.fetchExpenses).not.toHaveBeenCalled();
    await settle(part);
    await vi.advanceTimersByTimeAsync(wait + 250); // and an idle moment after
    expect(api.fetchExpenses).toHaveBeenCalledTimes(1);
    await expect(whole).resolves.toEqual([]);
  });

  it("does not wait when no part is on its way", async () => {
    homeDrawn();
    const whole = homeRead("expenses").fetch();
    await vi.advanceTimersByTimeAsync(250);
    expect(api.fetchExpenses).toHaveBeenCalledTimes(1);
    await whole;
  });
});
