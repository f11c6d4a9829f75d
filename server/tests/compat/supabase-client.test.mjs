// The real client library against the real backend: every authentication call and every
// table request shape the program makes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID, createHmac } from 'node:crypto';
import { startBackend, newClient, latestLinkFor, followLink, signIn, publishableKey, jwtSecret, ownerHeaders } from './backend.mjs';

// The same token with its expiry moved into the past, signed with the backend's secret.
function expired(token) {
  const [header, payload] = token.split('.');
  const claims = JSON.parse(Buffer.from(payload, 'base64url').toString());
  claims.exp = Math.floor(Date.now() / 1000) - 60;
  const body = `${header}.${Buffer.from(JSON.stringify(claims)).toString('base64url')}`;
  return `${body}.${createHmac('sha256', jwtSecret).update(body).digest('base64url')}`;
}

let backend;
before(async () => {
  backend = await startBackend();
});
after(async () => {
  await backend?.stop();
});

test('e-mail link with PKCE: request, outbox, follow, exchange once', async () => {
  const { client, storage } = newClient(backend.url);
  const email = 'Newcomer@Example.com';
  const { error } = await client.auth.signInWithOtp({ email, options: { emailRedirectTo: 'pennix://auth/callback' } });
  assert.equal(error, null);
  assert.ok([...storage.map.keys()].some((k) => k.endsWith('-code-verifier')), 'verifier stored');

  const link = await latestLinkFor(backend.url, email);
  assert.match(link, /\/auth\/v1\/verify\?token=[0-9a-f]+&type=magiclink&redirect_to=pennix%3A%2F%2Fauth%2Fcallback$/);
  const page = await (await fetch(`${backend.url}/_mail`, { headers: ownerHeaders(backend.url) })).text();
  assert.match(page, /newcomer@example\.com/);

  const first = await followLink(link);
  assert.equal(first.status, 303);
  const target = new URL(first.location);
  assert.equal(`${target.protocol}//${target.host}${target.pathname}`, 'pennix://auth/callback');
  const code = target.searchParams.get('code');
  assert.ok(code);

  const { data, error: exchangeError } = await client.auth.exchangeCodeForSession(code);
  assert.equal(exchangeError, null);
  assert.equal(data.session.token_type, 'bearer');
  assert.equal(data.session.expires_in, 3600);
  assert.equal(data.user.email, 'newcomer@example.com');
  assert.equal(data.user.aud, 'authenticated');
  const stored = await client.auth.getSession();
  assert.equal(stored.data.session.access_token, data.session.access_token);

  // The link works once; a second visit is sent back with the expired-link error.
  const again = await followLink(link);
  assert.equal(again.status, 303);
  const errTarget = new URL(again.location);
  assert.equal(errTarget.searchParams.get('error'), 'access_denied');
  assert.equal(errTarget.searchParams.get('error_code'), 'otp_expired');

  // The code too: a second exchange (with a fresh verifier from another request) fails.
  await client.auth.signInWithOtp({ email: 'other@example.com', options: { emailRedirectTo: 'pennix://auth/callback' } });
  const second = await client.auth.exchangeCodeForSession(code);
  assert.notEqual(second.error, null);
});

