'use strict';

const { HttpError } = require('../http-util');
const { requireAny } = require('./users');
const { hrOf, employeeOf, contractOn, shopDay, nextId, page, positive } = require('./employees');

// Payroll runs, their lines and payments, and quick pay.
//
// How a line is computed (one rule, in whole cents), for the contract in force
// on the period's last day and the attendance of the period:
//   base      monthly: the rate; daily: rate × days present (present, late);
//             hourly: rate × hours worked; weekly: rate × days present ÷ work days a week
//   absence   monthly with the "deduct" policy: rate ÷ work days a month × days absent (absent, unpaid leave)
//   gross     base + allowance + commissions earned in the period − absence (not below zero)
//   advances  paid advances oldest first, each at most its next instalment and its remaining
//             balance, all within the gross plus bonuses less penalties (or the amounts chosen for the line)
//   net       gross + bonuses − penalties − advances − credit purchases; a manual net replaces it
// Approving a run locks its period's attendance; paying a line settles its advance deductions.

const STATUS_TEXT = { draft: 'مسودة', calculated: 'محسوبة', approved: 'معتمدة', partially_paid: 'مدفوعة جزئياً', paid: 'مدفوعة', void: 'ملغاة' };
const cents = (v) => Math.round(Number(v ?? 0) * 100);
const text = (c) => (c / 100).toFixed(2);
const pad = (n) => String(n).padStart(2, '0');

function monthBounds(month) {
  const [y, m] = month.split('-').map(Number);
  return { start: `${month}-01`, end: `${month}-${pad(new Date(Date.UTC(y, m, 0)).getUTCDate())}` };
}

function periodFor(hr, month) {
  let p = hr.periods.find((x) => x.period_code === month && x.frequency === 'monthly');
  if (!p) {
    const { start, end } = monthBounds(month);
    p = { id: nextId(hr), period_code: month, start_date: start, end_date: end, frequency: 'monthly', status: 'open' };
    hr.periods.push(p);
  }
  return p;
}

/** The advances a line may deduct, oldest first, with what each may take now. */
function advanceRows(hr, employeeId, line) {
  return hr.advances.filter((a) => String(a.employee) === String(employeeId) && a.status === 'paid' && cents(a.remaining_balance) > 0)
    .map((a) => {
      const next = a.installments.find((i) => i.status === 'scheduled');
      const remaining = cents(a.remaining_balance);
      const available = Math.min(remaining, next ? cents(next.amount) : remaining);
      const chosen = line?.advance_items?.find((i) => String(i.advance_id) === String(a.id));
      return { advance_id: a.id, kind: a.kind, kind_display: a.kind === 'cash' ? 'سلفة نقدية (1150)' : 'مسحوبات (1155)', reason: a.reason,
        remaining, available, chosen: chosen ? cents(chosen.amount) : null };
    });
}

