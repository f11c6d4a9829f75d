// The account import through the REST interface's rpc endpoint, with the client library and two
// real users: one transaction per file, rows always the caller's own, ids kept where free and
// renumbered where taken, and a damaged or foreign file refused with nothing written.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, signIn, publishableKey } from './backend.mjs';

let backend, ana, ben;
before(async () => {
  backend = await startBackend();
  ana = await signIn(backend.url, 'ana-import@example.com');
  ben = await signIn(backend.url, 'ben-import@example.com');
});
after(async () => {
  await backend?.stop();
});

const NOW = '2026-12-18T05:00:00.000Z';

function accountFile(parts = {}) {
  return {
    format: 'pennix-account',
    version: 1,
    exported_at: NOW,
    user_id: 'ffffffff-ffff-4fff-8fff-ffffffffffff',
    settings: null,
    categories: [],
    wallets: [],
    expenses: [],
    debts: [],
    recurring_expenses: [],
    ...parts,
  };
}

const expense = (id, more = {}) => ({ id, amount: 10, currency: 'MAD', item: 'خبز', date: '2026-12-01', ...more });

async function rows(client, table, columns = '*') {
  const { data, error } = await client.from(table).select(columns);
  assert.equal(error, null);
  return data;
}

async function snapshot(client) {
  const out = {};
  for (const t of ['expenses', 'debts', 'recurring_expenses', 'categories', 'wallets', 'settings']) {
    out[t] = (await rows(client, t)).map((r) => JSON.stringify(r)).sort();
  }
  return out;
}

test('imports a file into the caller\'s account only, whatever user_id the file names', async () => {
  const benBefore = await snapshot(ben.client);
  const doc = accountFile({
    // The file claims to be Ben's, row by row too.
    user_id: ben.user.id,
    settings: { enabled_currencies: ['EUR', 'MAD'], dictionary_words: ['souk'], correction_patterns: [], webhook_url: null },
    categories: [
      { id: 'food', name: 'Food & Dining', icon: 'cart.fill', color_hex: '#FF9500', is_enabled: false, sort_order: 3, user_id: ben.user.id },
      { id: 'transport', name: 'Rides', sort_order: 2 },
      { id: 'ana-cat-1', name: 'كتب', sort_order: 9 },
    ],
    wallets: [{ id: 'personal', name: 'Personal', monthly_goal: 750, sort_order: 0 }],
    expenses: [
      expense('ana-e-1', { category_id: 'transport', wallet_id: 'personal', user_id: ben.user.id, note: 'x'.repeat(1000) }),
      expense('ana-e-2', { category_id: 'ana-cat-1', currency: 'EUR', amount: 1000000000000 }),
    ],
    debts: [{ id: 'ana-d-1', amount: 5, currency: 'USD', description: 'Lunch', person: 'سارة', direction: 'owed_to_me', user_id: ben.user.id }],
    recurring_expenses: [{ id: 'ana-r-1', amount: 9.99, currency: 'USD', item: 'Music', category_id: 'transport', frequency: 'monthly', day_of_month: 31, next_due_date: '2027-01-31' }],
  });
  const { data, error } = await ana.client.rpc('import_account', { doc });
  assert.equal(error, null);
  assert.deepEqual(data, {
    categories: { added: 2, merged: 1, renumbered: 1 },
    wallets: { added: 0, merged: 1, renumbered: 0 },
    expenses: { added: 2, renumbered: 0 },
    debts: { added: 1, renumbered: 0 },
    recurring_expenses: { added: 1, renumbered: 0 },
  });

  // Everything went to Ana; Ben's account is as it was.
  assert.deepEqual(await snapshot(ben.client), benBefore);
  for (const t of ['expenses', 'debts', 'recurring_expenses', 'categories', 'wallets'])
    for (const r of await rows(ana.client, t, 'user_id')) assert.equal(r.user_id, ana.user.id, t);

  // "food" is the same category (same id and name): merged, taking the file's look. "transport"
  // is Ana's "Transport": the file's "Rides" is another category and gets a new id, which its
  // expense and recurring payment follow.
  const cats = await rows(ana.client, 'categories', 'id,name,icon,color_hex,is_enabled,sort_order');
  assert.deepEqual(cats.find((c) => c.id === 'food'), { id: 'food', name: 'Food & Dining', icon: 'cart.fill', color_hex: '#FF9500', is_enabled: false, sort_order: 3 });
  assert.equal(cats.find((c) => c.id === 'transport').name, 'Transport');
  const rides = cats.find((c) => c.name === 'Rides');
  assert.notEqual(rides.id, 'transport');
  assert.equal(cats.find((c) => c.id === 'ana-cat-1').name, 'كتب');
  const exps = await rows(ana.client, 'expenses', 'id,category_id,wallet_id,note,amount');
  assert.deepEqual(exps.find((e) => e.id === 'ana-e-1'), { id: 'ana-e-1', category_id: rides.id, wallet_id: 'personal', note: 'x'.repeat(1000), amount: 10 });
  assert.equal(exps.find((e) => e.id === 'ana-e-2').category_id, 'ana-cat-1');
  const [rec] = await rows(ana.client, 'recurring_expenses', 'id,category_id');
  assert.deepEqual(rec, { id: 'ana-r-1', category_id: rides.id });
  const [wallet] = (await rows(ana.client, 'wallets', 'id,monthly_goal')).filter((w) => w.id === 'personal');
  assert.equal(wallet.monthly_goal, 750);
  const [settings] = await rows(ana.client, 'settings', 'enabled_currencies,dictionary_words');
  assert.deepEqual(settings, { enabled_currencies: ['EUR', 'MAD', 'USD'], dictionary_words: ['souk'] });
});

