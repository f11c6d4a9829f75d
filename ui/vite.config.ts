/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { DEFAULT_BACKEND_URL, DEFAULT_PUBLISHABLE_KEY } from "./src/backend/config.ts";
import { homeDocumentReads } from "./src/expenses/homeDocumentReads.ts";
import { documentReadsScript } from "./src/workspace/documentReads.ts";

/**
 * Every engine the program runs on reads WOFF2: the WOFF copies of the packaged font faces are
 * dropped from the build and from the style sheets' font sources.
 */
function woff2Only(): Plugin {
  return {
    name: "pennix-woff2-only",
    apply: "build",
    generateBundle(_options, bundle) {
      const dropped = Object.keys(bundle).filter((name) => name.endsWith(".woff"));
      if (dropped.length === 0) return;
      for (const name of dropped) delete bundle[name];
      for (const file of Object.values(bundle)) {
        if (file.type !== "asset" || !file.fileName.endsWith(".css")) continue;
        const css = typeof file.source === "string" ? file.source : new TextDecoder().decode(file.source);
        file.source = css.replace(/,\s*url\(["']?[^)"']*\.woff["']?\)\s*format\(["']?woff["']?\)/g, "");
        if (/\.woff["')]/.test(file.source)) this.error(`${file.fileName} still refers to a WOFF font`);
      }
    },
  };
}

/**
 * The Home screen's first reads, started by its document before the page's modules are in
 * (scripts/emit-pages.mjs keeps the script in the Home documents only). A session expiring within
 * a minute is left to the page, which refreshes it first.
 */
function homeDocumentReadsScript(): Plugin {
  let env: Record<string, string | undefined> = {};
  return {
    name: "pennix-home-document-reads",
    apply: "build",
    configResolved(config) {
      env = config.env;
    },
    transformIndexHtml(html) {
      const script = documentReadsScript({
        url: env.VITE_PENNIX_BACKEND_URL ?? DEFAULT_BACKEND_URL,
        publishableKey: env.VITE_PENNIX_PUBLISHABLE_KEY ?? DEFAULT_PUBLISHABLE_KEY,
        marginMs: 60_000,
        reads: homeDocumentReads,
      });
      // Right after the character set, ahead of the style sheets that would hold an inline script back.
      const charset = /<meta charset="[^"]*"\s*\/?>/i;
      if (!charset.test(html)) throw new Error("index.html has no <meta charset> to put the Home reads after");
      return html.replace(charset, (tag) => `${tag}\n    <script data-reads="home">${script}</script>`);
    },
  };
}

export default defineConfig({
  plugins: [woff2Only(), homeDocumentReadsScript(), react(), tailwindcss()],
  base: "/",
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    manifest: true,
    chunkSizeWarningLimit: 2000,
    // Modules shared by a few screens (icons, small widgets) are copied into each screen's chunk
    // instead of becoming files of a few hundred bytes: Home asked for 34 scripts, and on a busy
    // machine each request costs the browser more than the bytes it saves.
    rolldownOptions: { output: { codeSplitting: { experimentalInlineCommonChunks: { maxSize: 24 * 1024 } } } },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["src/test/loadCatalogues.ts"],
  },
});