function computeLine(ctx, hr, run, employee, previous) {
  const contract = contractOn(hr, employee.id, run.end_date) ?? contractOn(hr, employee.id, run.start_date);
  if (!contract) return null;
  const days = hr.attendance.filter((a) => String(a.employee) === String(employee.id) && a.date >= run.start_date && a.date <= run.end_date);
  const present = days.filter((a) => ['present', 'late'].includes(a.status)).length;
  const absent = days.filter((a) => ['absent', 'unpaid_leave'].includes(a.status)).length;
  const hours = days.reduce((t, a) => t + cents(a.worked_hours), 0) / 100;
  const rate = cents(contract.base_rate);
  const base = { monthly: rate, daily: rate * present, hourly: Math.round(rate * hours), weekly: Math.round((rate * present) / (Number(contract.work_days_per_week) || 6)) }[contract.pay_basis] ?? rate;
  const absence = contract.pay_basis === 'monthly' && contract.absence_policy === 'deduct' ? Math.round((rate * absent) / (Number(contract.work_days_per_month) || 26)) : 0;
  const allowance = cents(contract.allowance_amount);
  const earned = (hr.commissions ?? []).filter((c) => String(c.employee) === String(employee.id) && c.earned_on >= run.start_date && c.earned_on <= run.end_date);
  const commission = earned.reduce((t, c) => t + cents(c.amount), 0);
  const gross = Math.max(0, base + allowance + commission - absence);
  const items = (previous?.components ?? []).filter((c) => c.is_manual);
  const bonus = items.filter((c) => c.kind === 'bonus').reduce((t, c) => t + cents(c.amount), 0);
  const penalty = items.filter((c) => c.kind === 'penalty').reduce((t, c) => t + cents(c.amount), 0);
  const line = {
    id: previous?.id ?? nextId(hr), employee: employee.id, employee_name: employee.name, status: previous?.status ?? 'pending',
    paid_amount: previous?.paid_amount ?? '0.00', advance_items: previous?.advance_items ?? null, is_manual: previous?.is_manual ?? false,
    manual_reason: previous?.manual_reason ?? '', manual_net: previous?.manual_net ?? null, client_deduction: previous?.client_deduction ?? '0.00',
  };
  let budget = Math.max(0, gross + bonus - penalty - cents(line.client_deduction));
  const rows = advanceRows(hr, employee.id, line);
  let advances = 0;
  for (const r of rows) {
    const take = Math.min(r.chosen ?? r.available, r.available, budget);
    r.deducting = take;
    advances += take;
    budget -= take;
  }
  line.advance_rows = rows.map((r) => ({ advance_id: r.advance_id, amount: text(r.deducting) }));
  const computed = Math.max(0, gross + bonus - penalty - advances - cents(line.client_deduction));
  const net = line.manual_net !== null ? cents(line.manual_net) : computed;
  Object.assign(line, {
    gross_amount: text(gross), advance_deduction: text(advances), total_deductions: text(absence + penalty + advances + cents(line.client_deduction)),
    net_amount: text(net), open_advances_count: rows.length, present_days: present, absent_days: absent, worked_hours: hours.toFixed(2),
    components: [
      { id: 1, kind: 'earning', label: 'الأجر الأساسي', amount: text(base), is_manual: false },
      ...(allowance ? [{ id: 2, kind: 'earning', label: contract.allowance_label || 'بدل', amount: text(allowance), is_manual: false }] : []),
      ...earned.map((c) => ({ id: `c${c.id}`, kind: 'commission', label: `عمولة: ${c.reason}`, amount: c.amount, is_manual: false })),
      ...(absence ? [{ id: 3, kind: 'deduction', label: `غياب ${absent} يوم`, amount: text(absence), is_manual: false }] : []),
      ...items,
    ],
  });
  return line;
}

function totals(run) {
  const live = run.lines.filter((l) => l.status !== 'void');
  const sum = (f) => text(live.reduce((t, l) => t + cents(l[f]), 0));
  Object.assign(run, { total_gross: sum('gross_amount'), total_deductions: sum('total_deductions'), total_net: sum('net_amount'), total_paid: sum('paid_amount'),
    status_display: STATUS_TEXT[run.status] });
  return run;
}

function calculate(ctx, hr, run) {
  const before = new Map(run.lines.map((l) => [String(l.employee), l]));
  run.lines = hr.employees.filter((e) => e.is_active && !e.is_deleted && !run.removed?.includes(e.id))
    .map((e) => computeLine(ctx, hr, run, e, before.get(String(e.id)))).filter(Boolean);
  run.status = 'calculated';
  run.recalculation_warnings = [];
  return totals(run);
}

function newRun(hr, period) {
  const run = { id: nextId(hr), run_number: `PR-${period.period_code}`, period: period.id, period_code: period.period_code, start_date: period.start_date,
    end_date: period.end_date, frequency: period.frequency, frequency_display: 'شهري', status: 'draft', lines: [], removed: [], recalculation_warnings: [] };
  hr.runs.push(run);
  return totals(run);
}

function seedRun(ctx, hr, today) {
  const [y, m] = today.split('-').map(Number);
  const previous = m === 1 ? `${y - 1}-12` : `${y}-${pad(m - 1)}`;
  calculate(ctx, hr, newRun(hr, periodFor(hr, previous)));
}

const runView = (run) => {
  const { removed: _r, ...rest } = run;
  return { ...rest, lines: run.lines.map(lineView) };
};
const lineView = ({ advance_items: _a, advance_rows: _b, manual_net: _m, ...line }) => line;

function runOf(ctx) {
  const run = hrOf(ctx).runs.find((r) => String(r.id) === ctx.params.id);
  if (!run) throw new HttpError(404, { detail: 'التشغيلة غير موجودة.' });
  return run;
}

function lineOf(run, id) {
  const line = run.lines.find((l) => String(l.id) === String(id));
  if (!line) throw new HttpError(404, { detail: 'السطر غير موجود.' });
  return line;
}

const editable = (run) => ['calculated', 'approved', 'partially_paid', 'paid'].includes(run.status);

