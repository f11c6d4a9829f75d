// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { getAppVersion, openExternal, rememberLocale } from "./utils";

function withHost(invoke: (command: string, args?: unknown) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  window.pennixHost = { invoke: spy, listen: async () => () => undefined };
  return spy;
}

afterEach(() => {
  delete window.pennixHost;
  vi.restoreAllMocks();
});

describe("getAppVersion", () => {
  it("is null outside the desktop program", async () => {
    expect(await getAppVersion()).toBeNull();
  });

  it.each([
    ["a version", async () => "0.1.2", "0.1.2"],
    ["a refusal", async () => Promise.reject(new Error("not allowed")), null],
    ["an empty answer", async () => "", null],
    ["a non-text answer", async () => ({ version: "0.1.2" }), null],
  ])("answers %s as %s", async (_n, answer, expected) => {
    const invoke = withHost(answer);
    expect(await getAppVersion()).toBe(expected);
    expect(invoke).toHaveBeenCalledWith("app.version");
  });
});

describe("openExternal", () => {
  it("asks the host to open the address", async () => {
    const invoke = withHost(async () => null);
    await openExternal("https://example.com/a?b=c");
    expect(invoke).toHaveBeenCalledWith("openExternal.open", { url: "https://example.com/a?b=c" });
  });

  it("passes a refusal to the caller", async () => {
    withHost(async () => Promise.reject(new Error("address outside the allowed scope")));
    await expect(openExternal("file:///etc/passwd")).rejects.toThrow("outside the allowed scope");
  });

  it("opens a new browser window outside the desktop program", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openExternal("https://example.com/");
    expect(open).toHaveBeenCalledWith("https://example.com/", "_blank", "noopener,noreferrer");
  });
});

describe("rememberLocale", () => {
  it("hands the chosen locale to the host", async () => {
    const invoke = withHost(async () => null);
    await rememberLocale("ar");
    expect(invoke).toHaveBeenCalledWith("locale.set", { locale: "ar" });
  });

  it("passes the host's refusal to the caller", async () => {
    withHost(async () => Promise.reject(new Error('locale.set: unsupported locale "de"')));
    await expect(rememberLocale("de")).rejects.toThrow("unsupported locale");
  });

  it("does nothing outside the desktop program", async () => {
    await expect(rememberLocale("fr")).resolves.toBeUndefined();
  });
});
