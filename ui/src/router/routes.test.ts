// The emitted pages and the router must name the same routes: a route without its page would
// not be found by the host on a fresh load.
import { mkdtempSync, readFileSync, readdirSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain build script without types
import { emitPages, locales as emittedLocales, routes as emittedRoutes } from "../../scripts/emit-pages.mjs";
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
      '<!doctype html><html lang="en" dir="ltr"><head><title>Pennix</title><script>boot()</script></head><body></body></html>',
    );
    const count = emitPages(dist);
    expect(count).toBe(4 * emittedRoutes.length + 2);
    expect(existsSync(join(dist, "index.html"))).toBe(false);
    const ar = readFileSync(join(dist, "ar", "account", "debts", "index.html"), "utf8");
    expect(ar).toContain('<html lang="ar" dir="rtl">');
    expect(ar).toContain("<script>boot()</script>");
    expect(readFileSync(join(dist, "es", "index.html"), "utf8")).toContain('<html lang="es" dir="ltr">');
    const notFound = readFileSync(join(dist, "404.html"), "utf8");
    expect(notFound).toContain("<title>404: This page could not be found.</title>");
    expect(readFileSync(join(dist, "404", "index.html"), "utf8")).toBe(notFound);
    expect(readdirSync(dist).sort()).toEqual(["404", "404.html", "ar", "en", "es", "fr"]);
  });
});
