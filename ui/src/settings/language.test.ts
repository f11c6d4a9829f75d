import { describe, expect, it } from "vitest";
import { canSaveLanguage, chooseLanguage, chosenVariant, initialChoice, languageGroups, languageName, providerLabel, type Variant } from "./language";

const v = (id: string, localized_name: string, provider = "groq_whisper"): Variant => ({ id, localized_name, display_name: `${id} label`, provider });

describe("language name of a variant", () => {
  it.each([
    ["English (United States)", "English"],
    ["العربية (المغرب)", "العربية"],
    ["Français (France) (Nord)", "Français"],
    ["Deutsch", "Deutsch"],
    // "(" without the blank before it does not cut
    ["Português(Brasil)", "Português(Brasil)"],
    // an empty head keeps the whole name
    [" (Standard)", " (Standard)"],
    ["", ""],
    ["Tamazight  (Maroc)", "Tamazight "],
  ])("%j → %j", (localized, name) => {
    expect(languageName(localized)).toBe(name);
  });
});

describe("language groups", () => {
  it("groups in first-met order and keeps each group's variants in the given order", () => {
    const variants = [
      v("en-US", "English (United States)"),
      v("fr-FR", "Français (France)"),
      v("en-GB", "English (United Kingdom)"),
      v("ar-MA", "العربية (المغرب)", "elevenlabs_scribe"),
      v("fr-MA", "Français (Maroc)"),
      v("de", "Deutsch"),
    ];
    expect(languageGroups(variants).map((g) => [g.name, g.variants.map((x) => x.id)])).toEqual([
      ["English", ["en-US", "en-GB"]],
      ["Français", ["fr-FR", "fr-MA"]],
      ["العربية", ["ar-MA"]],
      ["Deutsch", ["de"]],
    ]);
  });

  it("gives nothing for no variants", () => {
    expect(languageGroups([])).toEqual([]);
  });
});

describe("provider label", () => {
  it.each([
    ["groq_whisper", "Whisper (Groq)"],
    ["elevenlabs_scribe", "Scribe (ElevenLabs)"],
    ["local_model", "local_model"],
    ["", ""],
    ["toString", "toString"],
  ])("%j → %j", (provider, label) => {
    expect(providerLabel(provider)).toBe(label);
  });
});

describe("picker state", () => {
  const groups = languageGroups([v("en-US", "English (United States)"), v("en-GB", "English (United Kingdom)"), v("fr-FR", "Français (France)")]);

  it.each([
    ["a saved variant among the loaded ones", "en-GB", { language: "English", variantId: "en-GB" }],
    ["a saved variant no longer active", "pt-BR", { language: null, variantId: "pt-BR" }],
    ["nothing saved", null, { language: null, variantId: null }],
    ["a missing column", undefined, { language: null, variantId: null }],
  ] as const)("initially, %s", (_name, saved, expected) => {
    expect(initialChoice(saved, groups)).toEqual(expected);
  });

  it.each([
    ["a language chooses its first variant", "English", { language: "English", variantId: "en-US" }],
    ["another language", "Français", { language: "Français", variantId: "fr-FR" }],
    ["the empty entry chooses nothing", null, { language: null, variantId: null }],
    ["an unknown language chooses nothing", "Klingon", { language: null, variantId: null }],
  ] as const)("%s", (_name, language, expected) => {
    expect(chooseLanguage(language, groups)).toEqual(expected);
  });

  it.each([
    ["same as saved", "en-US", "en-US", false, false],
    ["different from saved", "en-GB", "en-US", false, true],
    ["different, but a save runs", "en-GB", "en-US", true, false],
    ["none chosen, null saved", null, null, false, false],
    ["none chosen, nothing saved", null, undefined, false, false],
    ["none chosen, something saved", null, "en-US", false, true],
    ["an inactive saved variant still chosen", "pt-BR", "pt-BR", false, false],
  ] as const)("Save enabled: %s", (_name, chosen, saved, saving, expected) => {
    expect(canSaveLanguage(chosen, saved, saving)).toBe(expected);
  });

  it("finds the chosen variant only among the loaded ones", () => {
    expect(chosenVariant("en-GB", groups)?.id).toBe("en-GB");
    expect(chosenVariant("pt-BR", groups)).toBeUndefined();
    expect(chosenVariant(null, groups)).toBeUndefined();
  });
});
