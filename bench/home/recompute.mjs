// Times the Home screen's recomputation for 50 000 expenses in Node and in Chromium.
// Usage: node recompute.mjs <bundle dir>
import path from "node:path";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dir = process.argv[2];
const TARGET_MS = 25;
const COUNT = 50_000;
let ok = true;

function report(where, r) {
  const pass = r.medianMs <= TARGET_MS;
  ok &&= pass;
  console.log(
    `home recompute (${where}): ${r.expenses} expenses, median ${r.medianMs.toFixed(2)} ms, ` +
      `p95 ${r.p95Ms.toFixed(2)} ms, max ${r.maxMs.toFixed(2)} ms over ${r.runs} runs ` +
      `(${r.filtered} in the current month) — target ≤ ${TARGET_MS} ms: ${pass ? "met" : "MISSED"}`,
  );
}

const bench = await import(path.join(dir, "derive-bench.mjs"));
report("node", bench.runBench(COUNT, 40));

const require = createRequire(path.resolve(here, "../../ui/package.json"));
const { chromium } = require("playwright-core");
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
try {
  const page = await browser.newPage();
  await page.setContent("<!doctype html><title>bench</title>");
  await page.addScriptTag({ content: await readFile(path.join(dir, "derive-bench.iife.js"), "utf8") });
  const r = await page.evaluate((n) => globalThis.HomeBench.runBench(n, 40), COUNT);
  report("chromium", r);
} finally {
  await browser.close();
}
process.exit(ok ? 0 : 1);
