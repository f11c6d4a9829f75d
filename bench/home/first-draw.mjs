// Time from navigation to a drawn Home screen, and to a drawn Stats screen, with 50 000
// expenses, in Chromium against the real backend and the built interface.
// Usage: node first-draw.mjs <bundle dir>
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const dist = path.join(root, "ui", "dist");
const binary = path.join(root, process.env.BUILD ?? "build", "server", "pennix-backend");
const KEY = "sb_publishable_pennix_local_5f2c1e0b";
const COUNT = Number(process.env.HOME_BENCH_COUNT ?? 50_000);
// Days the expenses are spread over, back from today: 90 puts about a quarter of them in the
// current month (the hardest case for the first draw); a long-standing account spreads them wider.
const DAYS = Number(process.env.HOME_BENCH_DAYS ?? 90);
const RUNS = Number(process.env.HOME_BENCH_RUNS ?? 9);
// HOME_BENCH_COMPARE=<folder>: another build of the interface (a copy of an earlier ui/dist), drawn
// run for run alternately with this one against the same backend and account, so that a change is
// judged on a machine whose load moves.
const COMPARE = process.env.HOME_BENCH_COMPARE ? path.resolve(process.env.HOME_BENCH_COMPARE) : null;

const bench = await import(path.join(process.argv[2], "derive-bench.mjs"));
const require = createRequire(path.join(root, "ui", "package.json"));
const { chromium } = require("playwright-core");

function startBackend() {
  const data = mkdtempSync(path.join(tmpdir(), "pennix-bench-home-"));
  const child = spawn(binary, ["--data", data, "--port", "0", "--rates-url", "none"], { stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`backend did not start:\n${out}`)), 120_000);
    const onData = (chunk) => {
      out += chunk;
      const m = /pennix-backend listening on (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.once("exit", (code) => reject(new Error(`backend exited with ${code}:\n${out}`)));
  });
  const stop = async () => {
    child.removeAllListeners("exit");
    if (child.exitCode === null) {
      const done = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await Promise.race([done, new Promise((r) => setTimeout(r, 20_000))]);
      if (child.exitCode === null) child.kill("SIGKILL");
    }
    rmSync(data, { recursive: true, force: true });
  };
  // The outbox answers only the owner's cookie, made from the secret in the data folder.
  // (A backend built without the owner gate has no secret and answers without the cookie.)
  const owner = url.then((u) => {
    const secret = path.join(data, "owner_secret");
    return existsSync(secret) ? `pennix_owner_${new URL(u).port}=${readFileSync(secret, "utf8").trim()}` : "";
  });
  return { url, owner, stop, data };
}

/**
 * The interface's files, looked up as the desktop host does, and like it served from memory (the
 * host's files are packed into it): a file read per request would put the disk and this process's
 * file threads between the page and its scripts.
 */
