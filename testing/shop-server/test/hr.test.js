'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t, username = 'admin') {
  const s = await startServer(t);
  const as = async (name) => {
    const { json } = await signIn(s.call, name);
    const auth = { Authorization: `Bearer ${json.access}` };
    return {
      get: (path) => s.call('GET', `/api/${path}`, { headers: auth }),
      send: (method, path, body) => s.call(method, `/api/${path}`, { body, headers: auth }),
    };
  };
  return { s, ...(await as(username)), as };
}

const today = () => new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Hebron', year: 'numeric', month: '2-digit', day: '2-digit' }).format(Date.now());

test('six employees with contracts; a check-in and an overnight check-out sent from a device keep the device times', async (t) => {
  const { get, send } = await session(t);
  const employees = (await get('hr/employees/?page_size=100')).json.results;
  assert.equal(employees.length, 6);
  assert.ok(employees.every((e) => e.current_contract || !e.is_active));
  const date = today();
  assert.equal((await send('POST', 'hr/attendance/check_in/', { employee_id: 6, date, check_in: '22:30:00', recorded_on_device: true })).status, 201);
  const out = await send('POST', 'hr/attendance/check_out/', { employee_id: 6, date, check_out: '06:15:00' });
  assert.equal(out.json.worked_hours, '7.75');
  const row = (await get(`hr/attendance/daily_board/?date=${date}`)).json.board.find((r) => r.employee_id === 6);
  assert.deepEqual([row.check_in, row.check_out, row.worked_hours, row.status_display], ['22:30', '06:15', 7.75, 'حاضر']);
  assert.equal((await send('POST', 'hr/attendance/check_in/', { employee_id: 1, date: '2999-01-01' })).status, 400);
});

test('the cashier cannot check in himself, lacks the payroll, and an approved run locks its attendance', async (t) => {
  const { get, send, as } = await session(t);
  const cashier = await as('cashier');
  const refused = await cashier.get('hr/runs/');
  assert.equal(refused.status, 403);
  assert.ok(refused.json.detail);
  const runs = (await get('hr/runs/')).json.results;
  assert.equal(runs.length, 1);
  assert.equal(runs[0].status, 'calculated');
  const run = (await get(`hr/runs/${runs[0].id}/`)).json;
  const ids = run.lines.map((l) => l.id);
  const paid = await send('POST', `hr/runs/${run.id}/pay_lines/`, { fund_id: 1, line_ids: ids.slice(0, 1), amounts: {} });
  assert.equal(paid.json.paid, 1);
  assert.equal(paid.json.run.status, 'partially_paid');
  const locked = await send('POST', 'hr/attendance/', { employee: 1, date: run.start_date, status: 'present' });
  assert.equal(locked.status, 409);
  assert.equal(locked.json.code, 'PERIOD_CLOSED');
  assert.equal(locked.json.run_number, run.run_number);
  const again = await send('POST', `hr/runs/${run.id}/pay_lines/`, { fund_id: 1, line_ids: ids.slice(0, 1), amounts: {} });
  assert.equal(again.status, 400);
});

test('a run line deducts the paid advance within the salary and quick pay asks before an overlap', async (t) => {
  const { get, send } = await session(t);
  const month = today().slice(0, 7);
  const run = (await send('POST', 'hr/runs/month/', { month })).json;
  const khaled = run.lines.find((l) => l.employee === 1);
  assert.equal(khaled.advance_deduction, '300.00');
  assert.equal(khaled.net_amount, (Number(khaled.gross_amount) - 300).toFixed(2));
  const advances = (await get(`hr/runs/${run.id}/line_advances/?line_id=${khaled.id}`)).json;
  assert.deepEqual(advances.advances.map((a) => [a.available, a.deducting]), [['300.00', '300.00']]);
  const preview = (await get(`hr/employees/1/quick_pay_preview/?start_date=${month}-01&end_date=${month}-05`)).json;
  assert.equal(preview.advances[0].available, '300.00');
  const noFund = await send('POST', 'hr/employees/1/quick_pay/', { start_date: `${month}-01`, end_date: `${month}-05`, salary_amount: '300.00',
    advances: [{ advance_id: preview.advances[0].advance_id, amount: '300.00' }], fund_id: null });
  assert.equal(noFund.status, 201);
  assert.deepEqual([noFund.json.net, noFund.json.payment], ['0.00', null]);
  const previous = (await get('hr/runs/')).json.results.find((r) => r.status === 'calculated' && r.period_code !== month);
  await send('POST', `hr/runs/${previous.id}/approve/`, {});
  const overlap = await send('POST', 'hr/employees/2/quick_pay/', { start_date: previous.start_date, end_date: previous.end_date, salary_amount: '100', fund_id: 1 });
  assert.equal(overlap.status, 409);
  assert.equal(overlap.json.code, 'OVERLAP_CONFIRM_REQUIRED');
  assert.equal(overlap.json.overlaps[0].run_number, previous.run_number);
});

