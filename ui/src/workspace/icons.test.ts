import { describe, expect, it } from "vitest";
import { Bone, Tag } from "lucide-react";
import { iconNames, iconTable, MoneyBag, resolveIcon } from "./icons";

describe("icon table", () => {
  it("holds the 29 names, each with its own glyph", () => {
    expect(iconNames).toHaveLength(29);
    expect(new Set(Object.values(iconTable)).size).toBe(29);
  });

  it.each([
    ["pawprint.fill", Bone],
    ["tag.fill", Tag],
    ["piggybank.fill", MoneyBag],
    ["unknown.symbol", Tag],
    ["", Tag],
    [null, Tag],
    [undefined, Tag],
    ["toString", Tag],
    ["__proto__", Tag],
  ])("%s", (name, glyph) => {
    expect(resolveIcon(name)).toBe(glyph);
  });

  it.each(iconNames.filter((n) => n !== "tag.fill"))("%s is not the fallback", (name) => {
    expect(resolveIcon(name)).not.toBe(Tag);
  });
});
