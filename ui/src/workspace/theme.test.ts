// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { applyTheme, readThemePreference, resolveTheme, themeBootScript } from "./theme";

function storageWith(value: string | null) {
  return { getItem: (key: string) => (key === "theme" ? value : null) };
}

describe("theme", () => {
  it.each([
    ["light", false, "light"],
    ["dark", false, "dark"],
    ["system", true, "dark"],
    ["system", false, "light"],
    [null, true, "dark"],
    ["purple", false, "light"],
  ])("stored %s with a dark system=%s resolves to %s", (stored, systemDark, expected) => {
    expect(resolveTheme(readThemePreference(storageWith(stored)), systemDark)).toBe(expected);
  });

  it("applies one class and the colour scheme", () => {
    const root = document.createElement("html");
    root.classList.add("light");
    applyTheme(root, "dark");
    expect([...root.classList]).toEqual(["dark"]);
    expect(root.style.colorScheme).toBe("dark");
  });

  it("the page's inline script is this module's script", () => {
    const html = readFileSync(join(process.cwd(), "index.html"), "utf8");
    expect(html).toContain(`<script>${themeBootScript}</script>`);
  });

  it.each([
    ["dark", false, "dark"],
    ["light", true, "light"],
    [null, true, "dark"],
    ["system", false, "light"],
  ])("the inline script with stored %s and dark system=%s sets %s", (stored, systemDark, expected) => {
    localStorage.clear();
    if (stored) localStorage.setItem("theme", stored);
    const root = document.documentElement;
    root.className = "";
    window.matchMedia = ((query: string) => ({ matches: systemDark && query.includes("dark") })) as typeof window.matchMedia;
    new Function(themeBootScript)();
    expect(root.className).toBe(expected);
    expect(root.style.colorScheme).toBe(expected);
  });
});
