// Backend figures: a 10 000-row expense select through REST (p50/p99) beside its floor, then a bounded mixed
// read/write load on loopback (50 connections for 20 s, two users) with error and cross-user
// row counts, then the same load with and without the per-request session check (throughput and
// p99, in alternating rounds). Started by bench/backend.sh with the URL of a fresh backend.
import { randomUUID } from 'node:crypto';
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';

const url = process.argv[2];
const key = process.env.PENNIX_PUBLISHABLE_KEY || 'sb_publishable_pennix_local_5f2c1e0b';
const CONNECTIONS = Number(process.env.BENCH_CONNECTIONS || 50);
const SECONDS = Number(process.env.BENCH_SECONDS || 20);
const ROWS = 10000;

async function signIn(email) {
  let r = await fetch(`${url}/auth/v1/otp`, { method: 'POST', headers: { apikey: key, 'content-type': 'application/json' }, body: JSON.stringify({ email }) });
  if (!r.ok) throw new Error('otp ' + r.status);
  const mail = await (await fetch(`${url}/_mail/messages.json`, { headers: { cookie: process.env.PENNIX_OWNER_COOKIE ?? '' } })).json();
  const token = new URL(mail.find((m) => m.to === email).link).searchParams.get('token');
  r = await fetch(`${url}/auth/v1/verify`, { method: 'POST', headers: { apikey: key, 'content-type': 'application/json' }, body: JSON.stringify({ token_hash: token, type: 'magiclink' }) });
  const s = await r.json();
  return { id: s.user.id, token: s.access_token, headers: { apikey: key, Authorization: `Bearer ${s.access_token}`, 'content-type': 'application/json' } };
}

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

const users = [await signIn('bench-one@example.com'), await signIn('bench-two@example.com')];

// 10 000 rows for the first user, in batches.
for (let i = 0; i < ROWS; i += 1000) {
  const batch = Array.from({ length: 1000 }, (_, k) => ({
    id: randomUUID(), user_id: users[0].id, amount: 1 + ((i + k) % 500), currency: 'MAD', item: `item ${i + k}`,
    category_id: 'groceries', wallet_id: 'personal', merchant: null, note: null,
    date: `2026-${String(1 + ((i + k) % 12)).padStart(2, '0')}-${String(1 + ((i + k) % 28)).padStart(2, '0')}`, amount_usd: 1.5,
  }));
  const r = await fetch(`${url}/rest/v1/expenses`, { method: 'POST', headers: users[0].headers, body: JSON.stringify(batch) });
  if (r.status !== 201) throw new Error('seed failed ' + r.status + ' ' + (await r.text()));
}

// The REST read side by side with its floor. pennix_copy_floor (when bench/backend.sh names it)
// is one native program that, in each round, reads the same rows as COPY over libpq on the same
// cluster and through REST with libcurl over one kept-alive connection (request to last byte),
// the two in alternating order: the ratio compares like with like. Node's fetch is timed in the
// same rounds as context: its client adds much of its own to a 4 MB answer.
const floorCmd = process.env.BENCH_COPY_FLOOR;
let floor = null;
if (floorCmd) {
  const { spawn } = await import('node:child_process');
  const { createInterface } = await import('node:readline');
  const child = spawn(floorCmd, [process.env.BENCH_PG_CONNINFO, users[0].id, url], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, BENCH_APIKEY: key, BENCH_TOKEN: users[0].token },
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  floor = {
    async run() {
      child.stdin.write('go\n');
      const { value, done } = await lines.next();
      if (done) throw new Error('floor: the native client stopped');
      const [copyMs, copyRows, restMs, restRows] = value.split(' ').map(Number);
      if (copyRows !== ROWS) throw new Error(`floor: expected ${ROWS} rows, got ${copyRows}`);
      if (restRows !== ROWS) throw new Error(`native REST read: expected ${ROWS} rows, got ${restRows}`);
      return { copyMs, restMs };
    },
    close() { child.stdin.end(); },
  };
}
const nodeTimes = [];
const nativeTimes = [];
const floorTimes = [];
const pairRatios = [];
for (let i = 0; i < 45; i++) {
  // Latency is request to last byte; the client's JSON parsing is not the backend's time.
  const t0 = performance.now();
  const r = await fetch(`${url}/rest/v1/expenses?select=*&deleted_at=is.null&order=date.desc`, { headers: users[0].headers });
  const body = await r.text();
  const dt = performance.now() - t0;
  const rows = JSON.parse(body);
  if (rows.length !== ROWS) throw new Error(`expected ${ROWS} rows, got ${rows.length}`);
  const native = floor ? await floor.run() : null;
  if (i >= 5) {
    nodeTimes.push(dt);
    if (native) {
      floorTimes.push(native.copyMs);
      nativeTimes.push(native.restMs);
      pairRatios.push(native.restMs / native.copyMs);
    }
  }
}
floor?.close();
for (const t of [nodeTimes, nativeTimes, floorTimes, pairRatios]) t.sort((a, b) => a - b);
const fmt = (t) => `p50 ${pct(t, 50).toFixed(1)} ms, p99 ${pct(t, 99).toFixed(1)} ms`;
// The latency target is judged on the native client when there is one.
const p50 = nativeTimes.length ? pct(nativeTimes, 50) : pct(nodeTimes, 50);
if (nativeTimes.length) {
  const ratio = pct(nativeTimes, 50) / pct(floorTimes, 50);
  console.log(`select ${ROWS} rows through REST, native client (libcurl, one kept-alive connection): ${fmt(nativeTimes)} (target p50 < 50 ms)`);
  console.log(`  floor, the same rows as COPY over libpq in the same program and rounds: ${fmt(floorTimes)}`);
  console.log(`  REST / COPY ratio of medians ${ratio.toFixed(2)} (target ≤ 1.5: ${ratio <= 1.5 ? 'met' : 'MISSED'}); ` +
    `median of the round-by-round ratios ${pct(pairRatios, 50).toFixed(2)}`);
  console.log(`  as a Node client sees it (fetch + text(), same rounds): ${fmt(nodeTimes)}`);
} else {
  console.log(`select ${ROWS} rows through REST (Node fetch + text()): ${fmt(nodeTimes)} (target p50 < 50 ms)`);
}

