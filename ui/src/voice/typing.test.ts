// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { opensTyping, typedExample } from "./typing";

describe("typedExample", () => {
  it.each([
    ["fr", "en", "Café 4 euros hier"],
    ["ar", "fr", "قهوة"],
    ["", "es", "Café 4 euros ayer"],
    ["de", "de", "Coffee 4 euros yesterday"],
  ])("spoken %s, interface %s", (spoken, locale, start) => expect(typedExample(spoken, locale).startsWith(start)).toBe(true));
});

describe("opensTyping", () => {
  const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...mods,
  });
  const el = (tag: string, attrs: Record<string, string> = {}) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    document.body.appendChild(e);
    return e;
  };
  it.each([
    ["the page", () => document.body, key("/"), true],
    ["a button", () => el("button"), key("/"), true],
    ["another key", () => document.body, key("t"), false],
    ["with Ctrl", () => document.body, key("/", { ctrlKey: true }), false],
    ["an input", () => el("input"), key("/"), false],
    ["a text area", () => el("textarea"), key("/"), false],
    ["editable text", () => el("div", { contenteditable: "true" }), key("/"), false],
    ["inside a dialog", () => el("div", { role: "dialog" }), key("/"), false],
  ])("%s", (_n, target, e, want) => expect(opensTyping(e, target())).toBe(want));
});
