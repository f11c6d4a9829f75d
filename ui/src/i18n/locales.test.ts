import { describe, expect, it } from "vitest";
import { directionOf, localeFromPath, localizePath, pathWithoutLocale, switchLocale } from "./locales";

describe("locale routes", () => {
  it.each([
    ["/en/sign-in/", "en"],
    ["/ar/account/debts", "ar"],
    ["/de/account", null],
    ["/", null],
    ["/404.html", null],
  ])("locale of %s", (path, locale) => {
    expect(localeFromPath(path)).toBe(locale);
  });

  it.each([
    ["/es/account/debts/", "/account/debts"],
    ["/fr/account/", "/account"],
    ["/fr/account", "/account"],
    ["/fr/", "/"],
    ["/fr", "/"],
    ["/fr/account/settings/categories", "/account/settings/categories"],
  ])("path of %s without locale", (path, rest) => {
    expect(pathWithoutLocale(path)).toBe(rest);
  });

  it.each([
    ["/account/debts", "es", "/es/account/debts"],
    ["account", "ar", "/ar/account"],
    ["/", "fr", "/fr/"],
    ["/#features", "en", "/en/#features"],
    ["/fr/sign-in", "en", "/fr/sign-in"], // an explicit locale switches
    ["https://example.com/", "en", "https://example.com/"],
  ] as const)("%s in %s", (path, locale, expected) => {
    expect(localizePath(path, locale)).toBe(expected);
  });

  it.each([
    ["/en/", "ar", "/ar/"],
    ["/en", "fr", "/fr"],
    ["/en/support/", "es", "/es/support/"],
    ["/fr/privacy", "en", "/en/privacy"],
    ["/en/account/settings/", "fr", "/fr/account/settings/"],
    ["/ar/account/settings/categories", "es", "/es/account/settings/categories"],
    ["/es/sign-in/", "ar", "/ar/sign-in/"],
    ["/en/account/en/x", "fr", "/fr/account/en/x"], // only the first segment
    ["/de/account/", "fr", "/fr/de/account"], // no locale yet: it is prefixed
  ] as const)("switching %s to %s", (path, to, expected) => {
    expect(switchLocale(path, to)).toBe(expected);
  });

  it("only Arabic is right to left", () => {
    expect([directionOf("en"), directionOf("fr"), directionOf("ar"), directionOf("es")]).toEqual(["ltr", "ltr", "rtl", "ltr"]);
  });
});