test('provider stand-in: authorize page, account chooser, code exchange', async () => {
  const { client } = newClient(backend.url);
  const { data, error } = await client.auth.signInWithOAuth({
    provider: 'google',
    options: {
      redirectTo: 'pennix://auth/callback',
      skipBrowserRedirect: true,
      queryParams: { access_type: 'offline', prompt: 'consent' },
    },
  });
  assert.equal(error, null);
  const address = new URL(data.url);
  assert.equal(address.pathname, '/auth/v1/authorize');
  assert.equal(address.searchParams.get('code_challenge_method'), 's256');

  const page = await fetch(data.url, { headers: ownerHeaders(backend.url) });
  assert.equal(page.status, 200);
  const html = await page.text();
  assert.match(html, /Choose an account/);
  const fields = Object.fromEntries([...html.matchAll(/name="([a-z_]+)" value="([^"]*)"/g)].map((m) => [m[1], m[2]]));
  const form = new URLSearchParams({ ...fields, email: 'chooser@example.com', name: 'Chooser Person' });
  const chosen = await fetch(`${backend.url}/auth/v1/authorize`, {
    method: 'POST',
    body: form,
    redirect: 'manual',
    headers: ownerHeaders(backend.url),
  });
  assert.equal(chosen.status, 303);
  const code = new URL(chosen.headers.get('location')).searchParams.get('code');
  const session = await client.auth.exchangeCodeForSession(code);
  assert.equal(session.error, null);
  assert.equal(session.data.user.email, 'chooser@example.com');
  assert.equal(session.data.user.app_metadata.provider, 'google');
  assert.equal(session.data.user.user_metadata.full_name, 'Chooser Person');
});

test('verifyOtp, setSession, getUser, refresh and sign-out', async () => {
  const email = 'verify@example.com';
  // A link asked for without PKCE: its token_hash is verified on its own (a PKCE link's needs the
  // verifier, see sign-in-guards.test.mjs).
  const { client } = newClient(backend.url, undefined, 'implicit');
  await client.auth.signInWithOtp({ email, options: { emailRedirectTo: 'pennix://auth/callback' } });
  const tokenHash = new URL(await latestLinkFor(backend.url, email)).searchParams.get('token');

  const verified = await client.auth.verifyOtp({ token_hash: tokenHash, type: 'magiclink' });
  assert.equal(verified.error, null);
  assert.equal(verified.data.user.email, email);
  const reused = await client.auth.verifyOtp({ token_hash: tokenHash, type: 'magiclink' });
  assert.equal(reused.error?.code, 'otp_expired');

  const { access_token, refresh_token } = verified.data.session;
  const other = newClient(backend.url).client;
  const set = await other.auth.setSession({ access_token, refresh_token });
  assert.equal(set.error, null);
  assert.equal(set.data.user.email, email);
  const user = await other.auth.getUser();
  assert.equal(user.data.user.id, verified.data.user.id);

  const refreshed = await other.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, refresh_token);
  // setSession with an expired access token refreshes with the refresh token.
  const third = newClient(backend.url).client;
  const old = await third.auth.setSession({ access_token: expired(refreshed.data.session.access_token),
    refresh_token: refreshed.data.session.refresh_token });
  assert.equal(old.error, null);
  assert.notEqual(old.data.session.refresh_token, refreshed.data.session.refresh_token);
  assert.equal(old.data.user.email, email);
  const expiredRead = await fetch(`${backend.url}/rest/v1/expenses?select=id`, {
    headers: { apikey: publishableKey, Authorization: `Bearer ${expired(old.data.session.access_token)}` },
  });
  assert.equal(expiredRead.status, 401);

  // Rotation with a grace period: a token spent a moment ago still refreshes, as when two
  // processes sharing one stored session refresh at once (the security suite checks that a
  // token spent earlier ends the session).
  const concurrent = await newClient(backend.url).client.auth.refreshSession({ refresh_token });
  assert.equal(concurrent.error, null);
  assert.equal(concurrent.data.user.id, verified.data.user.id);
  const unknown = await newClient(backend.url).client.auth.refreshSession({ refresh_token: 'not-a-token' });
  assert.equal(unknown.error?.code, 'refresh_token_not_found');

  const out = await other.auth.signOut();
  assert.equal(out.error, null);
  assert.equal((await other.auth.getSession()).data.session, null);
  const after = await fetch(`${backend.url}/auth/v1/user`, {
    headers: { apikey: publishableKey, Authorization: `Bearer ${old.data.session.access_token}` },
  });
  assert.equal(after.status, 403);
});

