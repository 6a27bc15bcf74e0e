'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');
const { generatedOperations } = require('../generated-operations');

test('a generated trade joins the shop\'s log and its mirror alike, the same each time, and a bad count is refused', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const headers = { Authorization: `Bearer ${json.access}` };
  const get = async (path) => (await s.call('GET', `/api/${path}`, { headers })).json;
  const before = await get('audit/operations/summary/');
  const mirrorBefore = (await s.control('GET', 'mirror')).json.counts;
  assert.deepEqual((await s.control('POST', 'operations/generated', { count: 2000 })).json, { count: 2000 });

  const after = await get('audit/operations/summary/');
  assert.equal(after.count, before.count + 2000);
  const added = (type) => (after.by_type.find((b) => b.type === type)?.count ?? 0) - (before.by_type.find((b) => b.type === type)?.count ?? 0);
  assert.deepEqual([added('sale'), added('payment'), added('expense')], [1200, 500, 300]);
  const counts = (await s.control('GET', 'mirror')).json.counts;
  assert.deepEqual(['sales.QuickSale', 'payments.ClientPayment', 'expenses.Expense'].map((l) => counts[l] - mirrorBefore[l]), [1200, 500, 300]);

  // Sales found by their serial; a credit one names its generated client; a month holds part of the year.
  const page = await get('audit/operations/?page_size=200&search=G-');
  assert.equal(page.count, 1200);
  const credit = page.results.find((r) => r.type === 'sale' && r.paymentMethodRaw === 'credit');
  assert.match(credit.counterparty, /^زبون \d+$/);
  const year = await get('audit/operations/summary/?date_range=month');
  assert.ok(year.count > 0 && year.count < after.count);

  const at = Date.parse('2026-03-05T12:00:00Z');
  assert.deepEqual(generatedOperations(300, at), generatedOperations(300, at));
  for (const count of [0, -1, 1.5, '10', 200_001, undefined]) {
    assert.equal((await s.control('POST', 'operations/generated', { count })).status, 400, String(count));
  }
});
