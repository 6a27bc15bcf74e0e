'use strict';

const { HttpError } = require('../http-util');
const { xlsx } = require('../xlsx');
const { requireAny } = require('./users');
const { hrOf, shopDay, nextId, positive } = require('./employees');
const { storeOf } = require('./jobs');
const { cents, text, computeLine, totals, runView, runOf, lineOf, editable } = require('./payroll');

// A run's lines adjusted one by one (salary items, the credit-purchase
// deduction, removing a line), salary payments made and voided one at a time,
// and the run's documents: payslips, the line's calculation and the register.

function recompute(ctx, run, line) {
  const hr = hrOf(ctx);
  const employee = hr.employees.find((e) => String(e.id) === String(line.employee));
  Object.assign(line, computeLine(ctx, hr, run, employee, line));
  return totals(run);
}

function adjustable(ctx) {
  requireAny(ctx, 'hr.payroll_adjust');
  const run = runOf(ctx);
  const line = lineOf(run, ctx.body?.line_id);
  if (!editable(run) || line.status === 'void') throw new HttpError(400, { detail: 'لا يُعدّل هذا السطر.' });
  return { run, line };
}

function addItem(ctx) {
  const { run, line } = adjustable(ctx);
  const b = ctx.body;
  if (!['bonus', 'penalty'].includes(b.kind)) throw new HttpError(400, { kind: ['اختر مكافأة أو جزاءً.'] });
  if (!positive(b.amount)) throw new HttpError(400, { detail: 'المبلغ يجب أن يكون أكبر من صفر.' });
  if (!String(b.label ?? '').trim()) throw new HttpError(400, { detail: 'السبب مطلوب.' });
  line.components.push({ id: nextId(hrOf(ctx)), kind: b.kind, label: String(b.label).trim(), amount: text(cents(b.amount)), is_manual: true });
  return { body: runView(recompute(ctx, run, line)) };
}

function removeItem(ctx) {
  const { run, line } = adjustable(ctx);
  const item = line.components.find((c) => c.is_manual && String(c.id) === String(ctx.body.component_id));
  if (!item) throw new HttpError(404, { detail: 'البند غير موجود.' });
  line.components = line.components.filter((c) => c !== item);
  return { body: runView(recompute(ctx, run, line)) };
}

/** What the employee owes on their client account: the deduction proposed for their credit purchases. */
function clientDebt(ctx, employeeId) {
  const e = hrOf(ctx).employees.find((x) => String(x.id) === String(employeeId));
  if (!e || e.client === null || e.client === undefined) return 0;
  return Math.max(0, cents(storeOf(ctx).balances().clients[String(e.client)] ?? 0));
}

function setClientDeduction(ctx) {
  const { run, line } = adjustable(ctx);
  if (cents(line.paid_amount) > 0) throw new HttpError(400, { detail: 'لا يُعدّل الخصم بعد الصرف.' });
  if (ctx.body.clear === true) line.client_deduction = text(Math.min(clientDebt(ctx, line.employee), cents(line.gross_amount)));
  else {
    const amount = Number(ctx.body.amount);
    if (!(amount >= 0)) throw new HttpError(400, { detail: 'المبلغ لا يقل عن صفر.' });
    line.client_deduction = text(cents(ctx.body.amount));
  }
  return { body: runView(recompute(ctx, run, line)) };
}

function removeLine(ctx) {
  requireAny(ctx, 'hr.payroll_adjust');
  const run = runOf(ctx);
  const line = lineOf(run, ctx.body?.line_id);
  if (run.status !== 'calculated' || cents(line.paid_amount) > 0) throw new HttpError(400, { detail: 'يُزال السطر من مسيّر محسوب لم يُصرف منه شيء فقط.' });
  run.lines = run.lines.filter((l) => l !== line);
  run.removed.push(line.employee);
  return { body: runView(totals(run)) };
}

function runStatus(run) {
  const live = run.lines.filter((l) => l.status !== 'void');
  if (live.every((l) => l.status === 'paid' || cents(l.net_amount) === 0)) return 'paid';
  return live.some((l) => cents(l.paid_amount) > 0) ? 'partially_paid' : 'approved';
}

/** One line paid from the payment form: cash from a cash fund, or a bank transfer with its reference. */
function pay(ctx) {
  const user = requireAny(ctx, 'hr.payroll_pay');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  const run = hr.runs.find((r) => String(r.id) === String(b.run));
  if (!run) throw new HttpError(400, { run: ['التشغيلة غير موجودة.'] });
  const line = lineOf(run, b.line);
  if (!['approved', 'partially_paid'].includes(run.status)) throw new HttpError(400, { detail: 'اعتمد التشغيلة قبل الصرف.' });
  if (!['cash', 'bank'].includes(b.method)) throw new HttpError(400, { method: ['اختر طريقة الصرف.'] });
  if (b.fund_id === undefined || b.fund_id === null || b.fund_id === '') throw new HttpError(400, { detail: 'اختر الصندوق.' });
  const amount = cents(b.method === 'cash' ? b.cash_amount : b.bank_amount);
  const remaining = Math.max(0, cents(line.net_amount) - cents(line.paid_amount));
  if (amount <= 0) throw new HttpError(400, { detail: 'المبلغ يجب أن يكون أكبر من صفر.' });
  if (amount > remaining) throw new HttpError(400, { detail: `المبلغ أكبر من المتبقّي للموظف (${text(remaining)}).` });
  line.paid_amount = text(cents(line.paid_amount) + amount);
  if (cents(line.paid_amount) >= cents(line.net_amount)) line.status = 'paid';
  const payment = { id: nextId(hr), payment_number: `SP-${hr.payments.length + 1}`, run: run.id, line: line.id, employee: line.employee,
    employee_name: line.employee_name, amount: text(amount), method: b.method, fund: b.fund_id, reference_number: b.reference_number ?? '',
    notes: b.notes ?? '', date: b.date || shopDay(ctx), status: 'active', created_by: user.id };
  hr.payments.push(payment);
  run.status = runStatus(run);
  totals(run);
  return { status: 201, body: payment };
}

