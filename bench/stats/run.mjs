// Times the Stats screen's recomputation and the CSV export for 50 000 expenses in Node and in
// Chromium, and checks in Chromium that the exported file's memory is given back.
// Usage: node run.mjs <bundle dir>
import path from "node:path";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dir = process.argv[2];
const TARGET_MS = 25;
const COUNT = 50_000;
let ok = true;

const ms = (x) => `${x.toFixed(2)} ms`;
function recompute(where, r) {
  const pass = r.medianMs <= TARGET_MS;
  ok &&= pass;
  console.log(
    `stats recompute (${where}): ${r.expenses} expenses, median ${ms(r.medianMs)}, p95 ${ms(r.p95Ms)}, ` +
      `max ${ms(r.maxMs)} over ${r.runs} runs (every preset and wallet; up to ${r.filtered} in the period) — ` +
      `target ≤ ${TARGET_MS} ms: ${pass ? "met" : "MISSED"}`,
  );
}
const csv = (where, r) =>
  console.log(`stats csv text (${where}): ${r.expenses} rows, ${(r.bytes / 1e6).toFixed(1)} M characters, median ${ms(r.medianMs)}, max ${ms(r.maxMs)}`);

const bench = await import(path.join(dir, "stats-bench.mjs"));
recompute("node", bench.runRecompute(COUNT, 40));
csv("node", bench.runCsv(COUNT, 10));

const require = createRequire(path.resolve(here, "../../ui/package.json"));
const { chromium } = require("playwright-core");
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--js-flags=--expose-gc", "--enable-precise-memory-info"],
});
try {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.setContent("<!doctype html><title>bench</title><body></body>");
  await page.addScriptTag({ content: await readFile(path.join(dir, "stats-bench.iife.js"), "utf8") });
  recompute("chromium", await page.evaluate((n) => globalThis.StatsBench.runRecompute(n, 40), COUNT));
  csv("chromium", await page.evaluate((n) => globalThis.StatsBench.runCsv(n, 10), COUNT));

  const heap = () => page.evaluate(() => (globalThis.gc(), performance.memory.usedJSHeapSize / 1e6));
  const before = await heap();
  const download = page.waitForEvent("download");
  const r = await page.evaluate((n) => globalThis.StatsBench.exportInPage(n), COUNT);
  const file = await download;
  const size = (await readFile(await file.path())).length;
  const after = await heap();
  const readable = await page.evaluate((u) => fetch(u).then(() => true, () => false), r.url);
  ok &&= !readable;
  console.log(
    `stats csv export (chromium): ${COUNT} rows, text + file + hand-over ${ms(r.ms)}, ${(size / 1e6).toFixed(1)} MB downloaded; ` +
      `JS heap ${before.toFixed(1)} MB before, ${after.toFixed(1)} MB after; in-memory file ${readable ? "STILL READABLE" : "released"}`,
  );
} finally {
  await browser.close();
}
process.exit(ok ? 0 : 1);
