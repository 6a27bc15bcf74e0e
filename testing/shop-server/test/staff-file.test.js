'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function admin(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call, 'admin');
  const auth = { Authorization: `Bearer ${json.access}` };
  return {
    get: (path) => s.call('GET', `/api/${path}`, { headers: auth }),
    send: (method, path, body) => s.call(method, `/api/${path}`, { body, headers: auth }),
  };
}

test('a commission waits for a run covering its day, counts in that run\'s line, and cannot be deleted once in it', async (t) => {
  const { get, send } = await admin(t);
  const run = (await get('hr/runs/')).json.results[0];
  const line = (r) => r.lines.find((l) => l.employee === 5);
  const before = Number(line((await get(`hr/runs/${run.id}/`)).json).gross_amount);
  const inRun = (await send('POST', 'hr/commissions/', { employee: 5, amount: '75.50', reason: 'مبيعات الموسم', earned_on: run.start_date })).json;
  const later = (await send('POST', 'hr/commissions/', { employee: 5, amount: '20', reason: 'لاحقاً', earned_on: '2099-01-10' })).json;
  assert.equal(later.state, 'pending');
  const after = (await send('POST', `hr/runs/${run.id}/calculate/`, {})).json;
  assert.equal(Number(line(after).gross_amount), before + 75.5);
  const listed = (await get('hr/commissions/?employee_id=5')).json.results;
  assert.deepEqual(listed.map((c) => c.state), ['in_run', 'pending']);
  assert.equal((await send('DELETE', `hr/commissions/${inRun.id}/`)).status, 400);
  assert.equal((await send('DELETE', `hr/commissions/${later.id}/`)).status, 204);
  assert.equal((await get('hr/employees/5/statement/')).json.position.pending_commissions, '0.00');
  assert.equal((await send('POST', 'hr/commissions/', { employee: 5, amount: '0', reason: 'x', earned_on: run.start_date })).status, 400);
});

test('drawings, a cancelled paid advance, a voided repayment and the statement rows with their running balance', async (t) => {
  const { get, send } = await admin(t);
  const general = await send('POST', 'hr/advances/drawing/', { employee: 2, kind: 'drawing', amount: '120.00', reason: 'مشتريات شخصية', date: '2026-01-05' });
  assert.equal(general.json.account, '1155');
  assert.equal((await send('POST', 'hr/advances/drawing/', { employee: 2, kind: 'stock', quantity: '2', unit_price: '10' })).status, 400);
  const stock = (await send('POST', 'hr/advances/drawing/', { employee: 2, kind: 'stock', product: 7, quantity: '2', unit_price: '12.50', date: '2026-01-06' })).json;
  assert.equal(stock.amount, '25.00');
  const repay = (await send('POST', `hr/advances/${general.json.id}/repay/`, { amount: '20.00', payment_method: 'cash', fund_id: 1, settled_on: '2026-01-07' })).json;
  assert.equal((await send('POST', `hr/advances/${general.json.id}/cancel/`, {})).status, 400, 'not after a repayment');
  const voided = (await send('POST', `hr/advances/${general.json.id}/void_settlement/`, { settlement_id: repay.settlements[0].id })).json;
  assert.deepEqual([voided.remaining_balance, voided.settlements[0].status], ['120.00', 'void']);
  assert.equal((await send('POST', `hr/advances/${stock.id}/cancel/`, {})).json.status, 'cancelled');
  // The stock drawing was cancelled and the repayment voided: only the general drawing is left.
  const file = (await get('hr/employees/2/statement/?from=2026-01-05&to=2026-01-31')).json;
  assert.deepEqual([file.opening_balance, file.rows.map((r) => [r.date, r.debit, r.credit, r.balance])], ['0.00', [['2026-01-05', '120.00', '0.00', '-120.00']]]);
  assert.equal((await get('hr/employees/2/statement/?from=2026-01-06')).json.opening_balance, '-120.00');
  assert.match(file.service_duration, /^\d+ سنة/, 'hired in 2023');
  const voucher = await get(`hr/advances/${general.json.id}/voucher/?fmt=pdf`);
  assert.equal(voucher.headers['content-type'], 'application/pdf');
  const sheet = await get('hr/employees/2/statement_export/?fmt=excel&from=2026-01-01');
  assert.match(sheet.headers['content-type'], /spreadsheetml/);
});

test('a user links to one employee only, and unlinks; the register of employees is a spreadsheet', async (t) => {
  const { get, send } = await admin(t);
  const register = await get('hr/employees/export/?is_active=true');
  assert.equal(register.status, 200);
  assert.match(register.headers['content-type'], /spreadsheetml/);
  const linked = await send('POST', 'hr/employees/1/link_user/', { user_id: 5 });
  assert.equal(linked.json.user, 5);
  const taken = await send('POST', 'hr/employees/2/link_user/', { user_id: 5 });
  assert.equal(taken.status, 400);
  assert.match(taken.json.error, /خالد العامل/);
  assert.equal((await send('POST', 'hr/employees/1/link_user/', { user_id: null })).json.user, null);
  assert.equal((await send('POST', 'hr/employees/1/link_user/', { user_id: 999 })).status, 400);
});
