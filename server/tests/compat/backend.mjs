// Starts a private pennix-backend (own data folder, own PostgreSQL, any free port) for a test
// file, and gives helpers for the outbox.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pathToFileURL } from 'node:url';
import { randomBytes } from 'node:crypto';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = join(here, '..', '..', '..');
export const publishableKey = process.env.PENNIX_PUBLISHABLE_KEY || 'sb_publishable_pennix_local_5f2c1e0b';

// The client library exactly as the interface ships it.
export const { createClient } = await import(
  pathToFileURL(join(repoRoot, 'ui', 'node_modules', '@supabase', 'supabase-js', 'dist', 'index.mjs')).href
);

// The test knows the signing secret so that it can make expired tokens of its own.
export const jwtSecret = randomBytes(32).toString('hex');

// The owner's cookie of each running backend, by URL: the outbox and the account chooser
// answer only it.
const ownerCookies = new Map();

export function ownerHeaders(url) {
  return { cookie: ownerCookies.get(url) };
}

// `args` and `env` add to the backend's command line and environment.
export async function startBackend({ args = [], env = {} } = {}) {
  const exe = process.env.PENNIX_BACKEND_EXE || join(repoRoot, 'build', 'server', 'pennix-backend');
  const data = mkdtempSync(join(tmpdir(), 'pennix-compat-'));
  const child = spawn(
    exe,
    ['--data', data, '--port', '0', '--publishable-key', publishableKey, '--email-limit-per-client', '100000/3600', '--rates-url', 'none', ...args],
    {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, PENNIX_JWT_SECRET: jwtSecret, ...env },
    },
  );
  let stderr = '';
  let out = '';
  child.stderr.on('data', (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('backend did not start: ' + stderr)), 180000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/pennix-backend listening on (http:\/\/\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`backend exited with ${code}: ${stderr}`)));
  });
  // The listener above goes on collecting what the backend prints.
  // A backend on a shared database takes the owner's secret from the environment.
  const secret = env.PENNIX_OWNER_SECRET ?? readFileSync(join(data, 'owner_secret'), 'utf8').trim();
  ownerCookies.set(url, `pennix_owner_${new URL(url).port}=${secret}`);
  return {
    url,
    data,
    stderr: () => stderr,
    stdout: () => out,
    async stop() {
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
      rmSync(data, { recursive: true, force: true });
    },
  };
}

export function memoryStorage() {
  const map = new Map();
  return {
    map,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => void map.set(k, v),
    removeItem: (k) => void map.delete(k),
  };
}

// `flowType` 'implicit' asks for links without PKCE, as a client other than the program may.
export function newClient(url, storage = memoryStorage(), flowType = 'pkce') {
  const client = createClient(url, publishableKey, {
    auth: {
      flowType,
      storage,
      persistSession: true,
      autoRefreshToken: false,
      detectSessionInUrl: false,
    },
    // Node 20 has no WebSocket and these tests use no realtime channel.
    realtime: { transport: class NoSocket {} },
  });
  return { client, storage };
}

// The newest outbox message to `email` (link, app_link, ...), or undefined.
export async function latestMessageFor(url, email) {
  const res = await fetch(`${url}/_mail/messages.json`, { headers: ownerHeaders(url) });
  const list = await res.json();
  return list.find((m) => m.to === email.toLowerCase());
}

export async function latestLinkFor(url, email) {
  const msg = await latestMessageFor(url, email);
  if (!msg) throw new Error('no e-mail for ' + email);
  return msg.link;
}

// Follows an e-mail link the way a browser does and returns the Location it is sent to.
export async function followLink(link) {
  const res = await fetch(link, { redirect: 'manual' });
  return { status: res.status, location: res.headers.get('location') };
}

// Signs a user in through the whole e-mail link flow and returns the signed-in client.
export async function signIn(url, email) {
  const { client, storage } = newClient(url);
  const { error } = await client.auth.signInWithOtp({ email, options: { emailRedirectTo: 'pennix://auth/callback' } });
  if (error) throw error;
  const { location } = await followLink(await latestLinkFor(url, email));
  const code = new URL(location).searchParams.get('code');
  const { data, error: exchangeError } = await client.auth.exchangeCodeForSession(code);
  if (exchangeError) throw exchangeError;
  return { client, storage, session: data.session, user: data.user };
}
