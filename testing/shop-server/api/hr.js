'use strict';

const { HttpError } = require('../http-util');
const { requireAny, isAdministrator } = require('./users');
const { hrOf, employeeOf, shopDay, shopTime, mirrorAttendance, nextId, page, positive } = require('./employees');

// Attendance, the work calendar and its holidays, advances and the HR
// dashboard. Attendance of a day inside an approved payroll run's period is
// locked: 409 with code PERIOD_CLOSED and the run number.

const STATUS = {
  present: 'حاضر', late: 'متأخر', absent: 'غائب', leave: 'إجازة', sick_leave: 'إجازة مرضية', annual_leave: 'إجازة سنوية',
  unpaid_leave: 'إجازة بدون راتب', holiday: 'عطلة رسمية', off_day: 'يوم راحة', not_recorded: 'لم يُسجّل',
};
const DATE = /^\d{4}-\d{2}-\d{2}$/;

const hhmm = (t) => (t ? String(t).replace(/^.*T/, '').slice(0, 5) : null);

function hoursBetween(a, b) {
  if (!a || !b) return 0;
  const [h1, m1] = hhmm(a).split(':').map(Number);
  const [h2, m2] = hhmm(b).split(':').map(Number);
  let minutes = h2 * 60 + m2 - (h1 * 60 + m1);
  if (minutes < 0) minutes += 1440;
  return Math.round((minutes * 100) / 60) / 100;
}

const view = (a) => ({ ...a, status_display: STATUS[a.status] ?? a.status, is_pending_sync: false, is_offline: false });

/** Refuses a change to attendance on a day an approved run covers. */
function checkUnlocked(hr, date) {
  const run = hr.runs.find((r) => ['approved', 'partially_paid', 'paid'].includes(r.status) && r.start_date <= date && date <= r.end_date);
  if (run) throw new HttpError(409, { code: 'PERIOD_CLOSED', run_number: run.run_number, detail: `الفترة مقفلة بمسير رواتب معتمد (${run.run_number})` });
}

function board(ctx) {
  requireAny(ctx, 'hr.attendance');
  const hr = hrOf(ctx);
  const date = DATE.test(ctx.url.searchParams.get('date') ?? '') ? ctx.url.searchParams.get('date') : shopDay(ctx);
  const rows = hr.employees.filter((e) => e.is_active && !e.is_deleted).map((e) => {
    const a = hr.attendance.find((x) => String(x.employee) === String(e.id) && x.date === date);
    const status = a?.status ?? 'not_recorded';
    return {
      employee_id: e.id, employee_name: e.name, employee_code: e.employee_code, job_title: e.job_title, department: e.department, user: e.user, date,
      attendance_id: a?.id ?? null, check_in: hhmm(a?.check_in), check_out: hhmm(a?.check_out), worked_hours: Number(a?.worked_hours ?? 0),
      status, status_display: STATUS[status], is_pending_sync: false,
    };
  });
  return { body: { date, total_employees: rows.length, board: rows } };
}

function record(ctx, employee, date) {
  const hr = hrOf(ctx);
  let a = hr.attendance.find((x) => String(x.employee) === String(employee.id) && x.date === date);
  if (!a) {
    a = { id: nextId(hr), employee: employee.id, employee_name: employee.name, date, check_in: null, check_out: null, worked_hours: '0.00',
      overtime_hours: '0.00', status: 'present', is_system: false, notes: '', client_uuid: null };
    hr.attendance.push(a);
  }
  return a;
}

/** No one records his own attendance, by any road, unless he is the system administrator or the shop's owner. */
function refuseOwnAttendance(user, employee) {
  if (isAdministrator(user) || user.is_company_owner === true) return;
  if (employee.user !== null && employee.user !== undefined && employee.user !== '' && String(employee.user) === String(user.id)) {
    throw new HttpError(403, { detail: 'لا يمكنك تسجيل حضورك أو انصرافك بنفسك' });
  }
}

