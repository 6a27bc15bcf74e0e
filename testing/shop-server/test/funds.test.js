'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  await s.control('POST', 'seed-funds');
  const auth = (extra = {}) => ({ Authorization: `Bearer ${json.access}`, ...extra });
  const call = (method) => (path, body, headers) => s.call(method, `/api/${path}`, { body, headers: auth(headers) });
  return { ...s, get: (path) => s.call('GET', `/api/${path}`, { headers: auth() }), post: call('POST'), patch: call('PATCH'), put: call('PUT'), del: call('DELETE') };
}

const fund = async (get, id) => (await get('funds/')).json.find((f) => String(f.id) === String(id));

test('funds: opening balance until the first movement, transfers with their checks, the currency locked after a movement', async (t) => {
  const { get, post, put } = await session(t);
  const made = await post('funds/', { fund_name: 'صندوق الفرع', fund_type: 'cash', opening_balance: '250.00' });
  assert.equal(made.status, 201);
  assert.equal(made.json.balance, '250.00');
  assert.deepEqual((await get(`funds/${made.json.id}/opening-balance/`)).json, { amount: '250.00', editable: true });
  assert.equal((await post(`funds/${made.json.id}/opening-balance/`, { amount: '300' })).json.amount, '300.00');

  const refusals = [
    [{ source_fund: 4, dest_fund: 4, amount: 10 }, 'dest_fund'],
    [{ source_fund: 4, dest_fund: made.json.id, amount: '10.005' }, 'amount'],
    [{ source_fund: 4, dest_fund: made.json.id, amount: '0' }, 'amount'],
    [{ source_fund: made.json.id, dest_fund: 4, amount: '301' }, 'amount'],
    [{ source_fund: 4, dest_fund: 2, amount: '10' }, 'dest_amount'],
    [{ source_fund: 4, dest_fund: 2, amount: '10', dest_amount: '2.74', exchange_rate: '0' }, 'exchange_rate'],
  ];
  for (const [body, field] of refusals) {
    const r = await post('funds/transfers/', body);
    assert.equal(r.status, 400, JSON.stringify(body));
    assert.ok(r.json[field], `${field} in ${JSON.stringify(r.json)}`);
  }
  assert.equal((await post('funds/transfers/', { source_fund: 4, dest_fund: made.json.id, amount: '10.00' })).status, 201);
  const cross = await post('funds/transfers/', { source_fund: 4, dest_fund: 2, amount: '36.50', exchange_rate: '0.273973', dest_amount: '10.00' });
  assert.equal(cross.status, 201);
  assert.deepEqual([cross.json.source_currency, cross.json.dest_currency], ['ILS', 'USD']);
  // The safe: 5000.00, less the seeded expenses (1735.50) and both transfers.
  assert.equal((await fund(get, 4)).balance, '3218.00');
  assert.equal((await fund(get, 2)).balance, '210.00');
  assert.equal((await fund(get, made.json.id)).balance, '310.00');
  assert.equal((await fund(get, made.json.id)).is_currency_locked, true);
  assert.equal((await get(`funds/${made.json.id}/opening-balance/`)).json.editable, false);
  assert.equal((await post(`funds/${made.json.id}/opening-balance/`, { amount: '1' })).status, 400);
  assert.equal((await put(`funds/${made.json.id}/`, { currency_code: 'USD' })).status, 400);
  assert.equal((await get('funds/transfers/?page_size=15')).json.results[0].dest_currency, 'USD');
});

