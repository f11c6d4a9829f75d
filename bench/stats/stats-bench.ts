// Recomputation of every derived value of the Stats screen, and the CSV export, for a large
// expense list. Bundled by bench/home/build.mjs and run both in Node and in Chromium.
import { csvFileName, downloadCsv, expensesCsv } from "@/expenses/csv";
import { deriveStats } from "@/stats/derive";
import { presetPeriod, STATS_PRESETS } from "@/stats/period";
import { makeData, TODAY } from "../home/derive-bench";

export interface Timing {
  expenses: number;
  runs: number;
  medianMs: number;
  p95Ms: number;
  maxMs: number;
}

function summarise(times: number[], expenses: number, runs: number): Timing {
  times.sort((a, b) => a - b);
  return {
    expenses,
    runs,
    medianMs: times[Math.floor(times.length / 2)],
    p95Ms: times[Math.min(times.length - 1, Math.floor(times.length * 0.95))],
    maxMs: times[times.length - 1],
  };
}

const [y, m, d] = TODAY.split("-").map(Number);
const NOW = new Date(y, m - 1, d, 12);

/** Full recomputations over every preset and wallet filter, each on a fresh copy of the list. */
export function runRecompute(count = 50_000, runs = 40): Timing & { filtered: number } {
  const data = makeData(count);
  const filters = ["all", ...data.wallets.map((w) => w.id)];
  const times: number[] = [];
  let filtered = 0;
  for (let i = 0; i < runs + 5; i++) {
    const period = presetPeriod(STATS_PRESETS[i % STATS_PRESETS.length], NOW);
    const walletFilter = filters[i % filters.length];
    const input = { data: { ...data, expenses: data.expenses.slice() }, period, walletFilter, today: TODAY, uncategorized: "Uncategorized" };
    const t0 = performance.now();
    const v = deriveStats(input);
    const dt = performance.now() - t0;
    if (i >= 5) times.push(dt);
    filtered = Math.max(filtered, v.filtered.length);
  }
  return { ...summarise(times, count, runs), filtered };
}

/** The file's text for every expense of the list (a year's export of a heavy user). */
export function runCsv(count = 50_000, runs = 10): Timing & { bytes: number } {
  const data = makeData(count);
  const categories = new Map(data.categories.map((c) => [c.id, c]));
  const wallets = new Map(data.wallets.map((w) => [w.id, w]));
  const times: number[] = [];
  let bytes = 0;
  for (let i = 0; i < runs + 2; i++) {
    const t0 = performance.now();
    const text = expensesCsv(data.expenses, categories, wallets);
    const dt = performance.now() - t0;
    if (i >= 2) times.push(dt);
    bytes = text.length;
  }
  return { ...summarise(times, count, runs), bytes };
}

/** In a page: the whole export as the dialog runs it (text, in-memory file, download, release). */
export function exportInPage(count = 50_000): { ms: number; url: string } {
  const data = makeData(count);
  const categories = new Map(data.categories.map((c) => [c.id, c]));
  const wallets = new Map(data.wallets.map((w) => [w.id, w]));
  const create = URL.createObjectURL.bind(URL);
  let url = "";
  URL.createObjectURL = (obj: Blob | MediaSource) => (url = create(obj));
  try {
    const t0 = performance.now();
    downloadCsv(expensesCsv(data.expenses, categories, wallets), csvFileName());
    return { ms: performance.now() - t0, url };
  } finally {
    URL.createObjectURL = create;
  }
}
