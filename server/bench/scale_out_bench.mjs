// Mixed read/write load through one or several backends on one database: 50 connections for
// BENCH_SECONDS (default 15), spread evenly over the URLs given, one write in five, every read
// checked to hold only the reader's rows. Prints one JSON line for bench/scale-out.sh.
const urls = process.argv.slice(2);
const key = process.env.PENNIX_PUBLISHABLE_KEY || 'sb_publishable_pennix_local_5f2c1e0b';
const CONNECTIONS = Number(process.env.BENCH_CONNECTIONS || 50);
const SECONDS = Number(process.env.BENCH_SECONDS || 15);
const tag = (process.env.BENCH_TAG || String(Date.now())).replace(/[^a-z0-9]+/gi, '-').toLowerCase();

async function signIn(url, email) {
  let r = await fetch(`${url}/auth/v1/otp`, { method: 'POST', headers: { apikey: key, 'content-type': 'application/json' }, body: JSON.stringify({ email }) });
  if (!r.ok) throw new Error('otp ' + r.status + ' ' + (await r.text()));
  const mail = await (await fetch(`${url}/_mail/messages.json`, { headers: { cookie: process.env.PENNIX_OWNER_COOKIE ?? '' } })).json();
  const token = new URL(mail.find((m) => m.to === email).link).searchParams.get('token');
  r = await fetch(`${url}/auth/v1/verify`, { method: 'POST', headers: { apikey: key, 'content-type': 'application/json' }, body: JSON.stringify({ token_hash: token, type: 'magiclink' }) });
  const s = await r.json();
  return { id: s.user.id, headers: { apikey: key, Authorization: `Bearer ${s.access_token}`, 'content-type': 'application/json' } };
}

const users = [await signIn(urls[0], `scale-a-${tag}@example.com`), await signIn(urls[0], `scale-b-${tag}@example.com`)];
// Some rows to read from the start.
for (const u of users) {
  const rows = Array.from({ length: 200 }, (_, i) => ({ user_id: u.id, amount: 1 + i, currency: 'EUR', item: `seed ${i}`, date: '2026-11-01' }));
  const r = await fetch(`${urls[0]}/rest/v1/expenses`, { method: 'POST', headers: { ...u.headers, Prefer: 'return=minimal' }, body: JSON.stringify(rows) });
  if (r.status !== 201) throw new Error('seed ' + r.status);
}

let requests = 0, errors = 0, crossUser = 0;
const perUrl = urls.map(() => 0);
const deadline = Date.now() + SECONDS * 1000;
const cpu0 = process.cpuUsage();
async function worker(n) {
  const at = n % urls.length;
  const url = urls[at];
  let i = 0;
  while (Date.now() < deadline) {
    const u = users[(n + i) % 2];
    try {
      if (i % 5 === 0) {
        const r = await fetch(`${url}/rest/v1/expenses`, { method: 'POST', headers: { ...u.headers, Prefer: 'return=minimal' },
          body: JSON.stringify({ user_id: u.id, amount: 3, currency: 'USD', item: 'load', date: '2026-12-01' }) });
        await r.arrayBuffer();
        if (r.status !== 201) errors++;
      } else {
        const r = await fetch(`${url}/rest/v1/expenses?select=id,user_id,amount,item&deleted_at=is.null&order=date.desc&limit=50`, { headers: u.headers });
        const rows = await r.json();
        if (r.status !== 200) errors++;
        else for (const row of rows) if (row.user_id !== u.id) crossUser++;
      }
    } catch {
      errors++;
    }
    requests++;
    perUrl[at]++;
    i++;
  }
}
const t0 = Date.now();
await Promise.all(Array.from({ length: CONNECTIONS }, (_, n) => worker(n)));
const secs = (Date.now() - t0) / 1000;
const cpu = process.cpuUsage(cpu0);
console.log(JSON.stringify({ backends: urls.length, connections: CONNECTIONS, seconds: secs, requests,
  rps: requests / secs, errors, crossUser, perUrl, clientCpuSeconds: (cpu.user + cpu.system) / 1e6 }));
process.exit(errors === 0 && crossUser === 0 ? 0 : 1);
