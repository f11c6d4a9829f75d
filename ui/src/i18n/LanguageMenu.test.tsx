// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, useLocation } from "react-router";
import { samePageIn, useChooseLocale } from "./LanguageMenu";
import type { Locale } from "./locales";

describe("samePageIn", () => {
  it.each([
    ["/en/account/settings/", "", "", "fr", "/fr/account/settings/"],
    ["/en/account/settings/", "?tab=currencies", "#list", "ar", "/ar/account/settings/?tab=currencies#list"],
    ["/ar/sign-in/", "", "", "es", "/es/sign-in/"],
    ["/es/account/debts", "?q=%C3%A9", "", "en", "/en/account/debts?q=%C3%A9"],
    ["/fr/", "", "#features", "ar", "/ar/#features"],
    ["/fr/account/fr/", "", "", "en", "/en/account/fr/"],
  ] as const)("%s%s%s in %s", (pathname, search, hash, to, expected) => {
    expect(samePageIn({ pathname, search, hash }, to)).toBe(expected);
  });
});

function Chooser({ to }: { to: Locale }) {
  const choose = useChooseLocale();
  const location = useLocation();
  return (
    <>
      <button onClick={() => choose(to)}>choose</button>
      <output data-testid="where">{location.pathname + location.search + location.hash}</output>
    </>
  );
}

async function chooseFrom(start: string, to: Locale) {
  render(
    <MemoryRouter initialEntries={[start]}>
      <Chooser to={to} />
    </MemoryRouter>,
  );
  await act(async () => screen.getByText("choose").click());
  await vi.waitFor(() => expect(screen.getByTestId("where").textContent).not.toBe(start));
  return screen.getByTestId("where").textContent;
}

afterEach(() => {
  cleanup();
  delete window.pennixHost;
  vi.restoreAllMocks();
});

describe("choosing a language", () => {
  it("tells the host and shows the same page in that locale", async () => {
    const invoke = vi.fn(async () => null);
    window.pennixHost = { invoke, listen: async () => () => undefined };
    expect(await chooseFrom("/en/account/settings/?tab=words#top", "ar")).toBe("/ar/account/settings/?tab=words#top");
    expect(invoke).toHaveBeenCalledWith("locale.set", { locale: "ar" });
  });

  it("still changes the page when the host refuses to store the choice", async () => {
    window.pennixHost = { invoke: vi.fn(async () => Promise.reject(new Error("cannot write"))), listen: async () => () => undefined };
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(await chooseFrom("/fr/sign-in/", "es")).toBe("/es/sign-in/");
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("[locale] not remembered:", expect.any(Error)));
  });

  it("works without the desktop host", async () => {
    expect(await chooseFrom("/es/", "fr")).toBe("/fr/");
  });
});