/** A payment voided: its amount leaves the line (and returns to the fund). */
function voidPayment(ctx) {
  requireAny(ctx, 'hr.payroll_approve', 'hr.payroll_pay');
  const hr = hrOf(ctx);
  const payment = hr.payments.find((p) => String(p.id) === ctx.params.id);
  if (!payment) throw new HttpError(404, { detail: 'الدفعة غير موجودة.' });
  if (payment.status === 'void') throw new HttpError(400, { detail: 'الدفعة ملغاة من قبل.' });
  payment.status = 'void';
  const run = hr.runs.find((r) => r.id === payment.run);
  const line = run?.lines.find((l) => l.id === payment.line);
  if (line) {
    line.paid_amount = text(Math.max(0, cents(line.paid_amount) - cents(payment.amount)));
    if (line.status === 'paid') line.status = 'pending';
    run.status = runStatus(run);
    totals(run);
  }
  return { body: payment };
}

// ---- documents ----

const SHEET = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

function document(ctx, title, rows) {
  const fmt = ctx.url.searchParams.get('fmt') ?? 'pdf';
  if (fmt === 'excel') return { headers: { 'Content-Type': SHEET }, body: xlsx(rows, title.slice(0, 31)) };
  if (fmt !== 'pdf') throw new HttpError(400, { detail: 'الصيغة pdf أو excel.' });
  const lines = rows.map((r) => r.join(' | ')).join('\n');
  return { headers: { 'Content-Type': 'application/pdf' }, body: Buffer.from(`%PDF-1.4\n% ${title}\n${lines}\n%%EOF\n`) };
}

function lineRows(run, line) {
  return [
    ['الموظف', line.employee_name], ['الفترة', run.period_code],
    ...line.components.map((c) => [c.label, c.amount]),
    ['خصم السلف', line.advance_deduction], ['خصم المشتريات الآجلة', line.client_deduction ?? '0.00'],
    ['الصافي', line.net_amount], ['المدفوع', line.paid_amount], ...(line.is_manual ? [['سبب التعديل', line.manual_reason]] : []),
  ];
}

/** A line's document (its payslip, or its calculation), PDF or spreadsheet. */
function lineDocument(title) {
  return (ctx) => {
    requireAny(ctx, 'hr.payroll');
    const run = runOf(ctx);
    return document(ctx, title, lineRows(run, lineOf(run, ctx.url.searchParams.get('line_id'))));
  };
}

function breakdown(ctx) {
  requireAny(ctx, 'hr.payroll');
  const hr = hrOf(ctx);
  const run = runOf(ctx);
  const line = lineOf(run, ctx.url.searchParams.get('line_id'));
  const days = hr.attendance.filter((a) => String(a.employee) === String(line.employee) && a.date >= run.start_date && a.date <= run.end_date)
    .sort((a, b) => (a.date < b.date ? -1 : 1)).map((a) => ({ date: a.date, status: a.status, worked_hours: a.worked_hours }));
  const deducting = new Map((line.advance_rows ?? []).map((r) => [String(r.advance_id), r.amount]));
  return {
    body: {
      run: runView(run), line: runView(run).lines.find((l) => l.id === line.id), period: { code: run.period_code, start_date: run.start_date, end_date: run.end_date },
      attendance: days, advances: { advances: [...deducting].map(([id, amount]) => ({ advance_id: Number(id), deducting: amount })) },
      client_credit: { deducting: line.client_deduction ?? '0.00', proposed: text(clientDebt(ctx, line.employee)) },
    },
  };
}

function register(ctx) {
  requireAny(ctx, 'hr.payroll');
  const run = runOf(ctx);
  const rows = [['الموظف', 'الأجر', 'الإضافات', 'الاستقطاعات', 'الصافي', 'التوقيع'], ...run.lines.filter((l) => l.status !== 'void').map((l) => {
    const bonus = l.components.filter((c) => c.kind === 'bonus').reduce((t, c) => t + cents(c.amount), 0);
    return [l.employee_name, l.gross_amount, text(bonus), l.total_deductions, l.net_amount, ''];
  })];
  return document(ctx, `مسير ${run.period_code}`, rows);
}

module.exports = [
  ['POST', 'hr/runs/:id/add_line_item/', addItem],
  ['POST', 'hr/runs/:id/remove_line_item/', removeItem],
  ['POST', 'hr/runs/:id/set_line_client_deduction/', setClientDeduction],
  ['POST', 'hr/runs/:id/remove_line/', removeLine],
  ['GET', 'hr/runs/:id/payslip/', lineDocument('قسيمة راتب')],
  ['GET', 'hr/runs/:id/line_breakdown/', breakdown],
  ['GET', 'hr/runs/:id/line_breakdown_export/', lineDocument('حاسبة الراتب')],
  ['GET', 'hr/runs/:id/register/', register],
  ['POST', 'hr/payments/', pay],
  ['POST', 'hr/payments/:id/void/', voidPayment],
];