/**
 * A check-in or check-out of the shop's today, or of `date`. Sent from the
 * outbox it carries the time it was recorded on the device, which counts.
 */
function checkAction(field) {
  return (ctx) => {
    const user = requireAny(ctx, 'hr.attendance');
    const hr = hrOf(ctx);
    const b = ctx.body ?? {};
    const employee = employeeOf(ctx, b.employee_id ?? b.employee);
    const today = shopDay(ctx);
    const date = DATE.test(b.date ?? '') ? b.date : today;
    if (date > today) throw new HttpError(400, { detail: 'لا يمكن تسجيل الحضور لتاريخ مستقبلي' });
    refuseOwnAttendance(user, employee);
    checkUnlocked(hr, date);
    const a = record(ctx, employee, date);
    if (field === 'check_out' && !a.check_in) throw new HttpError(400, { detail: 'لم يُسجَّل حضور الموظف في هذا اليوم' });
    const time = /^\d{2}:\d{2}(:\d{2})?$/.test(b[field] ?? '') ? b[field] : shopTime(ctx);
    a[field] = time.length === 5 ? `${time}:00` : time;
    if (a.status === 'absent' || a.status === 'not_recorded') a.status = 'present';
    a.worked_hours = hoursBetween(a.check_in, a.check_out).toFixed(2);
    if (b.client_uuid) a.client_uuid = b.client_uuid;
    mirrorAttendance(ctx, a);
    return { status: field === 'check_in' ? 201 : 200, body: view(a) };
  };
}

function records(ctx) {
  requireAny(ctx, 'hr.attendance', 'hr.attendance_manual');
  const q = ctx.url.searchParams;
  const collator = new Intl.Collator('ar');
  const rows = hrOf(ctx).attendance.filter((a) =>
    (!q.get('employee') || String(a.employee) === q.get('employee')) && (!q.get('date') || a.date === q.get('date')) &&
    (!q.get('from') || a.date >= q.get('from')) && (!q.get('to') || a.date <= q.get('to')))
    .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : collator.compare(a.employee_name, b.employee_name)));
  return { body: page(ctx, rows.map(view)) };
}

const timeOrNull = (t) => (t ? String(t).replace(/^.*T/, '') : null);

/** One day recorded by hand (the manual entry and the board's edit): it needs the manual right. */
function manual(ctx) {
  const user = requireAny(ctx, 'hr.attendance_manual');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  const employee = employeeOf(ctx, b.employee);
  refuseOwnAttendance(user, employee);
  if (!DATE.test(b.date ?? '')) throw new HttpError(400, { date: ['تاريخ غير صالح.'] });
  if (b.status && !STATUS[b.status]) throw new HttpError(400, { status: ['حالة غير معروفة.'] });
  checkUnlocked(hr, b.date);
  const a = record(ctx, employee, b.date);
  Object.assign(a, {
    status: b.status ?? 'present', check_in: timeOrNull(b.check_in), check_out: timeOrNull(b.check_out),
    worked_hours: Number(b.worked_hours ?? hoursBetween(b.check_in, b.check_out)).toFixed(2), overtime_hours: Number(b.overtime_hours ?? 0).toFixed(2),
    notes: b.notes ?? '', is_system: false,
  });
  mirrorAttendance(ctx, a);
  return { status: 201, body: view(a) };
}

function bulkMark(ctx) {
  const user = requireAny(ctx, 'hr.attendance');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  if (!DATE.test(b.date ?? '') || !Array.isArray(b.items)) throw new HttpError(400, { detail: 'التاريخ والبنود مطلوبة.' });
  for (const item of b.items) refuseOwnAttendance(user, employeeOf(ctx, item.employee_id));
  checkUnlocked(hr, b.date);
  let created = 0;
  for (const item of b.items) {
    const employee = employeeOf(ctx, item.employee_id);
    if (hr.attendance.some((x) => String(x.employee) === String(employee.id) && x.date === b.date)) continue;
    const a = record(ctx, employee, b.date);
    Object.assign(a, { status: item.status ?? 'present', worked_hours: Number(item.worked_hours ?? 8).toFixed(2) });
    mirrorAttendance(ctx, a);
    created += 1;
  }
  return { body: { created } };
}

