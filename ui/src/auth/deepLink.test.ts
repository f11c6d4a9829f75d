import { describe, expect, it, vi } from "vitest";
import { parseAuthLink } from "./deepLink";
import { createAuthLinkHandler, type AuthOperations } from "./authLinkHandler";

describe("reading a desktop sign-in link", () => {
  it.each([
    ["code in the query", "pennix://auth/callback?code=abc", { kind: "code", code: "abc" }],
    ["code in the fragment", "pennix://auth/callback#code=abc", { kind: "code", code: "abc" }],
    ["query wins over fragment", "pennix://auth/callback?code=q#code=f", { kind: "code", code: "q" }],
    ["another path is handled like the callback", "pennix://auth/elsewhere?code=abc", { kind: "code", code: "abc" }],
    [
      "code in the query, tokens in the fragment: the code is used",
      "pennix://auth/callback?code=abc#access_token=a&refresh_token=r",
      { kind: "code", code: "abc" },
    ],
    ["error with a code: failure", "pennix://auth/callback?error=access_denied&code=abc", { kind: "error", message: "access_denied" }],
    [
      "error_description wins over error",
      "pennix://auth/callback#error=server_error&error_description=Link+expired",
      { kind: "error", message: "Link expired" },
    ],
    [
      "error in the fragment still fails a code in the query",
      "pennix://auth/callback?code=abc#error=bad",
      { kind: "error", message: "bad" },
    ],
    ["token_hash with default type", "pennix://auth/callback?token_hash=th", { kind: "token_hash", tokenHash: "th", type: "magiclink" }],
    ["token_hash with its type", "pennix://auth/callback?token_hash=th&type=signup", { kind: "token_hash", tokenHash: "th", type: "signup" }],
    [
      "both tokens",
      "pennix://auth/callback#access_token=a&refresh_token=r",
      { kind: "session", accessToken: "a", refreshToken: "r" },
    ],
    ["only an access token: nothing", "pennix://auth/callback#access_token=a", { kind: "ignore" }],
    ["no parameters: nothing", "pennix://auth/callback", { kind: "ignore" }],
    ["another host", "pennix://other/callback?code=abc", { kind: "ignore" }],
    ["another scheme", "https://auth/callback?code=abc", { kind: "ignore" }],
    ["not a URL", "not a url", { kind: "ignore" }],
    ["empty code is no code", "pennix://auth/callback?code=", { kind: "ignore" }],
  ])("%s", (_name, link, expected) => {
    expect(parseAuthLink(link)).toEqual(expected);
  });
});

function fakeAuth(results: Partial<Record<keyof AuthOperations, unknown>> = {}) {
  const auth = {
    exchangeCodeForSession: vi.fn(async () => ({ error: results.exchangeCodeForSession ?? null })),
    verifyOtp: vi.fn(async () => ({ error: results.verifyOtp ?? null })),
    setSession: vi.fn(async () => ({ error: results.setSession ?? null })),
  };
  return auth;
}

/** A sign-in asked for here is waiting for its link. */
const pending = async () => true;

