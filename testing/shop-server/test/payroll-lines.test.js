'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function admin(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call, 'admin');
  const auth = { Authorization: `Bearer ${json.access}` };
  const get = (path) => s.call('GET', `/api/${path}`, { headers: auth });
  const send = (path, body) => s.call('POST', `/api/${path}`, { body, headers: auth });
  const run = (await get(`hr/runs/${(await get('hr/runs/')).json.results[0].id}/`)).json;
  return { get, send, run, line: (r, name) => r.lines.find((l) => l.employee_name === name) };
}

test('a bonus and a penalty move the net, a removed item restores it, and the credit-purchase deduction comes off it', async (t) => {
  const { send, run, line } = await admin(t);
  const before = line(run, 'ريم المحاسبة');
  const net = Number(before.net_amount);
  const bonus = (await send(`hr/runs/${run.id}/add_line_item/`, { line_id: before.id, kind: 'bonus', amount: '150.00', label: 'جرد نهاية الشهر' })).json;
  assert.equal(Number(line(bonus, 'ريم المحاسبة').net_amount), net + 150);
  const penalty = (await send(`hr/runs/${run.id}/add_line_item/`, { line_id: before.id, kind: 'penalty', amount: '40.00', label: 'تأخير' })).json;
  assert.equal(Number(line(penalty, 'ريم المحاسبة').net_amount), net + 110);
  const item = line(penalty, 'ريم المحاسبة').components.find((c) => c.label === 'تأخير');
  const removed = (await send(`hr/runs/${run.id}/remove_line_item/`, { line_id: before.id, component_id: item.id })).json;
  assert.equal(Number(line(removed, 'ريم المحاسبة').net_amount), net + 150);
  const credit = (await send(`hr/runs/${run.id}/set_line_client_deduction/`, { line_id: before.id, amount: '50.00' })).json;
  assert.equal(Number(line(credit, 'ريم المحاسبة').net_amount), net + 100);
  for (const [body, status] of [[{ kind: 'bonus', amount: '0', label: 'x' }, 400], [{ kind: 'bonus', amount: '5', label: ' ' }, 400], [{ kind: 'gift', amount: '5', label: 'x' }, 400]]) {
    assert.equal((await send(`hr/runs/${run.id}/add_line_item/`, { line_id: before.id, ...body })).status, status, JSON.stringify(body));
  }
  assert.equal((await send(`hr/runs/${run.id}/set_line_client_deduction/`, { line_id: before.id, amount: '-1' })).status, 400);
});

test('a removed line stays out on recalculation; the payment form pays one line and a voided payment gives it back', async (t) => {
  const { get, send, run, line } = await admin(t);
  const gone = line(run, 'يوسف الحارس');
  const after = (await send(`hr/runs/${run.id}/remove_line/`, { line_id: gone.id })).json;
  assert.equal(line(after, 'يوسف الحارس'), undefined);
  assert.equal(line((await send(`hr/runs/${run.id}/calculate/`, {})).json, 'يوسف الحارس'), undefined);
  const target = line(run, 'خالد العامل');
  const early = await send('hr/payments/', { run: run.id, line: target.id, method: 'cash', cash_amount: '100.00', fund_id: 1 });
  assert.equal(early.status, 400, 'a calculated run is approved first');
  await send(`hr/runs/${run.id}/approve/`, {});
  const payment = await send('hr/payments/', { run: run.id, line: target.id, method: 'bank', bank_amount: '100.00', fund_id: 2, reference_number: 'TR-9' });
  assert.equal(payment.status, 201);
  assert.equal(payment.json.method, 'bank');
  const over = await send('hr/payments/', { run: run.id, line: target.id, method: 'cash', cash_amount: '99999.00', fund_id: 1 });
  assert.equal(over.status, 400);
  let now = (await get(`hr/runs/${run.id}/`)).json;
  assert.equal([now.status, line(now, 'خالد العامل').paid_amount].join(), 'partially_paid,100.00');
  assert.equal((await send(`hr/payments/${payment.json.id}/void/`, {})).json.status, 'void');
  now = (await get(`hr/runs/${run.id}/`)).json;
  assert.equal([now.status, line(now, 'خالد العامل').paid_amount].join(), 'approved,0.00');
  assert.equal((await send(`hr/payments/${payment.json.id}/void/`, {})).status, 400);
  assert.equal((await send(`hr/runs/${run.id}/remove_line/`, { line_id: target.id })).status, 400, 'not from an approved run');
});

test('payslips, the calculation and the register come as PDF or spreadsheet', async (t) => {
  const { get, run } = await admin(t);
  const id = run.lines[0].id;
  for (const path of [`payslip/?line_id=${id}`, `line_breakdown_export/?line_id=${id}`, 'register/?x=1']) {
    const pdf = await get(`hr/runs/${run.id}/${path}&fmt=pdf`);
    assert.equal(pdf.headers['content-type'], 'application/pdf', path);
    const sheet = await get(`hr/runs/${run.id}/${path}&fmt=excel`);
    assert.match(sheet.headers['content-type'], /spreadsheetml/, path);
  }
  const b = (await get(`hr/runs/${run.id}/line_breakdown/?line_id=${id}`)).json;
  assert.equal(b.line.id, id);
  assert.ok(Array.isArray(b.attendance) && b.client_credit);
});
