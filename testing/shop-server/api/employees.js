'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');

// The shop's staff as the till reads them for credit on an employee's
// account: the employee list and opening a client account for one.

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

module.exports = [
  ['GET', 'hr/employees/', list],
  ['POST', /^hr\/employees\/([^/]+)\/link_client\/$/, linkClient],
];
