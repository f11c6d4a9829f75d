// The program loads a page's catalogue before its first render; components under test are
// rendered straight away, so every catalogue is loaded before each test file runs.
import { loadCatalogue } from "@/i18n/catalogues";
import { locales } from "@/i18n/locales";

await Promise.all(locales.map((locale) => loadCatalogue(locale)));
