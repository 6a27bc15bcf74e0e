'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  await s.control('POST', 'seed-funds');
  const auth = { Authorization: `Bearer ${json.access}` };
  const call = (method) => (path, body) => s.call(method, `/api/${path}`, { body, headers: auth });
  return { ...s, get: call('GET'), post: call('POST'), patch: call('PATCH') };
}

test('expenses: checks with their field, serials and names, an edit that grows past the fund refused, a cancel leaving its reversal out of the totals', async (t) => {
  const { get, post, patch, control } = await session(t);
  // 00:30 in Hebron is still the previous day in UTC: the shop's day counts.
  await control('POST', 'clock', { now: '2026-03-10T22:30:00Z' });
  for (const [body, field] of [[{ category: 77, fund: 4, amount: 5 }, 'category'], [{ category: 1, fund: 4, amount: 'abc' }, 'amount'], [{ category: 1, fund: 99, amount: 5 }, 'fund'],
    [{ category: 1, fund: 4, amount: 5, expense_date: '2026-03-12T12:00:00Z' }, 'expense_date']]) {
    const r = await post('expenses/', body);
    assert.equal(r.status, 400);
    assert.ok(r.json[field], JSON.stringify(r.json));
  }
  const made = await post('expenses/', { category: 2, fund: 4, amount: 40.5, description: ' فاتورة مياه ', client_uuid: 'u-1' });
  assert.equal(made.status, 201);
  assert.match(made.json.serial, /^EXP-\d{4}$/);
  assert.deepEqual([made.json.category_name, made.json.fund_name, made.json.description, made.json.amount], ['كهرباء ومياه', 'الخزنة الرئيسية', 'فاتورة مياه', '40.50']);
  assert.equal((await post('expenses/', { category: 2, fund: 4, amount: 40.5, client_uuid: 'u-1' })).json.id, made.json.id);
  assert.equal((await patch(`expenses/${made.json.id}/`, { amount: '90000' })).status, 400);
  assert.equal((await patch(`expenses/${made.json.id}/`, { amount: '45.00' })).json.amount, '45.00');

  const today = (await get('expenses/summary/?start_date=2026-03-11&end_date=2026-03-11')).json;
  assert.deepEqual(today.today, { total: '45.00', count: 1 });
  assert.equal((await post(`expenses/${made.json.id}/cancel/`)).status, 200);
  const after = (await get('expenses/summary/?start_date=2026-03-11&end_date=2026-03-11')).json;
  assert.deepEqual([after.today.count, after.filtered.total], [0, '0.00']);
  const cancelled = (await get('expenses/?status=cancelled&start_date=2026-03-11&end_date=2026-03-11')).json.results;
  assert.deepEqual(cancelled.map((e) => [e.is_cancelled, e.reversed_expense ?? null]).sort(), [[false, made.json.id], [true, null]]);
  const funds = (await get('funds/')).json;
  assert.equal(funds.find((f) => f.id === 4).balance, '3264.50');
});

test('recurring obligations: instalments from the start date with their states, skip and bring back, paying one as an expense', async (t) => {
  const { get, post } = await session(t);
  const list = (await get('expenses/recurring/')).json;
  const rent = list.find((o) => o.name === 'إيجار المحل');
  assert.ok(rent.stats.total_periods > 2);
  const schedule = (await get(`expenses/recurring/${rent.id}/installments/`)).json;
  const overdue = schedule.filter((i) => i.status === 'overdue');
  assert.ok(overdue.length >= 2);
  assert.ok((await get('expenses/recurring/due/')).json.installments.some((i) => i.id === overdue[0].id));
  assert.equal((await post(`expenses/recurring-installments/${overdue[0].id}/skip/`, { reason: 'إعفاء' })).json.status, 'skipped');
  assert.equal((await post(`expenses/recurring-installments/${overdue[0].id}/unskip/`, {})).json.status, 'overdue');
  await post('expenses/', { category: 1, fund: 5, amount: 1500, description: 'إيجار', recurring_installment: overdue[1].id });
  assert.equal((await get(`expenses/recurring/${rent.id}/installments/`)).json.find((i) => i.id === overdue[1].id).status, 'paid');
  for (const body of [{ name: '', category: 1, start_date: '2026-01-01', frequency: 'monthly' }, { name: 'x', category: 1, start_date: '2026-01-01', frequency: 'monthly', interval: 30 }]) {
    assert.equal((await post('expenses/recurring/', body)).status, 400);
  }
});