test('own attendance is refused on every road, and recording a day by hand needs the manual right', async (t) => {
  const { s, get, as } = await session(t);
  const date = today();
  // The cashier (employee 4 is linked to him) may take attendance but not record it by hand.
  await s.control('PATCH', 'users/cashier', { permissions_list: ['sales.create', 'hr.attendance'] });
  const cashier = await as('cashier');
  const self = 'لا يمكنك تسجيل حضورك أو انصرافك بنفسك';
  for (const [path, body] of [
    ['hr/attendance/check_in/', { employee_id: 4 }],
    ['hr/attendance/bulk_mark/', { date, items: [{ employee_id: 1, status: 'present' }, { employee_id: 4, status: 'present' }] }],
  ]) {
    const r = await cashier.send('POST', path, body);
    assert.deepEqual([r.status, r.json.detail], [403, self], path);
  }
  assert.equal((await cashier.send('POST', 'hr/attendance/', { employee: 1, date, status: 'present' })).status, 403, 'by hand without the manual right');
  await s.control('PATCH', 'users/cashier', { permissions_list: ['sales.create', 'hr.attendance', 'hr.attendance_manual'] });
  const manual = await as('cashier');
  const own = await manual.send('POST', 'hr/attendance/', { employee: 4, date, status: 'present', check_in: '08:00:00' });
  assert.deepEqual([own.status, own.json.detail], [403, self]);
  assert.equal((await manual.send('POST', 'hr/attendance/', { employee: 1, date, status: 'present' })).status, 201);
  const board = (await get(`hr/attendance/daily_board/?date=${date}`)).json.board;
  assert.equal(board.find((r) => r.employee_id === 4).attendance_id, null, 'nothing recorded for the cashier himself');
  assert.equal(board.find((r) => r.employee_id === 1).status, 'present');
});

test('paying a salary needs the right to pay; the payroll right alone does not', async (t) => {
  const { s, get, send, as } = await session(t);
  const run = (await get(`hr/runs/${(await get('hr/runs/')).json.results[0].id}/`)).json;
  assert.equal((await send('POST', `hr/runs/${run.id}/approve/`, {})).status, 200);
  const line = run.lines[0];
  await s.control('PATCH', 'users/clerk', { permissions_list: ['hr.payroll'] });
  const clerk = await as('clerk');
  const payment = { run: run.id, line: line.id, method: 'cash', cash_amount: '10.00', bank_amount: '0.00', fund_id: 1 };
  for (const [path, body] of [['hr/payments/', payment], [`hr/runs/${run.id}/pay_lines/`, { fund_id: 1, line_ids: [line.id], amounts: {} }]]) {
    assert.equal((await clerk.send('POST', path, body)).status, 403, path);
  }
  assert.equal((await get(`hr/runs/${run.id}/`)).json.lines[0].paid_amount, line.paid_amount, 'nothing paid');
  await s.control('PATCH', 'users/clerk', { permissions_list: ['hr.payroll', 'hr.payroll_pay'] });
  assert.equal((await (await as('clerk')).send('POST', 'hr/payments/', payment)).status, 201);
});
