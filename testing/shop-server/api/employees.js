'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');

// The shop's staff as the till reads them for credit on an employee's
// account: the employee list and opening a client account for one, and the
// till's staff accounts (salary, open advances and the account's debt).

const SEED = [
  { id: 1, name: 'خالد العامل', employee_code: 'E-001', job_title: 'عامل مستودع', is_active: true, client: null, client_name: '' },
  { id: 2, name: 'ريم المحاسبة', employee_code: 'E-002', job_title: 'محاسبة', is_active: true, client: null, client_name: '' },
  { id: 3, name: 'موظف سابق', employee_code: 'E-003', job_title: '', is_active: false, client: null, client_name: '' },
];

function employeesOf(ctx) {
  ctx.shop.employees ??= structuredClone(SEED);
  return ctx.shop.employees;
}

function list(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const search = (q.get('search') ?? '').trim();
  let rows = employeesOf(ctx);
  if (q.has('is_active')) rows = rows.filter((e) => String(e.is_active) === q.get('is_active'));
  if (search) rows = rows.filter((e) => e.name.includes(search) || e.employee_code.includes(search));
  return { body: { count: rows.length, next: null, previous: null, results: rows } };
}

/** `{create: true}` opens a client account named after the employee (once; a second call answers the same account). */
function linkClient(ctx) {
  ctx.user();
  const employee = employeesOf(ctx).find((e) => String(e.id) === ctx.params[0]);
  if (!employee) throw new HttpError(404, { detail: 'Not found.' });
  if (ctx.body?.create !== true) throw new HttpError(400, { create: ['هذا الحقل مطلوب.'] });
  if (employee.client === null) {
    const client = storeOf(ctx).insert('clients', { client_name: employee.name, phone: '', opening_balance: '0.00', notes: `حساب الموظف ${employee.employee_code}` });
    Object.assign(employee, { client: client.id, client_name: client.client_name });
  }
  return { body: employee };
}

// What the till needs of each one's pay, by employee code (no running contract: no salary).
const PAY = {
  'E-001': { salary: '1500.00', salary_period_label: 'شهري', advances_outstanding: '200.00' },
  'E-002': { salary: null, salary_period_label: '', advances_outstanding: '0.00' },
};

function staffAccount(ctx, e) {
  const pay = PAY[e.employee_code] ?? { salary: e.salary ?? null, salary_period_label: e.salary_period_label ?? '', advances_outstanding: e.advances_outstanding ?? '0.00' };
  const balance = e.client === null ? '0.00' : storeOf(ctx).balances().clients[String(e.client)] ?? '0.00';
  return { id: e.id, name: e.name, employee_code: e.employee_code, ...pay, client_debt: balance, client_id: e.client };
}

function staffAccounts(ctx) {
  ctx.user();
  return { body: employeesOf(ctx).filter((e) => e.is_active).map((e) => staffAccount(ctx, e)) };
}

/** Opens the staff member's client account (once); `created` says whether this call opened it. */
function openStaffAccount(ctx) {
  const employee = employeesOf(ctx).find((e) => String(e.id) === ctx.params[0] && e.is_active);
  if (!employee) throw new HttpError(404, { detail: 'الموظف غير موجود.' });
  const created = employee.client === null;
  linkClient({ ...ctx, body: { create: true } });
  return { body: { created, client: { id: employee.client, client_name: employee.client_name, balance: staffAccount(ctx, employee).client_debt }, ...staffAccount(ctx, employee) } };
}

module.exports = [
  ['GET', 'hr/pos-employees/', staffAccounts],
  ['POST', /^hr\/pos-employees\/([^/]+)\/account\/$/, openStaffAccount],
  ['GET', 'hr/employees/', list],
  ['POST', /^hr\/employees\/([^/]+)\/link_client\/$/, linkClient],
];
