'use strict';

const { HttpError, paginate } = require('../http-util');
const { storeOf } = require('./jobs');
const { requireAny } = require('./users');
const { xlsx } = require('../xlsx');
const { shopDay: dayInZone } = require('../fund-ledger');

// The shop's staff: employees with their pay contracts (the one store the
// till's employee credit and the HR screens read), the work calendar and
// its holidays, attendance, advances, and the payroll state payroll.js keeps;
// and the till's staff accounts (salary, open advances and the account's debt).

const EMPLOYEES = [
  { id: 1, name: 'خالد العامل', employee_code: 'E-001', job_title: 'عامل مستودع', department: 'المستودع', phone: '0599000001', hire_date: '2024-02-01', user: null },
  { id: 2, name: 'ريم المحاسبة', employee_code: 'E-002', job_title: 'محاسبة', department: 'الإدارة', phone: '0599000002', hire_date: '2023-06-15', user: null },
  { id: 3, name: 'موظف سابق', employee_code: 'E-003', job_title: '', department: 'المبيعات', phone: '', hire_date: '2022-01-01', user: null, is_active: false },
  { id: 4, name: 'سامر الكاشير', employee_code: 'E-004', job_title: 'كاشير', department: 'المبيعات', phone: '0599000004', hire_date: '2025-03-01', user: 2 },
  { id: 5, name: 'هبة المبيعات', employee_code: 'E-005', job_title: 'مندوبة مبيعات', department: 'المبيعات', phone: '0599000005', hire_date: '2025-09-10', user: null },
  { id: 6, name: 'يوسف الحارس', employee_code: 'E-006', job_title: 'حارس ليلي', department: 'الخدمات', phone: '0599000006', hire_date: '2026-01-05', user: null },
];

const CONTRACT_DEFAULTS = {
  pay_frequency: 'monthly', work_days_per_month: 26, work_days_per_week: 6, work_hours_per_day: '8.00', absence_policy: 'deduct',
  partial_day_policy: 'prorated', overtime_enabled: true, overtime_multiplier: '1.25', calendar: null, allowance_label: '', allowance_amount: '0.00',
  effective_from: '2024-01-01', effective_to: null,
};
const CONTRACTS = [
  { id: 1, employee: 1, pay_basis: 'monthly', base_rate: '2600.00' },
  { id: 2, employee: 2, pay_basis: 'monthly', base_rate: '3900.00', allowance_label: 'مواصلات', allowance_amount: '200.00' },
  { id: 3, employee: 3, pay_basis: 'monthly', base_rate: '2000.00', effective_to: '2025-12-31' },
  { id: 4, employee: 4, pay_basis: 'daily', base_rate: '120.00' },
  { id: 5, employee: 5, pay_basis: 'monthly', base_rate: '2860.00' },
  { id: 6, employee: 6, pay_basis: 'hourly', base_rate: '15.000' },
];
const PAY_BASIS = { monthly: 'شهري', daily: 'يومي', hourly: 'بالساعة', weekly: 'أسبوعي' };
const CONTRACT_FIELDS = ['pay_basis', 'base_rate', 'pay_frequency', 'work_days_per_month', 'work_days_per_week', 'work_hours_per_day',
  'absence_policy', 'partial_day_policy', 'overtime_enabled', 'overtime_multiplier', 'calendar', 'allowance_label', 'allowance_amount'];
const EMPLOYEE_FIELDS = ['name', 'employee_code', 'phone', 'email', 'national_id', 'job_title', 'department', 'hire_date', 'is_active'];

const pad = (n) => String(n).padStart(2, '0');

/** The shop's calendar date of an instant. */
function shopDay(ctx, ms = ctx.server.clock.now()) {
  const zone = ctx.shop.settings.timezone || 'UTC';
  return new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(ms);
}

