// Whether the backend can hear the chosen spoken language: its offline recogniser understands a
// few languages (English), a configured transcription service every one. The panel says so
// before a recording rather than answering foreign speech with nonsense.

export interface HearingCapabilities {
  transcription_service: boolean;
  offline_languages: string[];
}

/** The spoken language's base code ("fr" of "fr-FR"); "" for automatic detection or none. */
export function spokenLanguageBase(language: string | null | undefined): string {
  const code = (language ?? "").trim().toLowerCase();
  if (!code || code === "auto") return "";
  return code.split(/[-_]/)[0];
}

/** True when speech in `language` would reach a recogniser that cannot understand it. */
export function cannotHear(language: string | null | undefined, capabilities: HearingCapabilities | null | undefined): boolean {
  if (!capabilities || capabilities.transcription_service) return false;
  const base = spokenLanguageBase(language);
  if (!base) return false;
  return !capabilities.offline_languages.some((l) => spokenLanguageBase(l) === base);
}

/** A capabilities answer as the backend sends it; null for anything else. */
export function readCapabilities(body: unknown): HearingCapabilities | null {
  if (typeof body !== "object" || body === null) return null;
  const b = body as Record<string, unknown>;
  if (typeof b.transcription_service !== "boolean" || !Array.isArray(b.offline_languages)) return null;
  return {
    transcription_service: b.transcription_service,
    offline_languages: b.offline_languages.filter((l): l is string => typeof l === "string"),
  };
}