describe("handling desktop sign-in links", () => {
  it("exchanges the same link once, however often it arrives", async () => {
    const auth = fakeAuth();
    const onSuccess = vi.fn();
    const handle = createAuthLinkHandler({ tokenLinksAllowed: pending, auth, onSuccess, onFailure: vi.fn() });
    const link = "pennix://auth/callback?code=abc";
    await Promise.all([handle(link), handle(link)]);
    await handle(link);
    expect(auth.exchangeCodeForSession).toHaveBeenCalledTimes(1);
    expect(auth.exchangeCodeForSession).toHaveBeenCalledWith("abc");
    expect(onSuccess).toHaveBeenCalledTimes(1);
  });

  it("counts a failed link as handled", async () => {
    const auth = fakeAuth({ exchangeCodeForSession: new Error("invalid flow state") });
    const onFailure = vi.fn();
    const handle = createAuthLinkHandler({ tokenLinksAllowed: pending, auth, onSuccess: vi.fn(), onFailure });
    await handle("pennix://auth/callback?code=abc");
    await handle("pennix://auth/callback?code=abc");
    expect(auth.exchangeCodeForSession).toHaveBeenCalledTimes(1);
    expect(onFailure).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["code", "pennix://auth/callback?code=abc", "exchangeCodeForSession", ["abc"]],
    ["token hash", "pennix://auth/callback?token_hash=th", "verifyOtp", [{ token_hash: "th", type: "magiclink" }]],
    ["tokens", "pennix://auth/callback#access_token=a&refresh_token=r", "setSession", [{ access_token: "a", refresh_token: "r" }]],
  ] as const)("%s: success navigates, a backend error fails", async (_n, link, op, args) => {
    const ok = fakeAuth();
    const okSuccess = vi.fn();
    await createAuthLinkHandler({ tokenLinksAllowed: pending, auth: ok, onSuccess: okSuccess, onFailure: vi.fn() })(link);
    expect(ok[op]).toHaveBeenCalledWith(...args);
    expect(okSuccess).toHaveBeenCalledTimes(1);

    const bad = fakeAuth({ [op]: { message: "rejected" } });
    const badFailure = vi.fn();
    const badSuccess = vi.fn();
    await createAuthLinkHandler({ tokenLinksAllowed: pending, auth: bad, onSuccess: badSuccess, onFailure: badFailure })(link);
    expect(badFailure).toHaveBeenCalledWith({ message: "rejected" });
    expect(badSuccess).not.toHaveBeenCalled();
  });

  it("an error in the link fails without any exchange", async () => {
    const auth = fakeAuth();
    const onFailure = vi.fn();
    await createAuthLinkHandler({ tokenLinksAllowed: pending, auth, onSuccess: vi.fn(), onFailure })("pennix://auth/callback?error=x&code=abc");
    expect(onFailure).toHaveBeenCalledTimes(1);
    expect(auth.exchangeCodeForSession).not.toHaveBeenCalled();
  });

  it("a thrown exchange is a failure too", async () => {
    const auth = fakeAuth();
    auth.exchangeCodeForSession.mockRejectedValueOnce(new TypeError("network"));
    const onFailure = vi.fn();
    await createAuthLinkHandler({ tokenLinksAllowed: pending, auth, onSuccess: vi.fn(), onFailure })("pennix://auth/callback?code=abc");
    expect(onFailure).toHaveBeenCalledWith(expect.any(TypeError));
  });

  it.each(["pennix://auth/callback#access_token=a", "https://example.com/?code=abc", "pennix://auth/callback"])(
    "ignores %s silently",
    async (link) => {
      const auth = fakeAuth();
      const onSuccess = vi.fn();
      const onFailure = vi.fn();
      await createAuthLinkHandler({ tokenLinksAllowed: pending, auth, onSuccess, onFailure })(link);
      expect(onSuccess).not.toHaveBeenCalled();
      expect(onFailure).not.toHaveBeenCalled();
      expect(auth.exchangeCodeForSession).not.toHaveBeenCalled();
      expect(auth.setSession).not.toHaveBeenCalled();
    },
  );

  describe("links with a token or a session need a sign-in asked for here", () => {
    const links = {
      tokens: ["pennix://auth/callback#access_token=a&refresh_token=r", "setSession"],
      "token hash": ["pennix://auth/callback?token_hash=th&type=magiclink", "verifyOtp"],
      code: ["pennix://auth/callback?code=abc", "exchangeCodeForSession"],
    } as const;
    it.each([
      // link, a sign-in allowed now, whether the backend is asked
      ["tokens", false, false],
      ["token hash", false, false],
      ["tokens", true, true],
      ["token hash", true, true],
      // codes are bound to this program's verifier and need no pending sign-in
      ["code", false, true],
    ] as const)("%s with allowed=%s: exchanged=%s", async (kind, allowed, exchanged) => {
      const [link, op] = links[kind];
      const auth = fakeAuth();
      const onSuccess = vi.fn();
      const onFailure = vi.fn();
      await createAuthLinkHandler({ auth, tokenLinksAllowed: async () => allowed, onSuccess, onFailure })(link);
      expect(auth[op]).toHaveBeenCalledTimes(exchanged ? 1 : 0);
      expect(onSuccess).toHaveBeenCalledTimes(exchanged ? 1 : 0);
      // A refused link ends on the sign-in screen with the failure.
      expect(onFailure).toHaveBeenCalledTimes(exchanged ? 0 : 1);
    });
  });
});