test('table requests of every screen', async () => {
  const { client, user } = await signIn(backend.url, 'tables@example.com');
  const uid = user.id;

  // Reference tables and the rows the new-user trigger made.
  const currencies = await client.from('currencies').select('*').order('code', { ascending: true });
  assert.equal(currencies.error, null);
  const mad = currencies.data.find((c) => c.code === 'MAD');
  assert.ok(mad.spoken_forms.includes('dirhams') && mad.spoken_forms.includes('درهم') && mad.is_popular);
  const rates = await client.from('exchange_rates').select('*');
  assert.equal(typeof rates.data.find((r) => r.currency_code === 'EUR').rate_to_usd, 'number');
  const variants = await client.from('spoken_language_variants').select('*').eq('is_active', true).order('sort_order', { ascending: true });
  assert.ok(variants.data.some((v) => v.iso_language_code === 'ar' && v.provider === 'elevenlabs_scribe'));

  const settings = await client.from('settings').select('*').single();
  assert.equal(settings.error, null);
  assert.deepEqual(settings.data.enabled_currencies, ['USD', 'EUR', 'MAD']);
  const categories = await client.from('categories').select('*').eq('is_enabled', true).order('sort_order', { ascending: true });
  assert.equal(categories.data.at(-1).id, 'other');
  assert.equal(categories.data.at(-1).is_protected, true);
  const wallets = await client.from('wallets').select('*').eq('is_enabled', true).order('sort_order', { ascending: true });
  assert.ok(wallets.data.some((w) => w.id === 'personal' && w.is_protected));
  const names = await client.from('wallets').select('id, name').eq('is_enabled', true).order('sort_order', { ascending: true });
  assert.deepEqual(Object.keys(names.data[0]).sort(), ['id', 'name']);

  // Expenses: manual insert without id, edit, soft delete, voice upserts.
  const insert = await client.from('expenses').insert({
    user_id: uid, amount: 240, currency: 'MAD', item: 'Groceries', category_id: 'groceries',
    wallet_id: 'personal', merchant: null, note: null, date: '2026-03-01', amount_usd: 25.95,
  });
  assert.equal(insert.error, null);
  assert.equal(insert.status, 201);
  let list = await client.from('expenses').select('*').is('deleted_at', null).order('date', { ascending: false });
  assert.equal(list.data.length, 1);
  const id = list.data[0].id;
  assert.match(id, /^[0-9a-f-]{36}$/);
  assert.equal(list.data[0].amount, 240);
  assert.equal(list.data[0].date, '2026-03-01');

  const edit = await client.from('expenses').update({ amount: 250.5, item: 'Groceries at the market' }).eq('id', id);
  assert.equal(edit.error, null);
  const voice = [
    { id: randomUUID(), user_id: uid, amount: 30, currency: 'EUR', item: 'Taxi', date: '2026-03-02', amount_usd: 34.88,
      rate_to_usd: 0.86, raw_transcript: 'taxi thirty euros', updated_at: new Date().toISOString(), deleted_at: null,
      category_id: 'transport', wallet_id: 'personal', merchant: null, note: null },
  ];
  assert.equal((await client.from('expenses').upsert(voice, { onConflict: 'id' })).error, null);
  voice[0].amount = 35;
  assert.equal((await client.from('expenses').upsert(voice, { onConflict: 'id' })).error, null);
  list = await client.from('expenses').select('*').is('deleted_at', null).order('date', { ascending: false });
  assert.deepEqual(list.data.map((e) => [e.item, e.amount]), [['Taxi', 35], ['Groceries at the market', 250.5]]);

  const del = await client.from('expenses').update({ deleted_at: new Date().toISOString() }).eq('id', id);
  assert.equal(del.error, null);
  list = await client.from('expenses').select('*').is('deleted_at', null).order('date', { ascending: false });
  assert.equal(list.data.length, 1);

  // Debts: insert without is_settled, order with nulls last, edit with user filter, settle, upsert.
  const debtId = randomUUID();
  assert.equal((await client.from('debts').insert({ id: debtId, user_id: uid, amount: 100, currency: 'USD',
    description: 'Lunch', person: 'Sam', direction: 'owed_to_me', due_date: null })).error, null);
  assert.equal((await client.from('debts').upsert([{ id: `debt-${debtId}`, user_id: uid, amount: 5, currency: 'USD',
    description: 'Coffee', person: null, direction: 'unspecified', due_date: '2026-04-01', updated_at: new Date().toISOString(),
    deleted_at: null }], { onConflict: 'id,user_id' })).error, null);
  let debts = await client.from('debts').select('*').is('deleted_at', null)
    .order('is_settled', { ascending: true }).order('due_date', { ascending: true, nullsFirst: false });
  assert.deepEqual(debts.data.map((d) => d.description), ['Coffee', 'Lunch']);
  assert.equal(debts.data[1].is_settled, false);
  assert.equal((await client.from('debts').update({ amount: 120 }).eq('id', debtId).eq('user_id', uid)).error, null);
  assert.equal((await client.from('debts').update({ is_settled: true, settled_at: new Date().toISOString() }).eq('id', debtId)).error, null);
  debts = await client.from('debts').select('*').is('deleted_at', null)
    .order('is_settled', { ascending: true }).order('due_date', { ascending: true, nullsFirst: false });
  assert.deepEqual(debts.data.map((d) => [d.description, d.is_settled]), [['Coffee', false], ['Lunch', true]]);

  // Recurring payments.
  const recId = randomUUID();
  assert.equal((await client.from('recurring_expenses').insert({ id: recId, user_id: uid, amount: 9.99, currency: 'USD',
    item: 'Music', category_id: null, wallet_id: null, merchant: null, note: null, frequency: 'monthly',
    day_of_month: 31, next_due_date: '2026-04-30', is_active: true })).error, null);
  assert.equal((await client.from('recurring_expenses').update({ is_active: false }).eq('id', recId)).error, null);
  const voiceRec = [{ id: `recurring-${recId}`, user_id: uid, amount: 12, currency: 'EUR', item: 'Gym', category_id: 'health',
    wallet_id: 'personal', merchant: null, note: null, frequency: 'monthly', day_of_month: 5, next_due_date: '2026-05-05',
    is_active: true, updated_at: new Date().toISOString(), deleted_at: null }];
  assert.equal((await client.from('recurring_expenses').upsert(voiceRec, { onConflict: 'id,user_id' })).error, null);
  voiceRec[0].amount = 13;
  assert.equal((await client.from('recurring_expenses').upsert(voiceRec, { onConflict: 'id,user_id' })).error, null);
  const gym = await client.from('recurring_expenses').select('*').eq('id', `recurring-${recId}`);
  assert.deepEqual(gym.data.map((r) => r.amount), [13]);
  const recurring = await client.from('recurring_expenses').select('*').is('deleted_at', null)
    .order('is_active', { ascending: false }).order('next_due_date', { ascending: true });
  assert.deepEqual(recurring.data.map((r) => [r.item, r.is_active]), [['Gym', true], ['Music', false]]);

  // Categories: add, move, delete; the protected one stays.
  const catId = randomUUID();
  assert.equal((await client.from('categories').insert({ id: catId, user_id: uid, name: 'Pets', icon: 'pawprint.fill',
    color_hex: '#AA5500', description: null, is_enabled: true, sort_order: 8 })).error, null);
  assert.equal((await client.from('categories').update({ sort_order: 3 }).eq('id', catId).eq('user_id', uid)).error, null);
  assert.equal((await client.from('categories').delete().eq('id', catId).eq('user_id', uid)).error, null);
  await client.from('categories').delete().eq('id', 'other').eq('user_id', uid);
  const all = await client.from('categories').select('*').order('sort_order', { ascending: true });
  assert.ok(all.data.some((c) => c.id === 'other'));
  assert.ok(!all.data.some((c) => c.id === catId));

  // Settings writes filtered on user_id; the webhook read with single().
  assert.equal((await client.from('settings').update({ enabled_currencies: ['MAD', 'EUR'], dictionary_words: ['Marjane'],
    spoken_language_variant_id: 'ar-MA' }).eq('user_id', uid)).error, null);
  assert.equal((await client.from('settings').update({ webhook_url: 'https://hooks.example.com/x' }).eq('user_id', uid)).error, null);
  const hook = await client.from('settings').select('webhook_url').eq('user_id', uid).single();
  assert.deepEqual(hook.data, { webhook_url: 'https://hooks.example.com/x' });
  const again = await client.from('settings').select('*').single();
  assert.deepEqual(again.data.enabled_currencies, ['MAD', 'EUR']);

  // single() with no row is PGRST116; maybeSingle() gives null.
  const none = await client.from('settings').select('*').eq('user_id', randomUUID()).single();
  assert.equal(none.error.code, 'PGRST116');
  const maybe = await client.from('settings').select('*').eq('user_id', randomUUID()).maybeSingle();
  assert.equal(maybe.error, null);
  assert.equal(maybe.data, null);

  // missing=default: a key a row leaves out takes the column default, not null.
  const [r1, r2] = [randomUUID(), randomUUID()];
  const mixed = await client.from('recurring_expenses').insert([
    { id: r1, user_id: uid, amount: 1, currency: 'USD', item: 'a', frequency: 'weekly', next_due_date: '2026-05-01' },
    { id: r2, user_id: uid, amount: 2, currency: 'USD', item: 'b', frequency: 'weekly', next_due_date: '2026-05-01', is_active: false },
  ], { defaultToNull: false }).select('id, is_active');
  assert.equal(mixed.error, null);
  assert.deepEqual(Object.fromEntries(mixed.data.map((r) => [r.id, r.is_active])), { [r1]: true, [r2]: false });
  // Without it, a listed column missing from a row is null (and here refused as such).
  const nulls = await client.from('recurring_expenses').insert([
    { id: randomUUID(), user_id: uid, amount: 1, currency: 'USD', item: 'a', frequency: 'weekly', next_due_date: '2026-05-01' },
    { id: randomUUID(), user_id: uid, amount: 2, currency: 'USD', item: 'b', frequency: 'weekly', next_due_date: '2026-05-01', is_active: false },
  ]);
  assert.equal(nulls.error?.code, '23502');

  // insert().select() returns the row; count is reported.
  const withRow = await client.from('expenses').insert({ user_id: uid, amount: 1, currency: 'USD', item: 'x', date: '2026-03-03' }).select().single();
  assert.equal(withRow.error, null);
  assert.equal(withRow.data.item, 'x');
  const counted = await client.from('expenses').select('*', { count: 'exact' }).is('deleted_at', null);
  assert.equal(counted.count, counted.data.length);
});