function calendars(ctx) {
  requireAny(ctx, 'hr.attendance', 'hr.employees');
  return { body: page(ctx, hrOf(ctx).calendars) };
}

function updateCalendar(ctx) {
  requireAny(ctx, 'hr.attendance');
  const c = hrOf(ctx).calendars.find((x) => String(x.id) === ctx.params.id);
  if (!c) throw new HttpError(404, { detail: 'التقويم غير موجود.' });
  for (const f of ['auto_absence', 'daily_hours', 'name']) if (ctx.body?.[f] !== undefined) c[f] = ctx.body[f];
  return { body: c };
}

function holidays(ctx) {
  requireAny(ctx, 'hr.attendance');
  const id = ctx.url.searchParams.get('calendar_id');
  return { body: page(ctx, hrOf(ctx).holidays.filter((h) => !id || String(h.calendar) === id).sort((a, b) => (a.holiday_date < b.holiday_date ? -1 : 1))) };
}

function addHoliday(ctx) {
  requireAny(ctx, 'hr.attendance');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  if (!DATE.test(b.holiday_date ?? '') || !String(b.name ?? '').trim()) throw new HttpError(400, { non_field_errors: ['التاريخ والاسم مطلوبان.'] });
  if (hr.holidays.some((h) => h.holiday_date === b.holiday_date && String(h.calendar) === String(b.calendar))) {
    throw new HttpError(400, { non_field_errors: ['توجد عطلة في هذا التاريخ.'] });
  }
  const h = { id: nextId(hr), calendar: b.calendar, holiday_date: b.holiday_date, name: b.name.trim(), is_paid: b.is_paid !== false };
  hr.holidays.push(h);
  return { status: 201, body: h };
}

function deleteHoliday(ctx) {
  requireAny(ctx, 'hr.attendance');
  const hr = hrOf(ctx);
  const i = hr.holidays.findIndex((h) => String(h.id) === ctx.params.id);
  if (i < 0) throw new HttpError(404, { detail: 'العطلة غير موجودة.' });
  hr.holidays.splice(i, 1);
  return { status: 204, body: null };
}

// ---- advances ----

const money = (n) => (Math.round(Number(n) * 100) / 100).toFixed(2);

function schedule(a) {
  const count = Math.max(1, Number(a.installments_count) || 1);
  const each = Math.floor((Number(a.amount) * 100) / count) / 100;
  a.installments = Array.from({ length: count }, (_, i) => ({
    id: i + 1, number: i + 1, amount: money(i === count - 1 ? Number(a.amount) - each * (count - 1) : each), status: 'scheduled',
  }));
}

function advanceView(a) {
  return { ...a, kind_display: a.kind === 'cash' ? 'سلفة نقدية' : a.kind === 'stock' ? 'مسحوبات بضاعة' : 'مسحوبات', account: a.kind === 'cash' ? '1150' : '1155' };
}

function seedAdvances(ctx, hr, today) {
  const add = (employee, amount, count, status, remaining) => {
    const e = hr.employees.find((x) => x.id === employee);
    const a = { id: nextId(hr), employee, employee_name: e.name, kind: 'cash', amount, installments_count: count, request_date: `${today.slice(0, 7)}-01`,
      fund: 1, reason: 'سلفة على الراتب', status, remaining_balance: remaining, settlements: [] };
    schedule(a);
    hr.advances.push(a);
  };
  add(1, '600.00', 2, 'paid', '600.00');
  add(5, '500.00', 1, 'pending', '500.00');
}

