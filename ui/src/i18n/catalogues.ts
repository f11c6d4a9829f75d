// The four message catalogues, compiled into the program.
import en from "./messages/en.json";
import es from "./messages/es.json";
import fr from "./messages/fr.json";
import ar from "./messages/ar.json";
import type { Locale } from "./locales";

export type Messages = { [key: string]: string | Messages };

export const catalogues: Record<Locale, Messages> = {
  en: en as Messages,
  es: es as Messages,
  fr: fr as Messages,
  ar: ar as Messages,
};