test('ids taken, in this account or (for expenses) in another, are renumbered', async () => {
  // Ben's own expense holds an id; Ana's file uses it, and the debt id Ana already has.
  const { error: seedError } = await ben.client.from('expenses').insert({ id: 'shared-id', user_id: ben.user.id, amount: 1, currency: 'USD', item: 'Ben', date: '2026-12-02' });
  assert.equal(seedError, null);
  const { data, error } = await ana.client.rpc('import_account', {
    doc: accountFile({
      expenses: [expense('shared-id'), expense('ana-e-1', { item: 'again' })],
      debts: [{ id: 'ana-d-1', amount: 7, currency: 'USD' }],
    }),
  });
  assert.equal(error, null);
  assert.deepEqual(data.expenses, { added: 2, renumbered: 2 });
  assert.deepEqual(data.debts, { added: 1, renumbered: 1 });
  // Ben's row is untouched; Ana's copies are hers under new ids.
  assert.deepEqual(await rows(ben.client, 'expenses', 'id,item,user_id'), [{ id: 'shared-id', item: 'Ben', user_id: ben.user.id }]);
  const mine = await rows(ana.client, 'expenses', 'id,item');
  assert.equal(mine.filter((e) => e.id === 'shared-id').length, 0);
  assert.equal(mine.filter((e) => e.item === 'again').length, 1);
  assert.notEqual(mine.find((e) => e.item === 'again').id, 'ana-e-1');
});

test('a damaged or foreign file is refused whole, with where it is wrong, and nothing is written', async () => {
  const cases = [
    ['an amount of zero in the last row', accountFile({ categories: [{ id: 'new-cat', name: 'New' }], expenses: [expense('ok-1'), expense('bad-1', { amount: 0 })] }), /expenses row 2 has a wrong amount/, { kind: 'expenses', index: 1, field: 'amount' }],
    ['a note over 1000 characters', accountFile({ expenses: [expense('bad-2', { note: 'n'.repeat(1001) })] }), /wrong note/, { kind: 'expenses', index: 0, field: 'note' }],
    ['a day that does not exist', accountFile({ expenses: [expense('bad-3', { date: '2026-02-29' })] }), /wrong date/, { kind: 'expenses', index: 0, field: 'date' }],
    ['a lower-case currency', accountFile({ debts: [{ id: 'bad-4', amount: 1, currency: 'usd' }] }), /wrong currency/, { kind: 'debts', index: 0, field: 'currency' }],
    ['an unknown frequency', accountFile({ recurring_expenses: [{ id: 'bad-5', amount: 1, currency: 'USD', frequency: 'daily', next_due_date: '2027-01-01' }] }), /wrong frequency/, { kind: 'recurring_expenses', index: 0, field: 'frequency' }],
    ['an amount as text', accountFile({ expenses: [expense('bad-6', { amount: '10' })] }), /wrong amount/, { kind: 'expenses', index: 0, field: 'amount' }],
    ['an unknown field', accountFile({ wallets: [{ id: 'w', name: 'W', owner: 'me' }] }), /wrong owner/, { kind: 'wallets', index: 0, field: 'owner' }],
    ['a colour that is no colour', accountFile({ categories: [{ id: 'c', name: 'C', color_hex: 'red' }] }), /wrong color_hex/, { kind: 'categories', index: 0, field: 'color_hex' }],
    ['an id twice', accountFile({ expenses: [expense('twice'), expense('twice')] }), /id "twice" twice/, { kind: 'expenses', index: null, field: 'id' }],
    ['a plain-HTTP webhook', accountFile({ settings: { webhook_url: 'http://example.com' } }), /settings have a wrong webhook_url/, { kind: 'settings', index: null, field: 'webhook_url' }],
    ['a newer version', accountFile({ version: 99 }), /version 99/, { kind: null, index: null, field: 'version' }],
    ['another format', { ...accountFile(), format: 'bank-export' }, /not a Pennix account file/, { kind: null, index: null, field: null }],
    ['no list of debts', accountFile({ debts: undefined }), /no list of debts/, { kind: 'debts', index: null, field: null }],
    ['an array', [accountFile()], /not a Pennix account file/, { kind: null, index: null, field: null }],
  ];
  const before = await snapshot(ana.client);
  for (const [name, doc, message, where] of cases) {
    const { data, error } = await ana.client.rpc('import_account', { doc });
    assert.equal(data, null, name);
    assert.equal(error?.code, '22023', name);
    assert.match(error.message, message, name);
    assert.deepEqual(JSON.parse(error.details), where, name);
  }
  assert.deepEqual(await snapshot(ana.client), before);
});

test('only a signed-in user can call it, and only with a document', async () => {
  const res = await fetch(`${backend.url}/rest/v1/rpc/import_account`, {
    method: 'POST',
    headers: { apikey: publishableKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ doc: accountFile() }),
  });
  assert.equal(res.status, 401);
  const { error: missing } = await ana.client.rpc('import_account', {});
  assert.equal(missing.code, 'PGRST202');
  const { error: unknown } = await ana.client.rpc('no_such_function', { doc: {} });
  assert.equal(unknown.code, 'PGRST202');
  // Trigger functions are not the API's.
  for (const fn of ['handle_new_user', 'pin_is_protected']) {
    const { error: trigger } = await ana.client.rpc(fn, {});
    assert.equal(trigger.code, 'PGRST202', fn);
  }
  const get = await fetch(`${backend.url}/rest/v1/rpc/import_account`, {
    headers: { apikey: publishableKey, Authorization: `Bearer ${ana.session.access_token}` },
  });
  assert.equal(get.status, 405);
});
