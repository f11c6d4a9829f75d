// Emits one HTML document per route and locale from the built dist/index.html, each with its
// `lang` and `dir` already set (the theme class is set by the page's inline script before
// first paint), plus the language-neutral not-found page. The root index.html is removed:
// every user-facing route carries a locale prefix.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

export const locales = ["en", "fr", "ar", "es"];
export const routes = [
  "",
  "support",
  "privacy",
  "terms",
  "delete-account",
  "sign-in",
  "account",
  "account/dashboard",
  "account/debts",
  "account/recurring",
  "account/integrations",
  "account/settings",
];

export function pageFor(template, locale) {
  const dir = locale === "ar" ? "rtl" : "ltr";
  const out = template.replace(/<html lang="[^"]*" dir="[^"]*"/, `<html lang="${locale}" dir="${dir}"`);
  if (out === template && locale !== "en") throw new Error("index.html has no <html lang dir> to rewrite");
  return out;
}

function write(dist, path, html) {
  const file = join(dist, path);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, html);
}

export function emitPages(dist) {
  const template = readFileSync(join(dist, "index.html"), "utf8");
  if (!/<html lang="[^"]*" dir="[^"]*"/.test(template)) throw new Error("index.html has no <html lang dir> to rewrite");
  let count = 0;
  for (const locale of locales) {
    for (const route of routes) {
      write(dist, join(locale, route, "index.html"), pageFor(template, locale));
      count++;
    }
  }
  const notFound = pageFor(template, "en").replace(/<title>[^<]*<\/title>/, "<title>404: This page could not be found.</title>");
  write(dist, "404.html", notFound);
  write(dist, join("404", "index.html"), notFound);
  rmSync(join(dist, "index.html"));
  return count + 2;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const dist = new URL("../dist/", import.meta.url).pathname;
  const n = emitPages(dist);
  console.log(`emit-pages: ${n} documents`);
}
