'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

// Money out of «صندوق الدولار» (fund 2, USD at 3.65) in a shekel shop.
async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  const call = (method) => (path, body) => s.call(method, `/api/${path}`, { body, headers: auth });
  return { ...s, get: call('GET'), post: call('POST') };
}

test('a supplier voucher out of a dollar fund needs its rate or settled amount, and lowers the debt by what it settles', async (t) => {
  const { get, post } = await session(t);
  const supplier = (await post('suppliers/', { supplier_name: 'مورد الدولار', opening_balance: '800.00' })).json.id;
  const balances = async () => {
    const b = (await get('suppliers/')).json.find((x) => x.id === supplier).balance;
    return [b, (await get('funds/')).json.find((f) => f.id === 2).balance];
  };
  const voucher = { supplier, amount: '100.00', payment_method: 'cash', fund: 2, payment_date: '2026-03-10T10:00:00Z' };
  const cases = [
    ['without its currency', voucher, 'currency_code'],
    ['without a rate or a settled amount', { ...voucher, currency_code: 'USD' }, 'exchange_rate'],
  ];
  for (const [what, body, field] of cases) {
    const r = await post('payments/supplier-payments/', body);
    assert.equal(r.status, 400, what);
    assert.ok(r.json[field], `${what}: ${JSON.stringify(r.json)}`);
  }
  assert.deepEqual(await balances(), ['800.00', '200.00'], 'nothing moved by a refused voucher');
  const paid = await post('payments/supplier-payments/', { ...voucher, currency_code: 'USD', exchange_rate: '3.650000', base_amount: '365.00', settled_currency: 'ILS', settled_amount: '365.00' });
  assert.equal(paid.status, 201);
  assert.deepEqual(await balances(), ['435.00', '100.00'], 'the debt falls by 365 shekels, the fund by 100 dollars');
  const statement = (await get(`suppliers/${supplier}/statement/`)).json;
  assert.equal(statement.transactions.find((x) => x.type === 'payment').amount, '365.00');
});

test('an expense out of a dollar fund keeps its currency and rate, and the totals add its shekel value', async (t) => {
  const { post, get, control } = await session(t);
  await control('POST', 'clock', { now: '2026-03-10T10:00:00Z' });
  const category = (await get('expenses/categories/')).json.find(Boolean).id;
  const dollars = await post('expenses/', { category, fund: 2, amount: 50, description: 'اشتراك' });
  assert.equal(dollars.status, 201);
  assert.deepEqual([dollars.json.currency_code, dollars.json.exchange_rate, dollars.json.base_amount], ['USD', '3.650000', '182.50']);
  const shekels = await post('expenses/', { category, fund: 1, amount: 100, description: 'كهرباء' });
  assert.deepEqual([shekels.json.currency_code, shekels.json.base_amount], ['ILS', '100.00']);
  const summary = (await get('expenses/summary/?start_date=2026-03-10&end_date=2026-03-10')).json;
  assert.equal(summary.filtered.total, '282.50');
  assert.equal((await get('funds/')).json.find((f) => f.id === 2).balance, '150.00', 'the dollar fund loses 50 dollars');
});