// The Settings screen moves a category or wallet by writing both rows' sort_order in one
// upsert: one statement, so both rows take their new places or neither does.
test('a two-row upsert moves both rows or neither', async () => {
  const { client, user } = await signIn(backend.url, 'moves@example.com');
  const other = await signIn(backend.url, 'moves-other@example.com');
  const uid = user.id;
  const read = async (table) => {
    const { data, error } = await client.from(table).select('id, name, icon, sort_order, is_protected').order('sort_order');
    assert.equal(error, null);
    return Object.fromEntries(data.map((r) => [r.id, r]));
  };
  const pair = (table, rows) => client.from(table).upsert(rows.map((r) => ({ user_id: uid, ...r })), { onConflict: 'user_id,id' });

  // A row moved past the protected one: both swap, nothing else of either row changes.
  let before = await read('categories');
  assert.deepEqual([before.entertainment.sort_order, before.other.sort_order], [6, 7]);
  assert.equal((await pair('categories', [
    { id: 'other', name: 'Other', sort_order: 6 },
    { id: 'entertainment', name: 'Entertainment', sort_order: 7 },
  ])).error, null);
  let after = await read('categories');
  assert.deepEqual([after.other.sort_order, after.entertainment.sort_order], [6, 7]);
  assert.deepEqual([after.other.icon, after.other.is_protected, after.entertainment.icon], ['tag.fill', true, 'tv.fill']);

  // Cases where one of the two rows is refused: the other row stays where it was.
  const refused = [
    ['a row that breaks a column rule', 'categories',
      [{ id: 'food', name: 'Food & Dining', sort_order: 1 }, { id: 'groceries', name: null, sort_order: 0 }], '23502'],
    ['a row of another user', 'categories',
      [{ id: 'food', name: 'Food & Dining', sort_order: 1 }, { id: 'groceries', name: 'Groceries', sort_order: 0, user_id: other.user.id }], '42501'],
    ['a wallet with a negative goal', 'wallets',
      [{ id: 'personal', name: 'Personal', sort_order: 1 }, { id: 'business', name: 'Business', sort_order: 0, monthly_goal: -1 }], '23514'],
  ];
  for (const [name, table, rows, code] of refused) {
    before = await read(table);
    const { error } = await client.from(table).upsert(rows.map((r) => ({ user_id: uid, ...r })), { onConflict: 'user_id,id' });
    assert.equal(error?.code, code, name);
    assert.deepEqual(await read(table), before, name);
  }
  // The other user's rows were not touched either.
  const theirs = await other.client.from('categories').select('id, sort_order').eq('id', 'groceries');
  assert.deepEqual(theirs.data, [{ id: 'groceries', sort_order: 1 }]);
});
