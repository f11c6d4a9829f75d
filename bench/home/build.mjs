// Bundles a benchmark module (derive-bench.ts unless named) into one self-contained ES module
// (for Node) and one script (for Chromium), with the interface's `@/` import alias.
// Usage: node build.mjs <out dir> [entry file] [global name] [base name]
import { fileURLToPath } from "node:url";
import path from "node:path";
import { createRequire } from "node:module";

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.resolve(here, "../../ui");
const require = createRequire(path.join(ui, "package.json"));
const { build } = await import(require.resolve("vite"));
const out = process.argv[2] ?? path.join(here, "out");
const entry = path.resolve(process.argv[3] ?? path.join(here, "derive-bench.ts"));
const globalName = process.argv[4] ?? "HomeBench";
const base = process.argv[5] ?? "derive-bench";

for (const [format, fileName] of [
  ["es", `${base}.mjs`],
  ["iife", `${base}.iife.js`],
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
      lib: { entry, formats: [format], name: globalName, fileName: () => fileName },
    },
  });
}
