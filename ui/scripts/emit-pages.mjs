// Emits one HTML document per route and locale from the built dist/index.html, each with its
// `lang` and `dir` already set (the theme class is set by the page's inline script before
// first paint), its own screens' chunks and its locale's catalogue preloaded,
// plus the language-neutral not-found page.
// The root index.html and the build manifest are removed: every user-facing route carries a
// locale prefix.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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

// The screen modules each route document shows (the lazily loaded ones of src/router/screens.ts).
const publicLayout = "src/public/PublicLayout.tsx";
const shell = "src/workspace/AccountShell.tsx";
export const routeModules = {
  "": [publicLayout, "src/public/LandingPage.tsx"],
  support: [publicLayout, "src/public/SupportPage.tsx"],
  privacy: [publicLayout, "src/public/LegalPage.tsx"],
  terms: [publicLayout, "src/public/LegalPage.tsx"],
  "delete-account": [publicLayout, "src/public/DeleteAccountPage.tsx"],
  "sign-in": ["src/auth/SignInScreen.tsx"],
  account: [shell, "src/expenses/HomeScreen.tsx"],
  "account/dashboard": [shell, "src/stats/StatsScreen.tsx"],
  "account/debts": [shell, "src/debts/DebtsScreen.tsx"],
  "account/recurring": [shell, "src/recurring/RecurringScreen.tsx"],
  "account/integrations": [shell, "src/integrations/IntegrationsScreen.tsx"],
  "account/settings": [shell, "src/settings/SettingsScreen.tsx"],
};

/** The preload tag of a locale's message catalogue, which the page needs before its first render. */
export function catalogueTag(manifest, locale) {
  const chunk = manifest[`src/i18n/messages/${locale}.json`];
  if (!chunk) throw new Error(`the build has no catalogue chunk for ${locale}`);
  return `<link rel="modulepreload" crossorigin href="/${chunk.file}">`;
}

/** The preload tags for `modules`: their chunks with the chunks they import, and their styles. */
export function preloadTags(manifest, modules) {
  const entry = Object.values(manifest).find((c) => c.isEntry);
  const loaded = new Set();
  const walk = (key, into) => {
    if (into.has(key)) return;
    into.add(key);
    for (const dep of manifest[key]?.imports ?? []) walk(dep, into);
  };
  const entryKey = Object.keys(manifest).find((k) => manifest[k] === entry);
  if (entryKey) walk(entryKey, loaded);
  const wanted = new Set();
  for (const module of modules) {
    if (!manifest[module]) throw new Error(`the build has no chunk for ${module}`);
    walk(module, wanted);
  }
  const scripts = [];
  const styles = [];
  for (const key of wanted) {
    if (loaded.has(key)) continue;
    scripts.push(`<link rel="modulepreload" crossorigin href="/${manifest[key].file}">`);
    for (const css of manifest[key].css ?? []) styles.push(`<link rel="stylesheet" crossorigin href="/${css}">`);
  }
  return [...new Set(styles), ...scripts].join("");
}

export function pageFor(template, locale, manifest = null) {
  const dir = locale === "ar" ? "rtl" : "ltr";
  const out = template.replace(/<html lang="[^"]*" dir="[^"]*"/, `<html lang="${locale}" dir="${dir}"`);
  if (out === template && locale !== "en") throw new Error("index.html has no <html lang dir> to rewrite");
  return manifest ? out.replace("</head>", `${catalogueTag(manifest, locale)}</head>`) : out;
}

function write(dist, path, html) {
  const file = join(dist, path);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, html);
}

// The Home screen's first reads, started by its documents only.
const homeReads = /<script data-reads="home">[\s\S]*?<\/script>/;

export function emitPages(dist) {
  const template = readFileSync(join(dist, "index.html"), "utf8");
  if (!/<html lang="[^"]*" dir="[^"]*"/.test(template)) throw new Error("index.html has no <html lang dir> to rewrite");
  const manifestFile = join(dist, ".vite", "manifest.json");
  const manifest = existsSync(manifestFile) ? JSON.parse(readFileSync(manifestFile, "utf8")) : null;
  let count = 0;
  for (const route of routes) {
    const tags = manifest ? preloadTags(manifest, routeModules[route] ?? []) : "";
    const ownTemplate = route === "account" ? template : template.replace(homeReads, "");
    const routeTemplate = tags ? ownTemplate.replace("</head>", `${tags}</head>`) : ownTemplate;
    for (const locale of locales) {
      write(dist, join(locale, route, "index.html"), pageFor(routeTemplate, locale, manifest));
      count++;
    }
  }
  const notFound = pageFor(template.replace(homeReads, ""), "en", manifest).replace(/<title>[^<]*<\/title>/, "<title>404: This page could not be found.</title>");
  write(dist, "404.html", notFound);
  write(dist, join("404", "index.html"), notFound);
  rmSync(join(dist, "index.html"));
  rmSync(join(dist, ".vite"), { recursive: true, force: true });
  return count + 2;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const dist = new URL("../dist/", import.meta.url).pathname;
  const n = emitPages(dist);
  console.log(`emit-pages: ${n} documents`);
}
