// Sign-in against misuse, through the client library: the user metadata anyone can send with a
// link request, PKCE links used without their verifier, tokens of ended sessions, and where the
// links are printed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac, randomBytes } from 'node:crypto';
import { join } from 'node:path';
import {
  startBackend, newClient, latestLinkFor, latestMessageFor, followLink, signIn, publishableKey, jwtSecret,
} from './backend.mjs';

const CALLBACK = 'pennix://auth/callback';

let backend;
before(async () => {
  backend = await startBackend();
});
after(async () => {
  await backend?.stop();
});

const claimsOf = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());

async function askLink(email, data, flowType = 'pkce') {
  const { client } = newClient(backend.url, undefined, flowType);
  const { error } = await client.auth.signInWithOtp({ email, options: { emailRedirectTo: CALLBACK, data } });
  return { client, error };
}

// Follows the newest link to `email` in a browser and exchanges its code in `client`.
async function finishLink(client, email) {
  const { location } = await followLink(await latestLinkFor(backend.url, email));
  const code = new URL(location).searchParams.get('code');
  const { data, error } = await client.auth.exchangeCodeForSession(code);
  assert.equal(error, null);
  return data;
}

test('user metadata with a link request: capped, with a clear error and nothing kept', async () => {
  let deep = { leaf: 1 };
  for (let i = 0; i < 10; i++) deep = { a: deep };
  const cases = [
    { name: 'a 9 KB field', data: { bio: 'x'.repeat(9000) }, ok: false },
    { name: 'just over 4 KB', data: { bio: 'x'.repeat(4090) }, ok: false },
    { name: 'nested 11 levels', data: deep, ok: false },
    { name: 'not an object', data: 'Mallory', ok: false },
    { name: 'a display name', data: { name: 'Small' }, ok: true },
    { name: 'about 3 KB', data: { bio: 'x'.repeat(3000) }, ok: true },
  ];
  for (const [i, c] of cases.entries()) {
    const email = `cap-${i}@example.com`;
    const { error } = await askLink(email, c.data);
    if (c.ok) {
      assert.equal(error, null, c.name);
      assert.ok(await latestMessageFor(backend.url, email), `${c.name}: link sent`);
    } else {
      assert.equal(error?.status, 400, c.name);
      assert.equal(error?.code, 'validation_failed', c.name);
      assert.match(error.message, /data \(user metadata\)/, c.name);
      assert.equal(await latestMessageFor(backend.url, email), undefined, `${c.name}: no link sent`);
    }
  }
});

test('user metadata is applied only by the link that confirms the address, and kept small in tokens', async () => {
  // Someone else asks first for the victim's address, with metadata of their own.
  const victim = 'victim@example.com';
  assert.equal((await askLink(victim, { name: 'Mallory', note: 'y'.repeat(3000) })).error, null);
  const own = await askLink(victim, undefined);
  assert.equal(own.error, null);
  const signedIn = await finishLink(own.client, victim);
  assert.deepEqual(signedIn.user.user_metadata, {});
  assert.deepEqual(claimsOf(signedIn.session.access_token).user_metadata, {});

  // A newcomer's metadata arrives with the confirming link: whole on the user, only the short
  // display names in the token, which stays small enough for every request's header.
  const ada = 'ada@example.com';
  const asked = await askLink(ada, { name: 'Ada', full_name: 'Ada L', bio: 'b'.repeat(3500) });
  assert.equal(asked.error, null);
  const first = await finishLink(asked.client, ada);
  assert.equal(first.user.user_metadata.name, 'Ada');
  assert.equal(first.user.user_metadata.bio.length, 3500);
  assert.deepEqual(claimsOf(first.session.access_token).user_metadata, { name: 'Ada', full_name: 'Ada L' });
  assert.ok(first.session.access_token.length < 2000, `token of ${first.session.access_token.length} bytes`);
  const read = await asked.client.from('settings').select('user_id');
  assert.equal(read.error, null);
  const user = await asked.client.auth.getUser();
  assert.equal(user.data.user.user_metadata.full_name, 'Ada L');

  // Once confirmed, a later request (here followed, too) changes nothing.
  const later = await askLink(ada, { name: 'Mallory' });
  assert.equal(later.error, null);
  const again = await finishLink(later.client, ada);
  assert.equal(again.user.user_metadata.name, 'Ada');
  assert.equal(claimsOf(again.session.access_token).user_metadata.name, 'Ada');
});