function periods(ctx) {
  requireAny(ctx, 'hr.payroll');
  const status = ctx.url.searchParams.get('status');
  return { body: page(ctx, hrOf(ctx).periods.filter((p) => !status || p.status === status)) };
}

function generatePeriods(ctx) {
  requireAny(ctx, 'hr.payroll');
  const hr = hrOf(ctx);
  const year = Number(ctx.body?.year);
  if (!(year >= 2000 && year <= 2100)) throw new HttpError(400, { detail: 'سنة غير صالحة.' });
  if ((ctx.body?.frequency ?? 'monthly') !== 'monthly') throw new HttpError(400, { detail: 'يولّد الخادم الفترات الشهرية فقط.' });
  for (let m = 1; m <= 12; m++) periodFor(hr, `${year}-${pad(m)}`);
  return { body: { detail: `تم توليد 12 فترة لسنة ${year}` } };
}

function runs(ctx) {
  requireAny(ctx, 'hr.payroll');
  return { body: page(ctx, [...hrOf(ctx).runs].reverse().map((r) => ({ ...runView(r), lines: undefined, employees_count: r.lines.length }))) };
}

function readRun(ctx) {
  requireAny(ctx, 'hr.payroll');
  return { body: runView(runOf(ctx)) };
}

function createRun(ctx) {
  requireAny(ctx, 'hr.payroll');
  const hr = hrOf(ctx);
  const period = hr.periods.find((p) => String(p.id) === String(ctx.body?.period));
  if (!period) throw new HttpError(400, { period: ['اختر الفترة.'] });
  const clash = hr.runs.find((r) => r.status !== 'void' && r.start_date <= period.end_date && period.start_date <= r.end_date);
  if (clash) throw new HttpError(400, { detail: `الفترة يتداخل مع المسيّر ${clash.run_number}` });
  return { status: 201, body: runView(newRun(hr, period)) };
}

function monthRun(ctx) {
  requireAny(ctx, 'hr.payroll');
  const hr = hrOf(ctx);
  const month = ctx.body?.month;
  if (!/^\d{4}-(0[1-9]|1[0-2])$/.test(month ?? '')) throw new HttpError(400, { detail: 'الشهر غير صالح.' });
  const period = periodFor(hr, month);
  let run = hr.runs.find((r) => r.status !== 'void' && r.period === period.id);
  if (!run) run = newRun(hr, period);
  if (run.status === 'draft' || (run.status === 'calculated' && !run.lines.some((l) => cents(l.paid_amount) > 0))) calculate(ctx, hr, run);
  return { body: runView(run) };
}

function recalc(ctx) {
  requireAny(ctx, 'hr.payroll');
  const run = runOf(ctx);
  if (!['draft', 'calculated'].includes(run.status)) throw new HttpError(400, { detail: 'لا تُحسب إلا تشغيلة مسودة أو محسوبة.' });
  return { body: runView(calculate(ctx, hrOf(ctx), run)) };
}

function approve(ctx, run) {
  requireAny(ctx, 'hr.payroll_approve');
  if (!['draft', 'calculated'].includes(run.status)) throw new HttpError(400, { detail: 'التشغيلة ليست بانتظار الاعتماد.' });
  if (run.status === 'draft') calculate(ctx, hrOf(ctx), run);
  run.status = 'approved';
  return totals(run);
}

function approveRoute(ctx) {
  return { body: runView(approve(ctx, runOf(ctx))) };
}

function voidRun(ctx) {
  requireAny(ctx, 'hr.payroll_approve');
  const run = runOf(ctx);
  if (!String(ctx.body?.reason ?? '').trim()) throw new HttpError(400, { detail: 'سبب الإبطال مطلوب.' });
  if (run.lines.some((l) => cents(l.paid_amount) > 0)) throw new HttpError(400, { detail: 'أبطل دفعات التشغيلة أولاً.' });
  run.status = 'void';
  for (const l of run.lines) l.status = 'void';
  return { body: runView(totals(run)) };
}

function preflight(ctx) {
  requireAny(ctx, 'hr.payroll');
  const run = runOf(ctx);
  const hr = hrOf(ctx);
  const missing = {};
  for (const l of run.lines) {
    const recorded = new Set(hr.attendance.filter((a) => String(a.employee) === String(l.employee) && a.date >= run.start_date && a.date <= run.end_date).map((a) => a.date));
    let n = 0;
    for (let d = new Date(`${run.start_date}T12:00:00Z`); d.toISOString().slice(0, 10) <= run.end_date; d.setUTCDate(d.getUTCDate() + 1)) {
      if (d.getUTCDay() !== 5 && !recorded.has(d.toISOString().slice(0, 10))) n += 1;
    }
    missing[l.id] = n;
  }
  return { body: { blockers: [], warnings: [], missing_days_by_line: missing } };
}

