/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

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

export default defineConfig({
  plugins: [woff2Only(), react(), tailwindcss()],
  base: "/",
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  build: { outDir: "dist", emptyOutDir: true, sourcemap: false, manifest: true, chunkSizeWarningLimit: 2000 },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["src/test/loadCatalogues.ts"],
  },
});