test('a PKCE link needs its verifier: verifyOtp is refused, the code exchange works', async () => {
  const ways = [
    {
      name: "the outbox's pennix: address",
      code: async (email) => {
        const appLink = (await latestMessageFor(backend.url, email)).app_link;
        assert.match(appLink, /^pennix:\/\/auth\/callback\?code=[0-9a-f]+$/);
        return new URL(appLink).searchParams.get('code');
      },
    },
    {
      name: 'the e-mail link in a browser',
      code: async (email) => new URL((await followLink(await latestLinkFor(backend.url, email))).location).searchParams.get('code'),
    },
  ];
  for (const [i, way] of ways.entries()) {
    const email = `pkce-${i}@example.com`;
    const { client } = await askLink(email);
    const token = new URL(await latestLinkFor(backend.url, email)).searchParams.get('token');
    const stranger = newClient(backend.url).client;
    const refused = await stranger.auth.verifyOtp({ token_hash: token, type: 'magiclink' });
    assert.equal(refused.error?.status, 403, way.name);
    assert.equal(refused.error?.code, 'bad_code_verifier', way.name);
    assert.equal(refused.data.session, null, way.name);

    // The refusal spent nothing: the program that asked finishes the sign-in.
    const code = await way.code(email);
    const { data, error } = await client.auth.exchangeCodeForSession(code);
    assert.equal(error, null, way.name);
    assert.equal(data.user.email, email, way.name);
    assert.equal((await client.auth.getUser()).data.user.email, email, way.name);
  }

  // Another client, with a verifier of its own, cannot exchange the outbox address's code.
  const email = 'pkce-foreign@example.com';
  await askLink(email);
  const code = new URL((await latestMessageFor(backend.url, email)).app_link).searchParams.get('code');
  const { client: other } = await askLink('pkce-other@example.com');
  const foreign = await other.auth.exchangeCodeForSession(code);
  assert.equal(foreign.error?.code, 'bad_code_verifier');
});

// Every route that takes a user's token, tried with `token`; statuses by route.
async function tryRoutes(token, uid) {
  const auth = { apikey: publishableKey, Authorization: `Bearer ${token}` };
  const rest = await fetch(`${backend.url}/rest/v1/settings?select=user_id`, { headers: auth });
  const storage = await fetch(`${backend.url}/storage/v1/object/receipts/${uid}/${randomBytes(4).toString('hex')}.txt`, {
    method: 'POST', headers: { ...auth, 'content-type': 'text/plain' }, body: 'receipt',
  });
  const fn = await fetch(`${backend.url}/functions/v1/ai-process`, {
    method: 'POST', headers: { ...auth, 'content-type': 'application/json' }, body: '{}',
  });
  await Promise.all([rest, storage, fn].map((r) => r.arrayBuffer()));
  return { rest: rest.status, storage: storage.status, functions: fn.status };
}

test("a signed-out session's access token is refused by REST, storage and functions", async () => {
  const email = 'leaver@example.com';
  // Two sessions of one user: signing one out leaves the other working.
  const gone = await signIn(backend.url, email);
  const stays = await signIn(backend.url, email);
  const uid = gone.user.id;
  const before = await tryRoutes(gone.session.access_token, uid);
  assert.equal(before.rest, 200);
  assert.equal(before.storage, 200);
  assert.notEqual(before.functions, 401);

  assert.equal((await gone.client.auth.signOut({ scope: 'local' })).error, null);
  assert.deepEqual(await tryRoutes(gone.session.access_token, uid), { rest: 401, storage: 401, functions: 401 });
  const other = await tryRoutes(stays.session.access_token, uid);
  assert.equal(other.rest, 200);
  assert.equal(other.storage, 200);

  // Signing out everywhere ends the other one too.
  assert.equal((await stays.client.auth.signOut()).error, null);
  assert.deepEqual(await tryRoutes(stays.session.access_token, uid), { rest: 401, storage: 401, functions: 401 });

  // The service role has no session and keeps its access to storage.
  const body = `${Buffer.from('{"alg":"HS256","typ":"JWT"}').toString('base64url')}.${Buffer.from(
    JSON.stringify({ role: 'service_role', iss: 'operator', exp: Math.floor(Date.now() / 1000) + 600 }),
  ).toString('base64url')}`;
  const service = `${body}.${createHmac('sha256', jwtSecret).update(body).digest('base64url')}`;
  const published = await fetch(`${backend.url}/storage/v1/object/pennix_releases/guard.json`, {
    method: 'POST',
    headers: { apikey: publishableKey, Authorization: `Bearer ${service}`, 'content-type': 'application/json' },
    body: '{}',
  });
  assert.equal(published.status, 200);
});

test('sign-in links are printed only by a single-machine backend without --quiet', async () => {
  const quiet = await startBackend({ args: ['--quiet'] });
  const ownerSecret = randomBytes(32).toString('hex');
  const shared = await startBackend({
    args: ['--database-url', `host=${join(backend.data, 'pg')} port=5432 user=postgres dbname=postgres`],
    env: { PENNIX_OWNER_SECRET: ownerSecret },
  });
  try {
    const cases = [
      { name: 'single machine', b: backend, printed: true },
      { name: '--quiet', b: quiet, printed: false },
      { name: 'shared database', b: shared, printed: false },
    ];
    for (const [i, c] of cases.entries()) {
      const email = `printed-${i}@example.com`;
      const { client } = newClient(c.b.url);
      assert.equal((await client.auth.signInWithOtp({ email, options: { emailRedirectTo: CALLBACK } })).error, null);
      const token = new URL(await latestLinkFor(c.b.url, email)).searchParams.get('token');
      // Output already written reaches the pipe before the answer; a moment for it to be read.
      await new Promise((r) => setTimeout(r, 200));
      const log = c.b.stdout() + c.b.stderr();
      assert.equal(log.includes(token), c.printed, c.name);
    }
  } finally {
    await Promise.all([quiet.stop(), shared.stop()]);
  }
});
