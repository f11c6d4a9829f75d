// Emits one HTML document per route and locale from dist/index.html.
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
const dist = new URL("../dist/", import.meta.url).pathname;
const template = readFileSync(join(dist, "index.html"), "utf8");
const locales = ["en", "fr", "ar", "es"];
const routes = ["sign-in", "account"];
for (const locale of locales) {
  for (const route of routes) {
    const file = join(dist, locale, route, "index.html");
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, template.replace('lang="en" dir="ltr"', `lang="${locale}" dir="${locale === "ar" ? "rtl" : "ltr"}"`));
  }
}