function advanceOf(ctx) {
  const a = hrOf(ctx).advances.find((x) => String(x.id) === ctx.params.id);
  if (!a) throw new HttpError(404, { detail: 'السلفة غير موجودة.' });
  return a;
}

function advances(ctx) {
  requireAny(ctx, 'hr.advances', 'hr.payroll');
  const q = ctx.url.searchParams;
  const rows = hrOf(ctx).advances.filter((a) => (!q.get('status') || a.status === q.get('status')) &&
    (!q.get('kind') || (q.get('kind') === 'drawing' ? a.kind !== 'cash' : a.kind === q.get('kind'))) &&
    (!q.get('employee') || String(a.employee) === q.get('employee')));
  return { body: page(ctx, [...rows].reverse().map(advanceView)) };
}

function createAdvance(ctx) {
  const user = requireAny(ctx, 'hr.advances');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  const e = employeeOf(ctx, b.employee);
  if (!positive(b.amount)) throw new HttpError(400, { amount: ['المبلغ يجب أن يكون أكبر من صفر.'] });
  if (!(Number(b.installments_count) >= 1)) throw new HttpError(400, { installments_count: ['عدد الأقساط يجب أن يكون 1 على الأقل.'] });
  const payNow = b.pay_now === true;
  if (payNow) requireAny(ctx, 'hr.advances_approve');
  const a = { id: nextId(hr), employee: e.id, employee_name: e.name, kind: 'cash', amount: money(b.amount), installments_count: Number(b.installments_count),
    request_date: DATE.test(b.request_date ?? '') ? b.request_date : shopDay(ctx), fund: b.fund_id ?? b.fund ?? null, reason: b.reason ?? '',
    status: payNow ? 'paid' : 'pending', remaining_balance: money(b.amount), settlements: [], created_by: user.id };
  schedule(a);
  hr.advances.push(a);
  return { status: 201, body: advanceView(a) };
}

function readAdvance(ctx) {
  requireAny(ctx, 'hr.advances');
  return { body: advanceView(advanceOf(ctx)) };
}

function updateAdvance(ctx) {
  requireAny(ctx, 'hr.advances');
  const a = advanceOf(ctx);
  const b = ctx.body ?? {};
  if (a.status === 'paid') requireAny(ctx, 'hr.advances_approve');
  const locked = a.kind === 'stock' || a.settlements.some((s) => s.status === 'active') || a.installments.some((i) => i.status !== 'scheduled');
  if (locked && Object.keys(b).some((k) => k !== 'reason')) throw new HttpError(400, { detail: 'لا يُعدّل في هذه السلفة إلا البيان.' });
  if (b.amount !== undefined && !positive(b.amount)) throw new HttpError(400, { amount: ['المبلغ يجب أن يكون أكبر من صفر.'] });
  for (const f of ['employee', 'amount', 'installments_count', 'request_date', 'reason']) if (b[f] !== undefined) a[f] = f === 'amount' ? money(b[f]) : b[f];
  if (b.fund_id !== undefined) a.fund = b.fund_id;
  if (b.amount !== undefined || b.installments_count !== undefined) {
    a.remaining_balance = a.amount;
    schedule(a);
  }
  return { body: advanceView(a) };
}

function transition(from, to, code = 'hr.advances_approve') {
  return (ctx) => {
    requireAny(ctx, code);
    const a = advanceOf(ctx);
    if (!from.includes(a.status)) throw new HttpError(400, { detail: 'لا يصح هذا الإجراء لهذه السلفة في حالتها.' });
    a.status = to;
    if (to === 'paid' && ctx.body?.fund_id !== undefined) a.fund = ctx.body.fund_id;
    if (to === 'rejected' || to === 'cancelled') for (const i of a.installments) i.status = 'cancelled';
    return { body: advanceView(a) };
  };
}