// With BENCH_LARGE_ROWS set (e.g. 50000): the same select for a third user with that many rows,
// the size of the Home screen's list for a long-standing user. Reported, not part of the verdict.
const LARGE = Number(process.env.BENCH_LARGE_ROWS || 0);
if (LARGE > 0) {
  const big = await signIn('bench-large@example.com');
  for (let i = 0; i < LARGE; i += 5000) {
    const batch = Array.from({ length: Math.min(5000, LARGE - i) }, (_, k) => ({
      user_id: big.id, amount: 1 + ((i + k) % 500), currency: 'MAD', item: `item ${i + k}`,
      category_id: 'groceries', wallet_id: 'personal',
      date: `2025-${String(1 + ((i + k) % 12)).padStart(2, '0')}-${String(1 + ((i + k) % 28)).padStart(2, '0')}`,
    }));
    const r = await fetch(`${url}/rest/v1/expenses`, { method: 'POST', headers: { ...big.headers, Prefer: 'return=minimal' }, body: JSON.stringify(batch) });
    if (r.status !== 201) throw new Error('large seed failed ' + r.status + ' ' + (await r.text()));
  }
  const large = [];
  for (let i = 0; i < 13; i++) {
    const t0 = performance.now();
    const r = await fetch(`${url}/rest/v1/expenses?select=*&deleted_at=is.null&order=date.desc`, { headers: big.headers });
    const body = await r.text();
    const dt = performance.now() - t0;
    if (JSON.parse(body).length !== LARGE) throw new Error(`expected ${LARGE} rows`);
    if (i >= 3) large.push(dt);
  }
  large.sort((a, b) => a - b);
  console.log(`select ${LARGE} rows: p50 ${pct(large, 50).toFixed(1)} ms, max ${large[large.length - 1].toFixed(1)} ms`);
}

// Mixed load: each worker alternates users; reads check that every row is the reader's own.
async function mixedLoad(url, seconds) {
  let requests = 0, errors = 0, crossUser = 0;
  const latencies = []; // request sent to answer read, every request of the load
  const deadline = Date.now() + seconds * 1000;
  async function worker(n) {
    while (Date.now() < deadline) {
      const u = users[(n + requests) % 2];
      const sent = performance.now();
      try {
        if (requests % 5 === 0) {
          const r = await fetch(`${url}/rest/v1/expenses`, { method: 'POST', headers: u.headers,
            body: JSON.stringify({ user_id: u.id, amount: 3, currency: 'USD', item: 'load', date: '2026-06-01' }) });
          await r.arrayBuffer();
          if (r.status !== 201) errors++;
        } else {
          const r = await fetch(`${url}/rest/v1/expenses?select=id,user_id,amount&deleted_at=is.null&order=date.desc&limit=100`, { headers: u.headers });
          const rows = await r.json();
          if (r.status !== 200) errors++;
          else for (const row of rows) if (row.user_id !== u.id) crossUser++;
        }
      } catch {
        errors++;
      }
      latencies.push(performance.now() - sent);
      requests++;
    }
  }
  const t0 = Date.now();
  await Promise.all(Array.from({ length: CONNECTIONS }, (_, n) => worker(n)));
  const secs = (Date.now() - t0) / 1000;
  latencies.sort((a, b) => a - b);
  return { requests, secs, latencies, errors, crossUser };
}
const mixed = await mixedLoad(url, SECONDS);
console.log(`mixed load: ${CONNECTIONS} connections, ${mixed.secs.toFixed(1)} s, ${mixed.requests} requests, ` +
  `${(mixed.requests / mixed.secs).toFixed(0)} req/s, latency ${fmt(mixed.latencies)}, ${mixed.errors} errors, ` +
  `${mixed.crossUser} cross-user rows (target 0 and 0)`);

