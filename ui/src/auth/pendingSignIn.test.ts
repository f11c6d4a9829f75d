// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { PENDING_SIGN_IN_KEY, PENDING_SIGN_IN_MS, clearPendingSignIn, hasPendingSignIn, recordPendingSignIn } from "./pendingSignIn";

describe("the pending sign-in", () => {
  afterEach(() => localStorage.clear());
  const t0 = 1_800_000_000_000;

  it.each([
    ["nothing asked for", () => {}, t0, false],
    ["just asked for", () => recordPendingSignIn("email", t0), t0 + 1, true],
    ["a provider opened", () => recordPendingSignIn("google", t0), t0 + PENDING_SIGN_IN_MS - 1, true],
    ["the link's lifetime over", () => recordPendingSignIn("email", t0), t0 + PENDING_SIGN_IN_MS, false],
    ["cleared after the sign-in", () => (recordPendingSignIn("apple", t0), clearPendingSignIn()), t0 + 1, false],
    ["not readable", () => localStorage.setItem(PENDING_SIGN_IN_KEY, "{"), t0, false],
    ["set far ahead by someone else", () => localStorage.setItem(PENDING_SIGN_IN_KEY, JSON.stringify({ expiresAt: t0 + 10 * PENDING_SIGN_IN_MS })), t0, false],
  ] as const)("%s → %s", (_name, arrange, now, expected) => {
    arrange();
    expect(hasPendingSignIn(now)).toBe(expected);
  });
});