function settle(kind) {
  return (ctx) => {
    requireAny(ctx, 'hr.advances');
    const a = advanceOf(ctx);
    const amount = Number(ctx.body?.amount);
    if (a.status !== 'paid') throw new HttpError(400, { detail: 'السلفة غير مصروفة.' });
    if (!positive(ctx.body?.amount) || amount > Number(a.remaining_balance)) throw new HttpError(400, { amount: ['المبلغ أكبر من المتبقي.'] });
    a.settlements.push({ id: a.settlements.length + 1, kind, kind_display: kind === 'repayment' ? 'سداد' : 'إعفاء', amount: String(ctx.body.amount), status: 'active',
      date: DATE.test(ctx.body.settled_on ?? '') ? ctx.body.settled_on : shopDay(ctx) });
    a.remaining_balance = money(Number(a.remaining_balance) - amount);
    if (Number(a.remaining_balance) === 0) a.status = 'settled';
    return { body: advanceView(a) };
  };
}

/** A paid advance cancelled before any deduction: its amount goes back to the fund (or the stock). */
function cancelAdvance(ctx) {
  requireAny(ctx, 'hr.advances_approve');
  const a = advanceOf(ctx);
  if (!['pending', 'approved', 'paid'].includes(a.status)) throw new HttpError(400, { detail: 'لا يصح هذا الإجراء لهذه السلفة في حالتها.' });
  if (a.installments.some((i) => i.status !== 'scheduled') || a.settlements.some((x) => x.status === 'active')) {
    throw new HttpError(400, { detail: 'بدأ خصم هذه السلفة أو سدادها — ألغِ التسويات أولاً.' });
  }
  a.status = 'cancelled';
  for (const i of a.installments) i.status = 'cancelled';
  return { body: advanceView(a) };
}

/** A repayment or waiver undone: its amount is the employee's debt again. */
function voidSettlement(ctx) {
  requireAny(ctx, 'hr.advances');
  const a = advanceOf(ctx);
  const x = a.settlements.find((y) => String(y.id) === String(ctx.body?.settlement_id));
  if (!x) throw new HttpError(404, { detail: 'التسوية غير موجودة.' });
  if (x.status === 'void') throw new HttpError(400, { detail: 'التسوية ملغاة من قبل.' });
  x.status = 'void';
  a.remaining_balance = money(Number(a.remaining_balance) + Number(x.amount));
  if (a.status === 'settled') a.status = 'paid';
  return { body: advanceView(a) };
}

function voucher(ctx) {
  requireAny(ctx, 'hr.advances');
  const a = advanceOf(ctx);
  return { headers: { 'Content-Type': 'application/pdf' }, body: Buffer.from(`%PDF-1.4\n% سند سلفة ${a.employee_name} ${a.amount}\n%%EOF\n`) };
}

/** A drawing charged to the employee (account 1155): general (an amount and its reason) or goods taken from stock. */
function drawing(ctx) {
  const user = requireAny(ctx, 'hr.advances', 'hr.employees');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  const e = employeeOf(ctx, b.employee);
  let amount;
  let reason;
  if (b.kind === 'drawing') {
    if (!positive(b.amount) || !String(b.reason ?? '').trim()) throw new HttpError(400, { detail: 'اكتب البيان والمبلغ.' });
    amount = Number(b.amount);
    reason = String(b.reason).trim();
  } else if (b.kind === 'stock') {
    if (b.product === undefined || b.product === null || b.product === '' || !positive(b.quantity) || !(Number(b.unit_price) >= 0)) {
      throw new HttpError(400, { detail: 'اختر الصنف والكمية.' });
    }
    amount = Number(b.quantity) * Number(b.unit_price);
    reason = `بضاعة: ${b.product_name ?? b.product} × ${b.quantity}`;
  } else throw new HttpError(400, { kind: ['اختر نوع المسحوبات.'] });
  const a = { id: nextId(hr), employee: e.id, employee_name: e.name, kind: b.kind, amount: money(amount), installments_count: 1,
    request_date: DATE.test(b.date ?? '') ? b.date : shopDay(ctx), fund: null, reason, status: 'paid', remaining_balance: money(amount), settlements: [],
    product: b.product ?? null, quantity: b.quantity ?? null, unit_price: b.unit_price ?? null, warehouse: b.warehouse ?? null, created_by: user.id };
  schedule(a);
  hr.advances.push(a);
  return { status: 201, body: advanceView(a) };
}

