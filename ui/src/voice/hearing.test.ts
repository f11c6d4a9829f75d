import { describe, expect, it } from "vitest";
import { cannotHear, readCapabilities, spokenLanguageBase } from "./hearing";

const offline = { transcription_service: false, offline_languages: ["en"] };
const service = { transcription_service: true, offline_languages: ["en"] };

describe("cannotHear", () => {
  it.each([
    ["French offline", "fr", offline, true],
    ["regional French offline", "fr-FR", offline, true],
    ["Moroccan Arabic offline", "ar_MA", offline, true],
    ["English offline", "en", offline, false],
    ["US English offline", "EN-us", offline, false],
    ["automatic detection", "auto", offline, false],
    ["no language chosen", "", offline, false],
    ["French with a service", "fr", service, false],
    ["capabilities not known yet", "fr", null, false],
  ])("%s", (_n, language, caps, want) => expect(cannotHear(language, caps)).toBe(want));
});

describe("spokenLanguageBase", () => {
  it.each([
    ["es-419", "es"],
    [" AR ", "ar"],
    ["auto", ""],
    [null, ""],
  ])("%s", (code, want) => expect(spokenLanguageBase(code)).toBe(want));
});

describe("readCapabilities", () => {
  it("takes the backend's answer and drops what is not a language", () => {
    expect(readCapabilities({ transcription_service: false, offline_languages: ["en", 3] })).toEqual(offline);
  });
  it.each([[null], ["text"], [{ transcription_service: "no", offline_languages: [] }], [{ transcription_service: true }]])(
    "refuses %j",
    (body) => expect(readCapabilities(body)).toBeNull(),
  );
});
