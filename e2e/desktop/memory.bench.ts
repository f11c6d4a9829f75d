// Benchmark, not a test (run by bench/host-memory.sh): the desktop program's peak resident memory
// once a user with a large account has signed in and Home is drawn. The window asks for a sign-in
// link, the account gets 50 000 expenses over the last 90 days on its starter categories and
// wallets, the link is handed over as the operating system would, and when Home shows its rows
// and charts the peak (VmHWM) of the program and of each web engine process it started is read.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "@playwright/test";
import type { RunningBackend } from "../fixtures/backend";
import { sql } from "../fixtures/db";
import { outbox, resolveMagicLink, waitForMagicLink } from "../fixtures";
import { FILL_SIGN_IN, Window, freshUser as freshUserIn, screenshot, startDesktopBackend } from "./window";

const EXPENSES = Number(process.env.MEMORY_BENCH_EXPENSES ?? 50_000);

function userScript(email: string): string {
  return `(() => {
  const EMAIL = ${JSON.stringify(email)};
  let submitted = false, drawn = false;
  ${FILL_SIGN_IN}
  setInterval(() => {
    if (!submitted && location.pathname.startsWith("/en/sign-in")) submitted = fillSignIn(EMAIL);
    if (document.querySelector('[data-testid="sign-in-card"] svg.lucide-mail')) console.log("[bench] link requested");
    if (!drawn && document.querySelectorAll('[data-testid="expense-row"]').length === 10 &&
        document.querySelector('[data-testid="category-ring"] .chart-sector')) {
      drawn = true;
      console.log("[bench] home drawn");
      // After the figure is taken, the charts are brought into view for the picture.
      setTimeout(() => document.querySelector('[data-testid="daily-chart"]')?.scrollIntoView(), 2500);
    }
  }, 100);
})();`;
}

/** Runs one statement as the cluster's superuser; values are psql variables, quoted as :'name'. */
function seed(statement: string, vars: Record<string, string>, dataDir: string): void {
  const args = ["-h", join(dataDir, "pg"), "-p", "5432", "-U", "postgres", "-d", "postgres", "-X", "-q", "-v", "ON_ERROR_STOP=1"];
  for (const [name, value] of Object.entries(vars)) args.push("-v", `${name}=${value}`);
  execFileSync("psql", args, { input: statement, encoding: "utf8" });
}

/** Every process started (directly or not) by `root`, with the root itself. */
function processTree(root: number): number[] {
  const parents = new Map<number, number>();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      /* gone meanwhile */
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

function peakOf(pid: number): { name: string; kib: number } | null {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const kib = Number(/^VmHWM:\s+(\d+) kB/m.exec(status)?.[1] ?? NaN);
    const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? String(pid);
    return Number.isNaN(kib) ? null : { name, kib };
  } catch {
    return null;
  }
}

let backend: RunningBackend;
const homes: string[] = [];

test.beforeAll(async () => {
  backend = await startDesktopBackend();
});
test.afterAll(async () => {
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("peak memory of the program after sign-in with a large account", async () => {
  test.setTimeout(600_000);
  const email = `bench-memory-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUserIn(homes);
  writeFileSync(scriptFile, userScript(email));
  const known = new Set((await outbox()).map((m) => m.id));
  const window = new Window(env);
  try {
    await window.waitFor("[bench] link requested", 120_000);
    const link = await waitForMagicLink(email, known, 30_000);
    const [{ id }] = sql<{ id: string }>("select id from auth.users where email = :'email'", { email }, backend.dataDir);
    seed(
      `with c as (select array_agg(id order by sort_order) ids from public.categories where user_id = :'uid'),
            w as (select array_agg(id order by sort_order) ids from public.wallets where user_id = :'uid'),
            ins as (
              insert into public.expenses (user_id, amount, currency, item, category_id, wallet_id, merchant, date, amount_usd, rate_to_usd)
              select :'uid', round((1 + random() * 200)::numeric, 2), 'USD', 'item ' || g,
                     c.ids[1 + g % array_length(c.ids, 1)], w.ids[1 + g % array_length(w.ids, 1)],
                     'merchant ' || (g % 97), current_date - (g % 90), null, null
              from generate_series(1, :count) g, c, w
              returning 1)
       select count(*) from ins;`,
      { uid: id, count: String(EXPENSES) },
      backend.dataDir,
    );
    const address = await resolveMagicLink(link);
    const second = new Window(env, [address]);
    await second.exit(30_000);
    await window.waitFor("[bench] home drawn", 300_000);
    await new Promise((r) => setTimeout(r, 2000)); // idle prefetches and the last frames settle
    const peaks = processTree(window.process.pid!)
      .map(peakOf)
      .filter((p): p is { name: string; kib: number } => p !== null);
    const total = peaks.reduce((sum, p) => sum + p.kib, 0);
    const mib = (kib: number) => (kib / 1024).toFixed(0);
    console.log(
      `pennix peak resident memory after sign-in, Home drawn with ${EXPENSES} expenses: ${mib(total)} MiB in all ` +
        `(${peaks.map((p) => `${p.name} ${mib(p.kib)} MiB`).join(", ")}; sum of each process's own peak; machine load: ` +
        `${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")})`,
    );
    await new Promise((r) => setTimeout(r, 1000));
    console.log(`picture of the charts in the window: ${await screenshot("home-large-account")}`);
  } finally {
    await window.close();
  }
});