function shopTime(ctx, ms = ctx.server.clock.now()) {
  const zone = ctx.shop.settings.timezone || 'UTC';
  return new Intl.DateTimeFormat('en-GB', { timeZone: zone, hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' }).format(ms);
}

/** The seeded attendance: every working day of the month so far (Fridays off), before today. */
function seededAttendance(today) {
  const [y, m, d] = today.split('-').map(Number);
  const rows = [];
  let id = 1;
  for (let day = 1; day < d; day++) {
    const date = `${y}-${pad(m)}-${pad(day)}`;
    if (new Date(Date.UTC(y, m - 1, day)).getUTCDay() === 5) continue;
    for (const e of EMPLOYEES) {
      if (e.is_active === false) continue;
      const absent = e.id === 5 && day % 9 === 0;
      const night = e.id === 6;
      rows.push({
        id: id++, employee: e.id, employee_name: e.name, date, status: absent ? 'absent' : 'present', is_system: false, notes: '',
        check_in: absent ? null : night ? '22:00:00' : '08:00:00', check_out: absent ? null : night ? '06:00:00' : '16:00:00',
        worked_hours: absent ? '0.00' : '8.00', overtime_hours: '0.00', client_uuid: null,
      });
    }
  }
  return rows;
}

/** What the mirror holds of the staff when the shop starts: its attendance up to the shop's today in `zone`. */
function mirrorSeed(now, zone) {
  const today = dayInZone(new Date(now).toISOString(), zone);
  return {
    'hr.Employee': EMPLOYEES.map((e) => ({ is_active: true, client: null, ...e })),
    'hr.Attendance': seededAttendance(today),
  };
}

function hrOf(ctx) {
  if (ctx.shop.hr) return ctx.shop.hr;
  const today = shopDay(ctx);
  const hr = {
    employees: EMPLOYEES.map((e) => ({ email: '', national_id: '', is_active: true, client: null, client_name: '', is_deleted: false, ...e })),
    contracts: CONTRACTS.map((c) => ({ ...CONTRACT_DEFAULTS, ...c })),
    calendars: [{ id: 1, name: 'التقويم الافتراضي', is_default: true, daily_hours: '8.00', auto_absence: false }],
    holidays: [],
    attendance: seededAttendance(today),
    advances: [],
    commissions: [],
    periods: [],
    runs: [],
    payments: [],
    nextId: 1000,
  };
  ctx.shop.hr = hr;
  for (const e of hr.employees) mirrorEmployee(ctx, e);
  for (const a of hr.attendance) mirrorAttendance(ctx, a);
  require('./hr').seedAdvances(ctx, hr, today);
  require('./payroll').seedRun(ctx, hr, today);
  return hr;
}

function stamp(ctx) {
  return new Date(ctx.server.clock.now()).toISOString();
}

function mirrorEmployee(ctx, e) {
  const { name, employee_code, phone, job_title, department, is_active, client, user } = e;
  if (e.is_deleted) ctx.shop.mirror.remove('hr.Employee', e.id);
  else ctx.shop.mirror.upsert('hr.Employee', { id: e.id, name, employee_code, phone, job_title, department, is_active, client, user }, stamp(ctx));
}

function mirrorAttendance(ctx, a) {
  ctx.shop.mirror.upsert('hr.Attendance', { ...a }, stamp(ctx));
}

function nextId(hr) {
  return hr.nextId++;
}

/** The contract in force on `date` (the latest effective one). */
function contractOn(hr, employeeId, date) {
  return hr.contracts
    .filter((c) => String(c.employee) === String(employeeId) && c.effective_from <= date && (!c.effective_to || c.effective_to >= date))
    .sort((a, b) => (a.effective_from < b.effective_from ? 1 : a.effective_from > b.effective_from ? -1 : b.id - a.id))[0] ?? null;
}

const contractView = (c) => (c ? { ...c, pay_basis_display: PAY_BASIS[c.pay_basis] ?? c.pay_basis } : null);

function employeeView(ctx, e) {
  const hr = hrOf(ctx);
  const user = e.user ? ctx.shop.userById(e.user) : null;
  return { ...e, user_name: user?.full_name ?? user?.username ?? '', current_contract: contractView(contractOn(hr, e.id, shopDay(ctx))) };
}

function employeeOf(ctx, id = ctx.params.id ?? ctx.params[0]) {
  const e = hrOf(ctx).employees.find((x) => String(x.id) === String(id) && !x.is_deleted);
  if (!e) throw new HttpError(404, { detail: 'الموظف غير موجود.' });
  return e;
}

const page = (ctx, rows) => paginate(rows, ctx.url, ctx.req.headers.host, { defaultPageSize: 100 });

function list(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const search = (q.get('search') ?? '').trim();
  let rows = hrOf(ctx).employees.filter((e) => !e.is_deleted);
  if (q.has('is_active')) rows = rows.filter((e) => String(e.is_active) === q.get('is_active'));
  if (q.get('department')) rows = rows.filter((e) => e.department === q.get('department'));
  if (search) rows = rows.filter((e) => e.name.includes(search) || e.employee_code.includes(search) || e.phone.includes(search));
  return { body: page(ctx, rows.map((e) => employeeView(ctx, e))) };
}

function positive(value) {
  const n = Number(value);
  return typeof value !== 'boolean' && value !== '' && value !== null && Number.isFinite(n) && n > 0;
}

function create(ctx) {
  requireAny(ctx, 'hr.employees');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  if (!String(b.name ?? '').trim()) throw new HttpError(400, { name: ['هذا الحقل مطلوب.'] });
  if (!positive(b.initial_base_rate)) throw new HttpError(400, { initial_base_rate: ['الراتب الأساسي يجب أن يكون أكبر من صفر.'] });
  const e = { email: '', national_id: '', phone: '', job_title: '', department: '', is_active: true, client: null, client_name: '', user: null, is_deleted: false };
  for (const f of EMPLOYEE_FIELDS) if (b[f] !== undefined) e[f] = b[f];
  e.id = nextId(hr);
  e.employee_code ||= `E-${String(e.id).padStart(3, '0')}`;
  e.hire_date ||= shopDay(ctx);
  hr.employees.push(e);
  hr.contracts.push({
    ...CONTRACT_DEFAULTS, id: nextId(hr), employee: e.id, pay_basis: b.initial_pay_basis ?? 'monthly', base_rate: String(b.initial_base_rate),
    pay_frequency: b.initial_pay_frequency ?? 'monthly', work_days_per_month: b.initial_work_days_per_month ?? 26,
    work_hours_per_day: b.initial_work_hours_per_day ?? '8.00', calendar: b.initial_calendar_id ?? null,
    allowance_label: b.initial_allowance_label ?? '', allowance_amount: b.initial_allowance_amount ?? '0.00', effective_from: e.hire_date,
  });
  mirrorEmployee(ctx, e);
  return { status: 201, body: employeeView(ctx, e) };
}

function read(ctx) {
  requireAny(ctx, 'hr.employees', 'hr.payroll_pay');
  return { body: employeeView(ctx, employeeOf(ctx)) };
}

function update(ctx) {
  requireAny(ctx, 'hr.employees');
  const e = employeeOf(ctx);
  const b = ctx.body ?? {};
  if (b.name !== undefined && !String(b.name).trim()) throw new HttpError(400, { name: ['هذا الحقل مطلوب.'] });
  if (b.email && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(b.email)) throw new HttpError(400, { email: ['أدخل بريداً إلكترونياً صالحاً.'] });
  for (const f of EMPLOYEE_FIELDS) if (b[f] !== undefined) e[f] = b[f];
  mirrorEmployee(ctx, e);
  return { body: employeeView(ctx, e) };
}

function remove(ctx) {
  requireAny(ctx, 'hr.employees');
  const e = employeeOf(ctx);
  e.is_deleted = true;
  mirrorEmployee(ctx, e);
  return { status: 204, body: null };
}

/** A commission's state: pending until a run covers its day, then in that run, paid once the employee's line is. */
function commissionState(hr, c) {
  const run = hr.runs.find((r) => r.status !== 'void' && r.period !== null && r.start_date <= c.earned_on && c.earned_on <= r.end_date
    && r.lines.some((l) => String(l.employee) === String(c.employee)));
  if (!run) return 'pending';
  return run.lines.find((l) => String(l.employee) === String(c.employee)).status === 'paid' ? 'paid' : 'in_run';
}

/**
 * The employee's running account with the shop, as rows between two days:
 * credit what the shop came to owe (an approved salary, a commission, a
 * repayment or waiver of an advance), debit what was paid to them or charged
 * to them (a salary payment, an advance, a drawing); the balance is credit
 * less debit (above zero: the shop owes the employee).
 */
function accountRows(ctx, e) {
  const hr = hrOf(ctx);
  const mine = (x) => String(x.employee) === String(e.id);
  const rows = [];
  for (const r of hr.runs.filter((x) => ['approved', 'partially_paid', 'paid'].includes(x.status))) {
    for (const l of r.lines.filter((x) => mine(x) && x.status !== 'void')) rows.push({ date: r.end_date, description: `راتب ${r.period_code}`, credit: Number(l.net_amount), debit: 0 });
  }
  for (const p of hr.payments.filter((x) => mine(x) && x.status !== 'void')) rows.push({ date: p.date, description: `صرف راتب ${p.payment_number}`, credit: 0, debit: Number(p.amount) });
  for (const a of hr.advances.filter((x) => mine(x) && ['paid', 'settled'].includes(x.status))) {
    rows.push({ date: a.request_date, description: a.kind === 'cash' ? `سلفة: ${a.reason}` : `مسحوبات: ${a.reason}`, credit: 0, debit: Number(a.amount) });
    for (const x of a.settlements.filter((y) => y.status === 'active')) rows.push({ date: x.date ?? a.request_date, description: x.kind_display, credit: Number(x.amount), debit: 0 });
  }
  for (const c of hr.commissions.filter((x) => mine(x) && commissionState(hr, x) === 'pending')) rows.push({ date: c.earned_on, description: `عمولة: ${c.reason}`, credit: Number(c.amount), debit: 0 });
  return rows.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

/** Years and months since the hire date, in Arabic. */
function serviceDuration(hired, today) {
  if (!hired) return '';
  const [y1, m1, d1] = hired.split('-').map(Number);
  const [y2, m2, d2] = today.split('-').map(Number);
  const months = Math.max(0, (y2 - y1) * 12 + (m2 - m1) - (d2 < d1 ? 1 : 0));
  const [years, rest] = [Math.floor(months / 12), months % 12];
  return [years ? `${years} سنة` : '', rest ? `${rest} شهر` : ''].filter(Boolean).join(' و') || 'أقل من شهر';
}

function statementOf(ctx) {
  const e = employeeOf(ctx);
  const hr = hrOf(ctx);
  const q = ctx.url.searchParams;
  const [from, to] = [q.get('from') || '0000-01-01', q.get('to') || '9999-12-31'];
  const all = accountRows(ctx, e);
  let balance = all.filter((r) => r.date < from).reduce((t, r) => t + r.credit - r.debit, 0);
  const opening = balance;
  const rows = all.filter((r) => r.date >= from && r.date <= to).map((r) => {
    balance += r.credit - r.debit;
    return { ...r, credit: r.credit.toFixed(2), debit: r.debit.toFixed(2), balance: balance.toFixed(2) };
  });
  const advances = hr.advances.filter((a) => String(a.employee) === String(e.id) && a.status === 'paid');
  const sum = (kind) => advances.filter((a) => (kind === 'cash' ? a.kind === 'cash' : a.kind !== 'cash')).reduce((t, a) => t + Number(a.remaining_balance), 0);
  const unpaid = hr.runs.filter((r) => ['approved', 'partially_paid'].includes(r.status)).flatMap((r) => r.lines)
    .filter((l) => String(l.employee) === String(e.id) && l.status !== 'void').reduce((t, l) => t + Math.max(0, Number(l.net_amount) - Number(l.paid_amount)), 0);
  const commissions = hr.commissions.filter((c) => String(c.employee) === String(e.id) && commissionState(hr, c) === 'pending').reduce((t, c) => t + Number(c.amount), 0);
  const owedBy = sum('cash') + sum('drawing');
  const owedTo = unpaid + commissions;
  return {
    employee: employeeView(ctx, e), service_duration: serviceDuration(e.hire_date, shopDay(ctx)), custody_assets: [],
    position: {
      approved_unpaid: unpaid.toFixed(2), calculated_unapproved: '0.00', pending_commissions: commissions.toFixed(2), estimated_since_last_run: '0.00',
      cash_advances_outstanding: sum('cash').toFixed(2), drawings_outstanding: sum('drawing').toFixed(2), advances_outstanding: owedBy.toFixed(2),
      client_debt: '0.00', owed_to_employee: owedTo.toFixed(2), owed_by_employee: owedBy.toFixed(2), net: Math.abs(owedTo - owedBy).toFixed(2),
      net_side: owedTo >= owedBy ? 'shop_owes' : 'employee_owes',
    },
    clearance: { clear: owedBy === 0 && owedTo === 0, blockers: owedBy ? ['على الموظف سلف غير مسددة'] : [], warnings: [] },
    linked_user_delete: { allowed: false },
    contracts: hr.contracts.filter((c) => String(c.employee) === String(e.id)).map(contractView).sort((a, b) => b.id - a.id),
    rows, opening_balance: opening.toFixed(2), from: q.get('from') ?? '', to: q.get('to') ?? '',
  };
}

function statement(ctx) {
  requireAny(ctx, 'hr.employees');
  return { body: statementOf(ctx) };
}

/** The register of employees as a spreadsheet (`is_active`, `department`). */
function exportEmployees(ctx) {
  requireAny(ctx, 'hr.employees');
  const q = ctx.url.searchParams;
  const rows = hrOf(ctx).employees.filter((e) => !e.is_deleted && (q.get('is_active') !== 'true' || e.is_active) && (!q.get('department') || e.department === q.get('department')));
  const sheet = [['الرمز', 'الاسم', 'الوظيفة', 'القسم', 'الهاتف', 'تاريخ التعيين', 'العقد'],
    ...rows.map((e) => {
      const c = contractOn(hrOf(ctx), e.id, shopDay(ctx));
      return [e.employee_code, e.name, e.job_title, e.department, e.phone, e.hire_date, c ? `${PAY_BASIS[c.pay_basis]} ${c.base_rate}` : ''];
    })];
  return { headers: { 'Content-Type': 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }, body: xlsx(sheet, 'الموظفون') };
}

/** `{create: true}` opens a client account named after the employee (once; a second call answers the same account). */
function linkClient(ctx) {
  ctx.user();
  const employee = employeeOf(ctx);
  if (ctx.body?.create !== true) throw new HttpError(400, { create: ['هذا الحقل مطلوب.'] });
  if (employee.client === null) {
    const client = storeOf(ctx).insert('clients', { client_name: employee.name, phone: '', opening_balance: '0.00', notes: `حساب الموظف ${employee.employee_code}` });
    Object.assign(employee, { client: client.id, client_name: client.client_name });
    mirrorEmployee(ctx, employee);
  }
  return { body: employeeView(ctx, employee) };
}

function contracts(ctx) {
  requireAny(ctx, 'hr.employees', 'hr.payroll');
  const id = ctx.url.searchParams.get('employee_id');
  const rows = hrOf(ctx).contracts.filter((c) => !id || String(c.employee) === id).map(contractView);
  return { body: page(ctx, rows) };
}

/** A new contract from its effective day; the one in force before it ends the day before. */
function createContract(ctx) {
  requireAny(ctx, 'hr.employees');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  const e = employeeOf(ctx, b.employee);
  if (!positive(b.base_rate)) throw new HttpError(400, { base_rate: ['الراتب الأساسي يجب أن يكون أكبر من صفر.'] });
  const from = /^\d{4}-\d{2}-\d{2}$/.test(b.effective_from ?? '') ? b.effective_from : shopDay(ctx);
  const previous = contractOn(hr, e.id, from);
  if (previous) {
    const d = new Date(`${from}T12:00:00Z`);
    d.setUTCDate(d.getUTCDate() - 1);
    previous.effective_to = d.toISOString().slice(0, 10);
  }
  const c = { ...CONTRACT_DEFAULTS, ...previous, ...Object.fromEntries(CONTRACT_FIELDS.filter((f) => b[f] !== undefined).map((f) => [f, b[f]])),
    id: nextId(hr), employee: e.id, effective_from: from, effective_to: null };
  hr.contracts.push(c);
  return { status: 201, body: contractView(c) };
}

function terminate(ctx) {
  requireAny(ctx, 'hr.employees');
  const c = hrOf(ctx).contracts.find((x) => String(x.id) === ctx.params.id);
  if (!c) throw new HttpError(404, { detail: 'العقد غير موجود.' });
  const end = ctx.body?.end_date;
  if (!/^\d{4}-\d{2}-\d{2}$/.test(end ?? '')) throw new HttpError(400, { end_date: ['تاريخ غير صالح.'] });
  if (end < c.effective_from) throw new HttpError(400, { detail: 'آخر يوم قبل بداية العقد.' });
  c.effective_to = end;
  return { body: contractView(c) };
}

/** What the till needs of a staff member: the salary of the contract in force, the advances still owed, the client account's debt. */
function staffAccount(ctx, e) {
  const hr = hrOf(ctx);
  const contract = contractOn(hr, e.id, shopDay(ctx));
  const monthly = contract && contract.pay_basis === 'monthly';
  const owed = hr.advances.filter((a) => String(a.employee) === String(e.id) && ['approved', 'paid'].includes(a.status))
    .reduce((sum, a) => sum + Math.round(Number(a.remaining_balance ?? 0) * 1000), 0);
  const balance = e.client === null ? '0.00' : storeOf(ctx).balances().clients[String(e.client)] ?? '0.00';
  return {
    id: e.id, name: e.name, employee_code: e.employee_code, salary: monthly ? contract.base_rate : null, salary_period_label: monthly ? PAY_BASIS.monthly : '',
    advances_outstanding: (owed / 1000).toFixed(2), client_debt: balance, client_id: e.client,
  };
}

function staffAccounts(ctx) {
  ctx.user();
  return { body: hrOf(ctx).employees.filter((e) => e.is_active && !e.is_deleted).map((e) => staffAccount(ctx, e)) };
}

/** Opens the staff member's client account (once); `created` says whether this call opened it. */
function openStaffAccount(ctx) {
  const employee = employeeOf(ctx);
  if (!employee.is_active) throw new HttpError(404, { detail: 'الموظف غير موجود.' });
  const created = employee.client === null;
  linkClient({ ...ctx, body: { create: true } });
  return { body: { created, client: { id: employee.client, client_name: employee.client_name, balance: staffAccount(ctx, employee).client_debt }, ...staffAccount(ctx, employee) } };
}

module.exports = [
  ['GET', 'hr/pos-employees/', staffAccounts],
  ['POST', 'hr/pos-employees/:id/account/', openStaffAccount],
  ['GET', 'hr/employees/', list],
  ['POST', 'hr/employees/', create],
  ['GET', 'hr/employees/export/', exportEmployees],
  ['GET', 'hr/employees/:id/', read],
  ['PATCH', 'hr/employees/:id/', update],
  ['DELETE', 'hr/employees/:id/', remove],
  ['GET', 'hr/employees/:id/statement/', statement],
  ['POST', 'hr/employees/:id/link_client/', linkClient],
  ['GET', 'hr/contracts/', contracts],
  ['POST', 'hr/contracts/', createContract],
  ['POST', 'hr/contracts/:id/terminate/', terminate],
];
Object.assign(module.exports, { statementOf, commissionState, employeeView, hrOf, employeeOf, contractOn, shopDay, shopTime, mirrorSeed, mirrorEmployee, mirrorAttendance, nextId, page, positive });
