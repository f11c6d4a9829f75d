// The emitted pages and the router must name the same routes: a route without its page would
// not be found by the host on a fresh load.
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain build script without types
import { emitPages, locales as emittedLocales, preloadTags, routeModules, routes as emittedRoutes } from "../../scripts/emit-pages.mjs";
import { locales } from "@/i18n/locales";
import { accountRoutes, publicRoutes } from "./routes";

describe("emitted pages", () => {
  it("cover every route of the router in every locale", () => {
    const expected = ["", ...publicRoutes, "sign-in", "account", ...accountRoutes.map((r) => `account/${r}`)];
    expect([...emittedRoutes].sort()).toEqual(expected.sort());
    expect(emittedLocales).toEqual([...locales]);
  });

  it("set lang and dir per locale, add the not-found page and drop the root document", () => {
    const dist = mkdtempSync(join(tmpdir(), "pennix-dist-"));
    writeFileSync(
      join(dist, "index.html"),
      '<!doctype html><html lang="en" dir="ltr"><head><title>Pennix</title><script data-reads="home">early()</script><script>boot()</script></head><body></body></html>',
    );
    const count = emitPages(dist);
    expect(count).toBe(4 * emittedRoutes.length + 2);
    expect(existsSync(join(dist, "index.html"))).toBe(false);
    const ar = readFileSync(join(dist, "ar", "account", "debts", "index.html"), "utf8");
    expect(ar).toContain('<html lang="ar" dir="rtl">');
    expect(ar).toContain("<script>boot()</script>");
    // Home's early reads are started by the Home documents only.
    expect(ar).not.toContain("early()");
    expect(readFileSync(join(dist, "ar", "account", "index.html"), "utf8")).toContain('<script data-reads="home">early()</script>');
    expect(readFileSync(join(dist, "fr", "sign-in", "index.html"), "utf8")).not.toContain("early()");
    expect(readFileSync(join(dist, "es", "index.html"), "utf8")).toContain('<html lang="es" dir="ltr">');
    const notFound = readFileSync(join(dist, "404.html"), "utf8");
    expect(notFound).toContain("<title>404: This page could not be found.</title>");
    expect(notFound).not.toContain("early()");
    expect(readFileSync(join(dist, "404", "index.html"), "utf8")).toBe(notFound);
    expect(readdirSync(dist).sort()).toEqual(["404", "404.html", "ar", "en", "es", "fr"]);
  });
});

describe("route documents preload their own screens", () => {
  const ui = join(import.meta.dirname, "..", "..");
  const modules = routeModules as Record<string, string[]>;

  it("name a screen module for every route, and every lazily loaded screen", () => {
    expect(Object.keys(modules).sort()).toEqual([...emittedRoutes].sort());
    const named = new Set(Object.values(modules).flat());
    for (const m of named) expect(existsSync(join(ui, m)), m).toBe(true);
    const screens = readFileSync(join(ui, "src", "router", "screens.ts"), "utf8");
    const lazy = [...screens.matchAll(/import\("([^"]+)"\)/g)].map(([, spec]) =>
      spec.startsWith("@/") ? `src/${spec.slice(2)}` : `src/router/${spec.slice(2)}`,
    );
    expect(lazy.length).toBeGreaterThan(5);
    for (const spec of lazy) expect([...named].some((m) => m.replace(/\.tsx?$/, "") === spec), spec).toBe(true);
  });

  // A small build: the entry shares a chunk with the sign-in screen, which has a style sheet.
  const manifest = {
    "index.html": { file: "assets/index-1.js", isEntry: true, imports: ["_shared-1.js"] },
    "_shared-1.js": { file: "assets/shared-1.js" },
    "_icons-1.js": { file: "assets/icons-1.js" },
    "src/auth/SignInScreen.tsx": { file: "assets/SignIn-1.js", isDynamicEntry: true, imports: ["_shared-1.js", "_icons-1.js"], css: ["assets/SignIn-1.css"] },
    "src/expenses/HomeScreen.tsx": { file: "assets/Home-1.js", isDynamicEntry: true, imports: ["_icons-1.js"] },
  };

  it("preload a route's chunks and the chunks they import, not what the entry already loads", () => {
    expect(preloadTags(manifest, ["src/auth/SignInScreen.tsx"])).toBe(
      '<link rel="stylesheet" crossorigin href="/assets/SignIn-1.css">' +
        '<link rel="modulepreload" crossorigin href="/assets/SignIn-1.js">' +
        '<link rel="modulepreload" crossorigin href="/assets/icons-1.js">',
    );
    expect(preloadTags(manifest, [])).toBe("");
    expect(() => preloadTags(manifest, ["src/gone/Screen.tsx"])).toThrow(/no chunk for src\/gone/);
  });

  it("put the tags into each route's documents and drop the manifest", () => {
    const dist = mkdtempSync(join(tmpdir(), "pennix-dist-"));
    writeFileSync(join(dist, "index.html"), '<!doctype html><html lang="en" dir="ltr"><head><title>Pennix</title></head><body></body></html>');
    const full = { ...manifest } as Record<string, unknown>;
    for (const m of new Set(Object.values(modules).flat())) full[m] ??= { file: `assets/${m.split("/").pop()}.js`, isDynamicEntry: true };
    for (const l of emittedLocales) full[`src/i18n/messages/${l}.json`] = { file: `assets/${l}-1.js`, isDynamicEntry: true };
    mkdirSync(join(dist, ".vite"));
    writeFileSync(join(dist, ".vite", "manifest.json"), JSON.stringify(full));
    emitPages(dist);
    const signIn = readFileSync(join(dist, "fr", "sign-in", "index.html"), "utf8");
    expect(signIn).toContain('<link rel="modulepreload" crossorigin href="/assets/SignIn-1.js">');
    expect(signIn).toMatch(/<html lang="fr" dir="ltr">.*icons-1\.js">.*<\/head>/s);
    expect(signIn).not.toContain("Home-1.js");
    // Each document preloads its own locale's catalogue and no other.
    expect(signIn).toContain('<link rel="modulepreload" crossorigin href="/assets/fr-1.js">');
    expect(signIn).not.toMatch(/assets\/(en|ar|es)-1\.js/);
    const arHome = readFileSync(join(dist, "ar", "account", "index.html"), "utf8");
    expect(arHome).toContain("/assets/Home-1.js");
    expect(arHome).toContain("/assets/ar-1.js");
    expect(readFileSync(join(dist, "404.html"), "utf8")).toContain("/assets/en-1.js");
    expect(existsSync(join(dist, ".vite"))).toBe(false);
  });
});