function startSite(dist) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff": "font/woff", ".woff2": "font/woff2", ".png": "image/png", ".svg": "image/svg+xml", ".ico": "image/x-icon", ".json": "application/json" };
  const files = new Map();
  for (const entry of readdirSync(dist, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    files.set(`/${path.relative(dist, file).split(path.sep).join("/")}`, { body: readFileSync(file), type: types[path.extname(file)] ?? "application/octet-stream" });
  }
  const server = createServer((req, res) => {
    let p;
    try {
      p = decodeURIComponent((req.url ?? "/").split(/[?#]/, 1)[0]);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (p.endsWith("/")) p = p.slice(0, -1);
    if (p === "") p = "/index.html";
    for (const key of [p, `${p}.html`, `${p}/index.html`, "/index.html"]) {
      const file = files.get(key);
      if (!file) continue;
      res.writeHead(200, { "Content-Type": file.type, "Content-Length": file.body.length });
      res.end(file.body);
      return;
    }
    res.writeHead(404).end();
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() })),
  );
}

async function call(url, init) {
  const res = await fetch(url, init);
  if (!res.ok) throw new Error(`${init?.method ?? "GET"} ${url}: ${res.status} ${await res.text()}`);
  const text = await res.text();
  return text ? JSON.parse(text) : null;
}

/** A session through the e-mail link, without PKCE: the tokens come back in the redirect. */
async function signIn(base, email, ownerCookie) {
  const redirect = "pennix://auth/callback";
  await call(`${base}/auth/v1/otp?redirect_to=${encodeURIComponent(redirect)}`, {
    method: "POST",
    headers: { apikey: KEY, "Content-Type": "application/json" },
    body: JSON.stringify({ email, create_user: true }),
  });
  const mail = (await call(`${base}/_mail/messages.json`, { headers: { cookie: await ownerCookie } })).filter((m) => m.to === email).pop();
  const res = await fetch(new URL(mail.link, base), { redirect: "manual" });
  const fragment = new URLSearchParams(new URL(res.headers.get("location")).hash.slice(1));
  const access_token = fragment.get("access_token");
  const user = await call(`${base}/auth/v1/user`, { headers: { apikey: KEY, Authorization: `Bearer ${access_token}` } });
  return {
    access_token,
    refresh_token: fragment.get("refresh_token"),
    expires_at: Number(fragment.get("expires_at")),
    expires_in: Number(fragment.get("expires_in")),
    token_type: "bearer",
    user,
  };
}

function localToday() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

async function seed(base, session) {
  const headers = { apikey: KEY, Authorization: `Bearer ${session.access_token}`, "Content-Type": "application/json", Prefer: "return=minimal" };
  const uid = session.user.id;
  const data = bench.makeData(COUNT, DAYS, uid, localToday());
  const post = (table, rows) => call(`${base}/rest/v1/${table}`, { method: "POST", headers, body: JSON.stringify(rows) });
  await call(`${base}/rest/v1/categories?user_id=eq.${uid}`, { method: "PATCH", headers, body: JSON.stringify({ is_enabled: false }) });
  await call(`${base}/rest/v1/wallets?user_id=eq.${uid}`, { method: "PATCH", headers, body: JSON.stringify({ is_enabled: false }) });
  await post("categories", data.categories.map(({ is_protected, ...c }) => ({ ...c, id: `${c.id}-${uid}` })));
  await post("wallets", data.wallets.map((w) => ({ ...w, id: `${w.id}-${uid}` })));
  const rows = data.expenses.map(({ id, deleted_at, ...e }) => ({
    ...e,
    category_id: e.category_id && `${e.category_id}-${uid}`,
    wallet_id: e.wallet_id && `${e.wallet_id}-${uid}`,
  }));
  for (let i = 0; i < rows.length; i += 5000) await post("expenses", rows.slice(i, i + 5000));
  return rows.length;
}

/**
 * Where the time goes: the median time of each milestone the page marks (script start, stored
 * session read, the list's query started, its answer received and parsed, figures derived, React's
 * commit) and of the drawn frame, each with the time since the one before and its share of the
 * draw. Milestones a screen does not mark are left out.
 */
function printSteps(name, steps, times) {
  const labels = {
    entry: "navigation to the script's start",
    session: "stored session read",
    recentRequest: "the month's part of the list asked for",
    recentArrived: "the month's part received",
    recentParsed: "the month's part parsed",
    request: "list's query started",
    arrived: "backend answer received",
    parsed: "body parsed",
    derived: "figures derived",
    committed: "rendered and committed",
  };
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const total = median(times);
  // Milestones in the order they happened (the list's request may leave before the session is read).
  const marks = Object.keys(labels)
    .filter((key) => steps.some((s) => !Number.isNaN(s[key])))
    .map((key) => [key, median(steps.map((s) => s[key]))])
    .sort((a, b) => a[1] - b[1]);
  console.log(`${name} first draw, milestones and the time since the one before (median of ${times.length} runs, of ${total.toFixed(0)} ms):`);
  let previous = 0;
  for (const [key, at] of [...marks, ["drawn", total]].sort((a, b) => a[1] - b[1])) {
    const label = key === "drawn" ? "charts, layout and paint to the drawn frame" : labels[key];
    if (at > total) {
      console.log(`  at ${at.toFixed(0).padStart(6)} ms  (after the draw)     ${label}`);
      continue;
    }
    const d = at - previous;
    console.log(`  at ${at.toFixed(0).padStart(6)} ms  +${d.toFixed(0).padStart(5)} ms ${((100 * d) / total).toFixed(0).padStart(3)} %  ${label}`);
    previous = at;
  }
}

/** With HOME_BENCH_PROFILE set: the functions that took the most time of their own. */
function printProfile(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0));
  });
  for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`  ${(v / 1000).toFixed(0)} ms ${k}`);
}