function lines(ctx) {
  requireAny(ctx, 'hr.payroll');
  return { body: page(ctx, runOf(ctx).lines.map(lineView)) };
}

/** Settles a line's advance deductions once it is paid. */
function stampAdvances(hr, line) {
  for (const r of line.advance_rows ?? []) {
    const a = hr.advances.find((x) => String(x.id) === String(r.advance_id));
    const amount = cents(r.amount);
    if (!a || amount === 0) continue;
    a.remaining_balance = text(Math.max(0, cents(a.remaining_balance) - amount));
    const next = a.installments.find((i) => i.status === 'scheduled');
    if (next) next.status = 'deducted';
    if (cents(a.remaining_balance) === 0) a.status = 'settled';
  }
  line.advances_stamped = true;
}

function payLines(ctx) {
  const user = requireAny(ctx, 'hr.payroll_pay');
  const hr = hrOf(ctx);
  const run = runOf(ctx);
  const b = ctx.body ?? {};
  if (b.fund_id === undefined || b.fund_id === null || b.fund_id === '') throw new HttpError(400, { error: 'اختر الصندوق.' });
  if (!Array.isArray(b.line_ids) || !b.line_ids.length) throw new HttpError(400, { error: 'لا سطور للصرف.' });
  if (['draft', 'calculated'].includes(run.status)) approve(ctx, run);
  if (!['approved', 'partially_paid'].includes(run.status)) throw new HttpError(400, { error: 'التشغيلة لا تقبل الصرف.' });
  const paid = [];
  for (const id of b.line_ids) {
    const line = lineOf(run, id);
    const remaining = Math.max(0, cents(line.net_amount) - cents(line.paid_amount));
    const amount = b.amounts?.[id] !== undefined ? cents(b.amounts[id]) : remaining;
    if (amount <= 0 || amount > remaining) throw new HttpError(400, { error: `مبلغ ${line.employee_name} أكبر من المتبقّي له.` });
    line.paid_amount = text(cents(line.paid_amount) + amount);
    if (cents(line.paid_amount) >= cents(line.net_amount)) line.status = 'paid';
    if (!line.advances_stamped) stampAdvances(hr, line);
    const payment = { id: nextId(hr), payment_number: `SP-${hr.payments.length + 1}`, run: run.id, line: line.id, employee: line.employee,
      employee_name: line.employee_name, amount: text(amount), method: 'cash', fund: b.fund_id, date: shopDay(ctx), status: 'active', created_by: user.id };
    hr.payments.push(payment);
    paid.push(payment);
  }
  run.status = run.lines.every((l) => l.status === 'void' || l.status === 'paid' || cents(l.net_amount) === 0) ? 'paid' : 'partially_paid';
  return { body: { paid: paid.length, payments: paid, run: runView(totals(run)) } };
}

function lineAdvances(ctx) {
  requireAny(ctx, 'hr.payroll');
  const run = runOf(ctx);
  const line = lineOf(run, ctx.url.searchParams.get('line_id'));
  const rows = advanceRows(hrOf(ctx), line.employee, line);
  const deducting = new Map((line.advance_rows ?? []).map((r) => [String(r.advance_id), r.amount]));
  return {
    body: {
      line_id: line.id, budget: text(cents(line.net_amount) + cents(line.advance_deduction)),
      advances: rows.map((r) => {
        const d = cents(deducting.get(String(r.advance_id)) ?? 0);
        return { advance_id: r.advance_id, kind: r.kind, kind_display: r.kind_display, reason: r.reason, remaining: text(r.remaining),
          available: text(r.available), deducting: text(d), stamped: !!line.advances_stamped, remaining_after: text(Math.max(0, r.remaining - d)) };
      }),
    },
  };
}

