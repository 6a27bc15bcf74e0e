'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

const bearer = (token) => ({ Authorization: `Bearer ${token}` });

test('operations log and journal: documents become searchable rows with their counterparty, a page at a time', async (t) => {
  const { call, control } = await startServer(t);
  const { json } = await signIn(call);
  const h = bearer(json.access);
  const post = (path, body) => call('POST', `/api/${path}`, { body, headers: h });
  assert.equal((await post('purchases/', { supplier: 1, serial: 'PUR-0007', amount: '320.00', date: '2026-03-04', items: [] })).status, 201);
  assert.equal((await post('expenses/', { amount: '45.00', description: 'كهرباء آذار', date: '2026-03-05' })).status, 201);
  await control('POST', 'documents', { collection: 'journal_entries', fields: { entry_number: 'JE-0031', description: 'قيد تسوية الأمل', total_debit: '320.00', date: '2026-03-04' } });

  const found = await call('GET', '/api/audit/operations/?search=%D8%A7%D9%84%D8%A3%D9%85%D9%84&page=1&page_size=5&date_range=all', { headers: h });
  assert.equal(found.status, 200);
  assert.equal(found.json.count, 1);
  assert.deepEqual(found.json.results.map((r) => [r.type, r.serial, r.counterparty, r.amount]), [['purchase', 'PUR-0007', 'شركة الأمل للتوريد', 320]]);
  const bySerial = await call('GET', '/api/audit/operations/?search=pur-0007', { headers: h });
  assert.equal(bySerial.json.results.length, 1, 'case does not matter');
  assert.equal((await call('GET', '/api/audit/operations/?page_size=1', { headers: h })).json.results.length, 1);

  const entries = await call('GET', `/api/accounting/entries/?search=${encodeURIComponent('الأمل')}&page=1`, { headers: h });
  assert.deepEqual(entries.json.results.map((e) => e.entry_number), ['JE-0031']);
  assert.ok(Array.isArray((await call('GET', '/api/accounting/entries/', { headers: h })).json), 'the plain list stays for the outbox');
  assert.equal((await call('GET', '/api/audit/operations/')).status, 401);
});