test('a payment out of a short fund is refused with the fund message, passes with negatives allowed, and auto_feed adds a feed to settle', async (t) => {
  const { get, post, put } = await session(t);
  const expense = { category: 1, fund: 6, amount: 500, description: 'صيانة' };
  const short = await post('expenses/', expense);
  assert.equal(short.status, 400);
  assert.match(short.json.fund[0], /غير كاف/);
  const fed = await post('expenses/', { ...expense, auto_feed: true });
  assert.equal(fed.status, 201);
  assert.equal((await fund(get, 6)).balance, '0.00');
  const summary = (await get('funds/deposits/auto-feed-summary/')).json;
  assert.deepEqual([summary.pending_count, summary.pending_amount], [1, '200.00']);
  const [feed] = (await get('funds/deposits/?review=pending&page_size=100')).json.results;
  assert.equal(feed.fund_name, 'جوال باي (محفظة)');

  assert.equal((await post(`funds/deposits/${feed.id}/resolve/`, { action: 'confirm', note: '' })).status, 400);
  assert.equal((await post(`funds/deposits/${feed.id}/resolve/`, { action: 'fund', source_fund: 4, note: 'من الخزنة' })).status, 200);
  assert.equal((await fund(get, 6)).balance, '0.00');
  assert.equal((await fund(get, 4)).balance, '3064.50');
  assert.equal((await get('funds/deposits/?review=resolved')).json.results[0].resolution, 'fund');

  assert.equal((await put('funds/6/', { allow_negative_balance: true })).status, 200);
  assert.equal((await post('expenses/', { ...expense, amount: 50 })).status, 201);
  assert.equal((await fund(get, 6)).balance, '-50.00');
});

test('bulk settling from another fund settles what it covers and names the feed it cannot', async (t) => {
  const { get, post } = await session(t);
  for (const amount of [400, 200]) await post('expenses/', { category: 1, fund: 6, amount, description: 'x', auto_feed: true });
  const ids = (await get('funds/deposits/?review=pending')).json.results.map((d) => d.id).sort((a, b) => a - b);
  await post('funds/deposits/', { fund: 3, amount: '150.00' });
  // The card bank holds 150.00: it covers the 100.00 feed and not the 200.00 one.
  const bulk = await post('funds/deposits/resolve-bulk/', { ids, action: 'fund', source_fund: 3, note: '' });
  assert.deepEqual(bulk.json.resolved, [ids[0]]);
  assert.deepEqual(bulk.json.failed.map((f) => f.id), [ids[1]]);
  assert.match(bulk.json.failed[0].error, /لا يكفي/);
  assert.equal((await get('funds/deposits/auto-feed-summary/')).json.pending_count, 1);
});

test('reconcile: a stale preview answers 409 with a fresh one; the statement shows the reconciliation and a later line marks it changed', async (t) => {
  const { get, post } = await session(t);
  await post('funds/deposits/', { fund: 3, amount: '100.00', counter_account: 'owner' });
  const preview = (await get('funds/3/reconciliation/preview/')).json;
  assert.equal(preview.system_balance, '100.00');
  await post('funds/deposits/', { fund: 3, amount: '20.00' });
  const body = { actual_balance: '100', method: 'lines', matched: preview.lines.map((l) => l.id), note: '', expected_system_balance: preview.system_balance,
    expected_refs: preview.lines.map((l) => l.id) };
  const stale = await post('funds/3/reconcile/', body);
  assert.equal(stale.status, 409);
  assert.equal(stale.json.preview.system_balance, '120.00');
  assert.equal(stale.json.preview.lines.length, 2);
  const fresh = stale.json.preview;
  const noNote = await post('funds/3/reconcile/', { ...body, method: 'total', actual_balance: '119', expected_system_balance: fresh.system_balance, expected_refs: fresh.lines.map((l) => l.id) });
  assert.equal(noNote.status, 400);
  const done = await post('funds/3/reconcile/', { ...body, actual_balance: '120', expected_system_balance: fresh.system_balance, expected_refs: fresh.lines.map((l) => l.id) });
  assert.equal(done.status, 201);
  assert.equal(done.json.difference, '0.00');
  assert.equal((await get('funds/reconciliation-overview/')).json.funds.find((f) => f.fund_id === 3).broken_count, 0);

  const statement = (await get('funds/3/statement/')).json;
  assert.equal(statement.current_balance, '120.00');
  assert.equal(statement.reconciliations.length, 1);
  assert.equal(statement.transactions[0].balance_after, '120.00');
  const history = (await get('funds/3/reconciliations/')).json;
  assert.equal(history.last_active_id, done.json.id);
  assert.equal((await post(`funds/3/reconciliations/${done.json.id}/void/`, { reason: '' })).status, 400);
  assert.equal((await post(`funds/3/reconciliations/${done.json.id}/void/`, { reason: 'خطأ في العدّ' })).json.is_voided, true);
});