function setLineAdvances(ctx) {
  requireAny(ctx, 'hr.payroll_adjust');
  const hr = hrOf(ctx);
  const run = runOf(ctx);
  const line = lineOf(run, ctx.body?.line_id);
  if (!['calculated', 'approved', 'partially_paid'].includes(run.status) || cents(line.paid_amount) > 0) throw new HttpError(400, { error: 'لا يُعدّل خصم السلف بعد الصرف.' });
  if (ctx.body?.clear === true) line.advance_items = null;
  else {
    const items = Array.isArray(ctx.body?.items) ? ctx.body.items : [];
    const budget = cents(line.net_amount) + cents(line.advance_deduction);
    const total = items.reduce((t, i) => t + cents(i.amount), 0);
    if (total > budget) throw new HttpError(400, { error: 'خصم السلف أكبر ممّا يستحقّه الموظف.' });
    line.advance_items = items.map((i) => ({ advance_id: i.advance_id, amount: i.amount }));
  }
  const employee = hr.employees.find((e) => String(e.id) === String(line.employee));
  Object.assign(line, computeLine(ctx, hr, run, employee, line));
  return { body: { run: runView(totals(run)) } };
}

function setLineNet(ctx) {
  requireAny(ctx, 'hr.payroll_adjust');
  const hr = hrOf(ctx);
  const run = runOf(ctx);
  const line = lineOf(run, ctx.body?.line_id);
  if (!editable(run) || line.status === 'void') throw new HttpError(400, { detail: 'لا يُعدّل هذا السطر.' });
  if (ctx.body?.clear === true) Object.assign(line, { manual_net: null, is_manual: false, manual_reason: '' });
  else {
    if (!(Number(ctx.body?.net_amount) >= 0)) throw new HttpError(400, { detail: 'المستحق لا يقل عن صفر.' });
    if (!String(ctx.body?.reason ?? '').trim()) throw new HttpError(400, { detail: 'السبب مطلوب.' });
    Object.assign(line, { manual_net: ctx.body.net_amount, is_manual: true, manual_reason: ctx.body.reason });
  }
  const employee = hr.employees.find((e) => String(e.id) === String(line.employee));
  Object.assign(line, computeLine(ctx, hr, run, employee, line));
  return { body: runView(totals(run)) };
}

function payments(ctx) {
  requireAny(ctx, 'hr.payroll');
  const id = ctx.url.searchParams.get('run_id');
  return { body: page(ctx, hrOf(ctx).payments.filter((p) => !id || String(p.run) === id)) };
}

const DATE = /^\d{4}-\d{2}-\d{2}$/;

function period(ctx, b) {
  const start = b.start_date;
  const end = b.end_date;
  if (!DATE.test(start ?? '') || !DATE.test(end ?? '') || start > end) throw new HttpError(400, { detail: 'الفترة غير صالحة.' });
  return { start, end };
}

function overlapsOf(hr, employeeId, start, end) {
  return hr.runs.filter((r) => ['approved', 'partially_paid', 'paid'].includes(r.status) && r.start_date <= end && start <= r.end_date &&
    r.lines.some((l) => String(l.employee) === String(employeeId) && l.status !== 'void'))
    .map((r) => ({ run_number: r.run_number, start_date: r.start_date, end_date: r.end_date }));
}

function quickPreview(ctx) {
  requireAny(ctx, 'hr.payroll_pay');
  const hr = hrOf(ctx);
  const employee = employeeOf(ctx);
  const q = ctx.url.searchParams;
  const { start, end } = period(ctx, { start_date: q.get('start_date'), end_date: q.get('end_date') });
  const line = computeLine(ctx, hr, { start_date: start, end_date: end }, employee, null);
  const rows = advanceRows(hr, employee.id, null);
  const draft = hr.runs.find((r) => r.status === 'calculated' && r.start_date <= end && start <= r.end_date && r.lines.some((l) => String(l.employee) === String(employee.id)));
  return {
    body: {
      employee: employee.id, employee_name: employee.name, start_date: start, end_date: end, suggested_salary: line ? line.gross_amount : '0.00',
      work_days: line ? line.present_days + line.absent_days : 0, recorded_attendance: line?.present_days ?? 0, absences: line?.absent_days ?? 0,
      advances: rows.map((r) => ({ advance_id: r.advance_id, kind: r.kind, kind_display: r.kind_display, remaining: text(r.remaining), available: text(r.available) })),
      overlaps: overlapsOf(hr, employee.id, start, end), draft_run: draft ? { id: draft.id, run_number: draft.run_number } : null,
    },
  };
}

