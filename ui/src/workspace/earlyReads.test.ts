import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The stored session the client reports; the test switches users and signs out.
let userId: string | null = "user-a";
const auth = { getSession: vi.fn(async () => ({ data: { session: userId ? { user: { id: userId } } : null } })) };
vi.mock("@/backend/client", () => ({ getSupabase: () => ({ auth }) }));

const { EARLY_READ_MAX_AGE_MS, earlyOr, markWorkspaceOpened, resetEarlyReads, startEarlyReads, takeSettledEarlyReads } =
  await import("./earlyReads");

const KEY = ["expenses"] as const;

/** A read that counts its calls and answers with who it was asked for and how many times. */
function countingRead(tag: string) {
  let calls = 0;
  const read = vi.fn(async () => `${tag}:${userId}:${++calls}`);
  return read;
}

beforeEach(() => {
  userId = "user-a";
  resetEarlyReads();
  vi.useRealTimers();
});
afterEach(() => vi.restoreAllMocks());

describe("early reads", () => {
  it("the query takes the answer already asked for, once; the next call asks again", async () => {
    const early = countingRead("early");
    startEarlyReads([[KEY, early]]);
    const late = countingRead("late");
    expect(await earlyOr(KEY, late)).toBe("early:user-a:1");
    expect(late).not.toHaveBeenCalled();
    expect(await earlyOr(KEY, late)).toBe("late:user-a:1");
    expect(early).toHaveBeenCalledTimes(1);
  });

  it.each([
    {
      name: "the session changed to another user",
      between: () => {
        userId = "user-b";
      },
      expected: "late:user-b:1",
    },
    {
      name: "the user signed out in between",
      between: () => {
        userId = null;
      },
      expected: "late:null:1",
    },
    {
      name: "the early answer is too old",
      between: () => {
        const now = performance.now();
        vi.spyOn(performance, "now").mockReturnValue(now + EARLY_READ_MAX_AGE_MS + 1);
      },
      expected: "late:user-a:1",
    },
  ])("is not used when $name", async ({ between, expected }) => {
    startEarlyReads([[KEY, countingRead("early")]]);
    await Promise.resolve();
    between();
    expect(await earlyOr(KEY, countingRead("late"))).toBe(expected);
  });

  it("a failed early read is that attempt's failure; the query's retry reads again", async () => {
    startEarlyReads([[KEY, vi.fn(async () => Promise.reject(new Error("lost")))]]);
    const late = countingRead("late");
    await expect(earlyOr(KEY, late)).rejects.toThrow("lost");
    expect(late).not.toHaveBeenCalled();
    expect(await earlyOr(KEY, late)).toBe("late:user-a:1");
  });

  it("asks the backend nothing without a stored session", async () => {
    userId = null;
    const early = countingRead("early");
    startEarlyReads([[KEY, early]]);
    userId = "user-a";
    expect(await earlyOr(KEY, countingRead("late"))).toBe("late:user-a:1");
    expect(early).not.toHaveBeenCalled();
  });

  it("starts nothing once a workspace has been open, and a second start does not restart", async () => {
    const first = countingRead("first");
    const second = countingRead("second");
    startEarlyReads([[KEY, first]]);
    startEarlyReads([[KEY, second]]);
    expect(await earlyOr(KEY, countingRead("late"))).toBe("first:user-a:1");
    expect(second).not.toHaveBeenCalled();

    markWorkspaceOpened();
    const third = countingRead("third");
    startEarlyReads([[KEY, third]]);
    expect(await earlyOr(KEY, countingRead("late"))).toBe("late:user-a:1");
    expect(third).not.toHaveBeenCalled();
  });

  it("keys are told apart: each query takes only its own answer", async () => {
    startEarlyReads([
      [["expenses"], async () => "expenses"],
      [["categories"], async () => "categories"],
    ]);
    expect(await earlyOr(["categories"], countingRead("late"))).toBe("categories");
    expect(await earlyOr(["wallets"], countingRead("late"))).toBe("late:user-a:1");
    expect(await earlyOr(["expenses"], countingRead("late"))).toBe("expenses");
  });
});

describe("answers already in start the workspace's cache", () => {
  /** Lets every answer that can settle do so. */
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it("takes the answers in for the signed-in user, once; the others go through the query as before", async () => {
    let release!: (v: string) => void;
    const pending = new Promise<string>((resolve) => (release = resolve));
    startEarlyReads([
      [["categories"], async () => "categories"],
      [["wallets"], () => pending],
      [["settings"], async () => Promise.reject(new Error("503"))],
      [["currencies"], async () => "currencies"],
    ]);
    await settle();
    // A query that took its answer the usual way is not handed it a second time.
    expect(await earlyOr(["currencies"], countingRead("late"))).toBe("currencies");
    expect(takeSettledEarlyReads("user-a")).toEqual([{ key: ["categories"], value: "categories" }]);
    expect(takeSettledEarlyReads("user-a")).toEqual([]);

    const late = countingRead("late");
    expect(await earlyOr(["categories"], late)).toBe("late:user-a:1");
    release("wallets");
    expect(await earlyOr(["wallets"], late)).toBe("wallets");
    await expect(earlyOr(["settings"], late)).rejects.toThrow("503");
    // An answer that came in after the cache was made is still the query's.
    expect(late).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: "another user", user: "user-b", between: () => undefined },
    {
      name: "answers too old",
      user: "user-a",
      between: () => {
        const now = performance.now();
        vi.spyOn(performance, "now").mockReturnValue(now + EARLY_READ_MAX_AGE_MS + 1);
      },
    },
  ])("hands nothing over for $name; the query asks again", async ({ user, between }) => {
    startEarlyReads([[KEY, countingRead("early")]]);
    await settle();
    between();
    expect(takeSettledEarlyReads(user)).toEqual([]);
    userId = user;
    expect(await earlyOr(KEY, countingRead("late"))).toBe(`late:${user}:1`);
  });

  it("hands nothing over when nothing was started or no session was stored", async () => {
    expect(takeSettledEarlyReads("user-a")).toEqual([]);
    userId = null;
    startEarlyReads([[KEY, countingRead("early")]]);
    await settle();
    expect(takeSettledEarlyReads("user-a")).toEqual([]);
  });
});