// The session check's cost: two more backends join this one's cluster (shared-database mode,
// the same secrets, so the users' tokens hold there), one started with PENNIX_SESSION_CHECK=off
// (the figures before the check) and one with it; the mixed load runs through each in turn,
// BENCH_SESSION_ROUNDS times (default 2) for BENCH_SESSION_SECONDS (default 10), so drift on a
// busy machine falls on both alike. BENCH_SESSION_ROUNDS=0 leaves it out.
const ROUNDS = Number(process.env.BENCH_SESSION_ROUNDS ?? 2);
const ROUND_SECONDS = Number(process.env.BENCH_SESSION_SECONDS || 10);
const conninfo = process.env.BENCH_PG_CONNINFO;
const exe = process.env.BENCH_BACKEND_EXE || (floorCmd ? join(dirname(floorCmd), 'pennix-backend') : '');
const dataDir = conninfo?.match(/host=(\S+)\/pg\b/)?.[1];
let compareErrors = 0;
if (ROUNDS > 0 && exe && dataDir) {
  const children = [];
  process.on('exit', () => children.forEach((c) => c.kill('SIGTERM')));
  async function joinCluster(check) {
    const child = spawn(exe, ['--database-url', conninfo, '--port', '0', '--quiet', '--webhook-workers', '0', '--rates-url', 'none'], {
      stdio: ['ignore', 'pipe', 'inherit'],
      env: { ...process.env, PENNIX_SESSION_CHECK: check, PENNIX_JWT_SECRET_FILE: join(dataDir, 'jwt_secret'),
        PENNIX_OWNER_SECRET_FILE: join(dataDir, 'owner_secret') },
    });
    children.push(child);
    return new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        const m = out.match(/pennix-backend listening on (http:\/\/\S+)/);
        if (m) resolve(m[1]);
      });
      child.on('exit', (code) => reject(new Error(`backend (session check ${check}) exited with ${code}`)));
    });
  }
  const sides = [
    { name: 'without the session check', url: await joinCluster('off'), runs: [] },
    { name: 'with the session check', url: await joinCluster('on'), runs: [] },
  ];
  for (let round = 0; round < ROUNDS; round++)
    for (const side of sides) side.runs.push(await mixedLoad(side.url, ROUND_SECONDS));
  const summary = sides.map((side) => {
    const requests = side.runs.reduce((n, r) => n + r.requests, 0);
    const secs = side.runs.reduce((n, r) => n + r.secs, 0);
    const all = side.runs.flatMap((r) => r.latencies).sort((a, b) => a - b);
    const errors = side.runs.reduce((n, r) => n + r.errors + r.crossUser, 0);
    compareErrors += errors;
    console.log(`REST ${side.name}: ${CONNECTIONS} connections, ${ROUNDS} × ${ROUND_SECONDS} s, ` +
      `${(requests / secs).toFixed(0)} req/s, latency ${fmt(all)}, ${errors} errors or cross-user rows`);
    return { rps: requests / secs, p99: pct(all, 99) };
  });
  const change = (100 * (summary[1].rps - summary[0].rps)) / summary[0].rps;
  console.log(`  session check: throughput ${change >= 0 ? '+' : ''}${change.toFixed(1)} %, p99 ` +
    `${summary[0].p99.toFixed(1)} → ${summary[1].p99.toFixed(1)} ms (target: throughput within 10 %: ` +
    `${change >= -10 ? 'met' : 'MISSED'}; a shared machine's figures drift, retake before judging)`);
  for (const c of children) {
    const exited = new Promise((r) => c.once('exit', r));
    c.kill('SIGTERM');
    await exited;
  }
  children.length = 0;
} else if (ROUNDS > 0) {
  console.log('session check comparison skipped: BENCH_PG_CONNINFO and the backend program are needed');
}
process.exit(p50 < 50 && mixed.errors === 0 && mixed.crossUser === 0 && compareErrors === 0 ? 0 : 1);
