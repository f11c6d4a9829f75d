// Bundles derive-bench.ts into one self-contained ES module (for Node) and one script (for
// Chromium), with the interface's `@/` import alias.
import { fileURLToPath } from "node:url";
import path from "node:path";
import { createRequire } from "node:module";

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.resolve(here, "../../ui");
const require = createRequire(path.join(ui, "package.json"));
const { build } = await import(require.resolve("vite"));
const out = process.argv[2] ?? path.join(here, "out");

for (const [format, fileName] of [
  ["es", "derive-bench.mjs"],
  ["iife", "derive-bench.iife.js"],
]) {
  await build({
    configFile: false,
    logLevel: "warn",
    root: ui,
    publicDir: false,
    resolve: { alias: { "@": path.join(ui, "src") } },
    build: {
      outDir: out,
      emptyOutDir: false,
      minify: false,
      lib: { entry: path.join(here, "derive-bench.ts"), formats: [format], name: "HomeBench", fileName: () => fileName },
    },
  });
}