function dashboard(ctx) {
  requireAny(ctx, 'hr.reports');
  const hr = hrOf(ctx);
  const today = shopDay(ctx);
  const active = hr.employees.filter((e) => e.is_active && !e.is_deleted);
  const todays = hr.attendance.filter((a) => a.date === today);
  const month = today.slice(0, 7);
  const monthRuns = hr.runs.filter((r) => r.status !== 'void' && r.period_code.startsWith(month));
  const sum = (rows, f) => rows.reduce((t, r) => t + Number(r[f] ?? 0), 0).toFixed(2);
  return {
    body: {
      total_employees: hr.employees.filter((e) => !e.is_deleted).length, active_employees: active.length,
      today_present: todays.filter((a) => ['present', 'late'].includes(a.status)).length, today_absent: todays.filter((a) => a.status === 'absent').length,
      total_advances_balance: sum(hr.advances.filter((a) => a.status === 'paid'), 'remaining_balance'),
      pending_advances_count: hr.advances.filter((a) => a.status === 'pending').length, current_month: month,
      month_payroll_net: sum(monthRuns, 'total_net'), month_payroll_paid: sum(monthRuns, 'total_paid'),
      recent_runs: [...hr.runs].reverse().slice(0, 5).map((r) => ({
        id: r.id, run_number: r.run_number, period_code: r.period_code, frequency_display: 'شهري', employees_count: r.lines.length,
        total_gross: r.total_gross, total_net: r.total_net, total_paid: r.total_paid, status_display: r.status_display,
      })),
    },
  };
}

module.exports = [
  ['GET', 'hr/dashboard/', dashboard],
  ['GET', 'hr/attendance/daily_board/', board],
  ['POST', 'hr/attendance/check_in/', checkAction('check_in')],
  ['POST', 'hr/attendance/check_out/', checkAction('check_out')],
  ['GET', 'hr/attendance/', records],
  ['POST', 'hr/attendance/', manual],
  ['POST', 'hr/attendance/bulk_mark/', bulkMark],
  ['GET', 'hr/calendars/', calendars],
  ['PATCH', 'hr/calendars/:id/', updateCalendar],
  ['GET', 'hr/holidays/', holidays],
  ['POST', 'hr/holidays/', addHoliday],
  ['DELETE', 'hr/holidays/:id/', deleteHoliday],
  ['GET', 'hr/advances/', advances],
  ['POST', 'hr/advances/', createAdvance],
  ['POST', 'hr/advances/drawing/', drawing],
  ['GET', 'hr/advances/:id/', readAdvance],
  ['PATCH', 'hr/advances/:id/', updateAdvance],
  ['POST', 'hr/advances/:id/approve/', transition(['pending'], 'approved')],
  ['POST', 'hr/advances/:id/reject/', transition(['pending'], 'rejected')],
  ['POST', 'hr/advances/:id/pay/', transition(['approved'], 'paid')],
  ['POST', 'hr/advances/:id/cancel/', cancelAdvance],
  ['POST', 'hr/advances/:id/void_settlement/', voidSettlement],
  ['GET', 'hr/advances/:id/voucher/', voucher],
  ['POST', 'hr/advances/:id/repay/', settle('repayment')],
  ['POST', 'hr/advances/:id/waive/', settle('waiver')],
];
Object.assign(module.exports, { seedAdvances, checkUnlocked, money });