const backend = startBackend();
let site;
let other;
let browser;
try {
  const base = await backend.url;
  site = await startSite(dist);
  other = COMPARE ? await startSite(COMPARE) : null;
  const session = await signIn(base, `bench-home-${Date.now()}@example.com`, backend.owner);
  const seeded = await seed(base, session);
  // A long-standing account's table has its planner statistics; a table filled a moment ago is
  // analysed by the cluster in the background a little later, in the middle of the runs.
  execFileSync("psql", ["-h", path.join(backend.data, "pg"), "-p", "5432", "-U", "postgres", "-d", "postgres", "-X", "-q", "-c", "analyze public.expenses"]);
  const storageKey = `sb-${new URL(base).hostname.split(".")[0]}-auth-token`;

  // The list's read alone, from here, as the page asks it: the backend's part of the draw.
  {
    const url = `${base}/rest/v1/expenses?select=*&deleted_at=is.null&order=date.desc`;
    const headers = { apikey: KEY, Authorization: `Bearer ${session.access_token}` };
    const firstByte = [];
    const whole = [];
    for (let i = 0; i < 6; i++) {
      const t0 = performance.now();
      const res = await fetch(url, { headers });
      const t1 = performance.now();
      const body = await res.text();
      const t2 = performance.now();
      if (!res.ok || !body.startsWith("[")) throw new Error(`list read: ${res.status}`);
      if (i > 0) firstByte.push(t1 - t0), whole.push(t2 - t0);
      if (i === 5) console.log(`the list read alone (node): ${(body.length / 1e6).toFixed(1)} MB`);
    }
    const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    console.log(`the list read alone (node): first byte median ${med(firstByte).toFixed(0)} ms, whole body ${med(whole).toFixed(0)} ms`);
  }

  browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  // Drawn: what each screen shows first is on screen (figures, charts, first rows).
  const screens = [
    {
      name: "home",
      path: "/en/account/",
      list: "/rest/v1/expenses",
      whole: "pennix:expenses-parsed",
      target: 1500,
      drawn: () =>
        document.querySelectorAll('[data-testid="expense-row"]').length === 10 &&
        document.querySelector('[data-testid="daily-chart"] .chart-dot') &&
        document.querySelector('[data-testid="category-bars"] .chart-bar-label') &&
        document.querySelector('[data-testid="category-ring"] .chart-sector'),
    },
    {
      name: "stats",
      path: "/en/account/dashboard/",
      list: "/rest/v1/expenses",
      drawn: () =>
        document.querySelectorAll('[data-testid="recent-row"]').length === 6 &&
        document.querySelector('[data-testid="stats-trend"] .recharts-area-dot') &&
        document.querySelector('[data-testid="stats-donut"] .recharts-pie-sector') &&
        document.querySelector('[data-testid="stats-bars"] .recharts-bar-rectangle') &&
        document.querySelectorAll('[data-testid="breakdown-row"]').length > 0,
    },
  ];
  const only = process.env.HOME_BENCH_SCREENS?.split(",");
  for (const screen of screens.filter((s) => !only || only.includes(s.name))) {
    const times = [];
    const fetched = [];
    const steps = [];
    const otherTimes = [];
    for (let run = 0; run < RUNS * (other ? 2 : 1); run++) {
      const theOther = other && run % 2 === 1;
      const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
      const page = await context.newPage();
      await page.addInitScript(
        ({ url, key, value }) => {
          globalThis.__PENNIX_TEST_CONFIG__ = { url };
          localStorage.setItem(key, value);
        },
        { url: base, key: storageKey, value: JSON.stringify(session) },
      );
      const profiler = process.env.HOME_BENCH_PROFILE ? await context.newCDPSession(page) : null;
      if (profiler) {
        await profiler.send("Profiler.enable");
        await profiler.send("Profiler.start");
      }
      // With HOME_BENCH_TRACE=<file>: a performance trace of the last run, for the browser's trace viewer.
      const tracing = process.env.HOME_BENCH_TRACE && run === RUNS * (other ? 2 : 1) - (other ? 2 : 1);
      if (tracing) await browser.startTracing(page, { path: `${process.env.HOME_BENCH_TRACE}.${screen.name}.json`, screenshots: false });
      // The page watches for its own drawn frame from a script added before its documents load:
      // waiting with the test library's own polling would first evaluate the library's large
      // helper script in the page, on the main thread and in the middle of the page's start-up,
      // which the program never does. Only the answer is read over the DevTools protocol.
      await page.addInitScript((ready) => {
        const isDrawn = new Function(`return (${ready})()`);
        globalThis.__benchDrawn = new Promise((resolve) => {
          const check = () => (isDrawn() ? requestAnimationFrame(() => resolve(performance.now())) : requestAnimationFrame(check));
          requestAnimationFrame(check);
        });
      }, screen.drawn.toString());
      const cdp = await context.newCDPSession(page);
      await page.goto(`${(theOther ? other : site).url}${screen.path}`, { waitUntil: "commit" });
      const answer = await cdp.send("Runtime.evaluate", { expression: "globalThis.__benchDrawn", awaitPromise: true, returnByValue: true, timeout: 120_000 });
      if (answer.exceptionDetails) throw new Error(`${screen.name}: ${answer.exceptionDetails.exception?.description ?? answer.exceptionDetails.text}`);
      const drawnAt = answer.result.value;
      if (tracing) await browser.stopTracing();
      // With HOME_BENCH_SCREENSHOT=<file>: how the screen looked when it counted as drawn.
      if (process.env.HOME_BENCH_SCREENSHOT && run === 0) await page.screenshot({ path: `${process.env.HOME_BENCH_SCREENSHOT}.${screen.name}.png`, fullPage: true });
      if (theOther) {
        otherTimes.push(drawnAt);
        await context.close();
        continue;
      }
      times.push(drawnAt);
      // The whole list may arrive after the draw; its milestones are reported too.
      if (screen.whole) await page.waitForFunction((mark) => performance.getEntriesByName(mark).length > 0, screen.whole, { timeout: 120_000 });
      fetched.push(
        await page.evaluate((list) => {
          const e = performance.getEntriesByType("resource").find((r) => r.name.includes(list) && !r.name.includes("date=gte"));
          return e ? e.responseEnd : NaN;
        }, screen.list),
      );
      steps.push(
        await page.evaluate((list) => {
          const first = (name) => performance.getEntriesByName(`pennix:${name}`)[0]?.startTime ?? NaN;
          const lists = performance.getEntriesByType("resource").filter((r) => r.name.includes(list));
          const e = lists.find((r) => !r.name.includes("date=gte"));
          const part = lists.find((r) => r.name.includes("date=gte"));
          return {
            entry: first("entry"),
            recentRequest: first("recent-request"),
            recentArrived: part ? part.responseEnd : NaN,
            recentParsed: first("recent-parsed"),
            session: first("session-ready"),
            request: first("expenses-request"),
            arrived: e ? e.responseEnd : NaN,
            parsed: first("expenses-parsed"),
            derived: first("derive-done"),
            committed: first("home-committed"),
          };
        }, screen.list),
      );
      if (profiler) printProfile((await profiler.send("Profiler.stop")).profile);
      await context.close();
    }
    console.log(
      `${screen.name} first draw (chromium): ${seeded} expenses over ${DAYS} days, navigation to drawn screen median ${median(times).toFixed(0)} ms ` +
        `(runs: ${times.map((t) => t.toFixed(0)).join(", ")} ms; the whole expense list had arrived at ${median(fetched).toFixed(0)} ms)` +
        (screen.target ? ` — target ≤ ${screen.target} ms: ${median(times) <= screen.target ? "met" : "MISSED"}` : ""),
    );
    if (other)
      console.log(
        `  the build in ${COMPARE}, in alternate runs: median ${median(otherTimes).toFixed(0)} ms (runs: ${otherTimes.map((t) => t.toFixed(0)).join(", ")} ms); ` +
          `this build / that one: ${(median(times) / median(otherTimes)).toFixed(2)}`,
      );
    printSteps(screen.name, steps, times);
  }
} finally {
  await browser?.close();
  site?.close();
  other?.close();
  await backend.stop();
}