function quickPay(ctx) {
  const user = requireAny(ctx, 'hr.payroll_pay');
  const hr = hrOf(ctx);
  const employee = employeeOf(ctx);
  const b = ctx.body ?? {};
  const { start, end } = period(ctx, b);
  if (!positive(b.salary_amount)) throw new HttpError(400, { detail: 'الراتب يجب أن يكون أكبر من صفر.' });
  const rows = advanceRows(hr, employee.id, null);
  const items = Array.isArray(b.advances) ? b.advances : [];
  let deduction = 0;
  for (const item of items) {
    const row = rows.find((r) => String(r.advance_id) === String(item.advance_id));
    if (!row || cents(item.amount) > row.available) throw new HttpError(400, { detail: 'خصم السلفة أكبر من المتاح.' });
    deduction += cents(item.amount);
  }
  const salary = cents(b.salary_amount);
  if (deduction > salary) throw new HttpError(400, { detail: 'خصم السلف أكبر من الراتب.' });
  const net = salary - deduction;
  if (net > 0 && (b.fund_id === null || b.fund_id === undefined || b.fund_id === '')) throw new HttpError(400, { detail: 'اختر الصندوق.' });
  if (net === 0 && b.fund_id !== null && b.fund_id !== undefined) throw new HttpError(400, { detail: 'لا يُصرف شيء من صندوق لصافٍ صفر.' });
  const overlaps = overlapsOf(hr, employee.id, start, end);
  if (overlaps.length && b.confirm_overlap !== true) throw new HttpError(409, { code: 'OVERLAP_CONFIRM_REQUIRED', detail: 'الفترة تتداخل مع مسيّر معتمد.', overlaps });
  const run = { id: nextId(hr), run_number: `QP-${hr.runs.length + 1}`, period: null, period_code: `${start}..${end}`, start_date: start, end_date: end,
    frequency: 'custom', frequency_display: 'صرف سريع', status: 'paid', removed: [], recalculation_warnings: [], lines: [] };
  const line = { id: nextId(hr), employee: employee.id, employee_name: employee.name, status: 'paid', gross_amount: text(salary), net_amount: text(net),
    paid_amount: text(net), advance_deduction: text(deduction), client_deduction: '0.00', total_deductions: text(deduction), open_advances_count: 0,
    is_manual: !!b.manual_reason, manual_reason: b.manual_reason ?? '', components: [],
    advance_rows: items.map((i) => ({ advance_id: i.advance_id, amount: i.amount })) };
  run.lines.push(line);
  stampAdvances(hr, line);
  hr.runs.push(totals(run));
  for (const draft of hr.runs.filter((r) => r.status === 'calculated' && r.start_date <= end && start <= r.end_date)) {
    draft.lines = draft.lines.filter((l) => String(l.employee) !== String(employee.id));
    draft.removed.push(employee.id);
    totals(draft);
  }
  const payment = net > 0 ? { id: nextId(hr), payment_number: `SP-${hr.payments.length + 1}`, run: run.id, line: line.id, employee: employee.id,
    employee_name: employee.name, amount: text(net), method: 'cash', fund: b.fund_id, date: shopDay(ctx), status: 'active', created_by: user.id } : null;
  if (payment) hr.payments.push(payment);
  return { status: 201, body: { run_number: run.run_number, period: run.period_code, salary: text(salary), deduction: text(deduction), net: text(net), payment } };
}

module.exports = [
  ['GET', 'hr/periods/', periods],
  ['POST', 'hr/periods/generate/', generatePeriods],
  ['GET', 'hr/runs/', runs],
  ['POST', 'hr/runs/', createRun],
  ['POST', 'hr/runs/month/', monthRun],
  ['GET', 'hr/runs/:id/', readRun],
  ['POST', 'hr/runs/:id/calculate/', recalc],
  ['POST', 'hr/runs/:id/approve/', approveRoute],
  ['POST', 'hr/runs/:id/void/', voidRun],
  ['GET', 'hr/runs/:id/preflight/', preflight],
  ['GET', 'hr/runs/:id/lines/', lines],
  ['POST', 'hr/runs/:id/pay_lines/', payLines],
  ['GET', 'hr/runs/:id/line_advances/', lineAdvances],
  ['POST', 'hr/runs/:id/set_line_advances/', setLineAdvances],
  ['POST', 'hr/runs/:id/set_line_net/', setLineNet],
  ['GET', 'hr/payments/', payments],
  ['GET', 'hr/employees/:id/quick_pay_preview/', quickPreview],
  ['POST', 'hr/employees/:id/quick_pay/', quickPay],
];
Object.assign(module.exports, { seedRun, cents, text, computeLine, totals, runView, runOf, lineOf, editable });
