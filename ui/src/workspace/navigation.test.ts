import { describe, expect, it } from "vitest";
import { isNavEntryActive, navEntries } from "./navigation";

function activeLabels(pathname: string): string[] {
  return navEntries.filter((e) => isNavEntryActive(e, pathname)).map((e) => e.labelKey);
}

describe("active navigation entry", () => {
  it.each([
    ["/fr/account/", ["expenses"]],
    ["/fr/account", ["expenses"]],
    ["/fr/account/settings/", ["settings"]],
    ["/fr/account/settings/categories", ["settings"]],
    ["/fr/account/debts/", ["debts"]],
    ["/es/account/dashboard", ["dashboard"]],
    ["/ar/account/recurring/", ["recurring"]],
    ["/en/account/integrations", ["integrations"]],
    ["/en/account/debts/old", []],
    ["/en/sign-in", []],
  ])("%s", (pathname, expected) => {
    expect(activeLabels(pathname)).toEqual(expected);
  });

  it("lists the entries in their order", () => {
    expect(navEntries.map((e) => e.path)).toEqual([
      "/account",
      "/account/dashboard",
      "/account/debts",
      "/account/recurring",
      "/account/integrations",
      "/account/settings",
    ]);
  });
});
