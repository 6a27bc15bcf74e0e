'use strict';

const { HttpError } = require('../http-util');
const { xlsx } = require('../xlsx');
const { requireAny } = require('./users');
const { hrOf, employeeOf, employeeView, statementOf, commissionState, mirrorEmployee, nextId, page, positive } = require('./employees');

// An employee's file beyond the record itself: commissions, the linked
// sign-in user, and the account statement as a document.

const DATE = /^\d{4}-\d{2}-\d{2}$/;
const STATE_TEXT = { pending: 'معلّقة', in_run: 'في مسيّر رواتب', paid: 'مصروفة' };

const commissionView = (hr, c) => {
  const state = commissionState(hr, c);
  return { ...c, state, state_display: STATE_TEXT[state] };
};

function commissions(ctx) {
  requireAny(ctx, 'hr.employees', 'hr.payroll');
  const hr = hrOf(ctx);
  const id = ctx.url.searchParams.get('employee_id');
  return { body: page(ctx, hr.commissions.filter((c) => !id || String(c.employee) === id).map((c) => commissionView(hr, c))) };
}

function addCommission(ctx) {
  const user = requireAny(ctx, 'hr.employees');
  const hr = hrOf(ctx);
  const b = ctx.body ?? {};
  const e = employeeOf(ctx, b.employee);
  if (!positive(b.amount)) throw new HttpError(400, { detail: 'المبلغ يجب أن يكون أكبر من صفر.' });
  if (!String(b.reason ?? '').trim()) throw new HttpError(400, { detail: 'سبب العمولة مطلوب.' });
  if (!DATE.test(b.earned_on ?? '')) throw new HttpError(400, { detail: 'تاريخ الاستحقاق غير صالح.' });
  const c = { id: nextId(hr), employee: e.id, amount: Number(b.amount).toFixed(2), reason: String(b.reason).trim(), earned_on: b.earned_on, created_by: user.id };
  hr.commissions.push(c);
  return { status: 201, body: commissionView(hr, c) };
}

function deleteCommission(ctx) {
  requireAny(ctx, 'hr.employees');
  const hr = hrOf(ctx);
  const c = hr.commissions.find((x) => String(x.id) === ctx.params.id);
  if (!c) throw new HttpError(404, { detail: 'العمولة غير موجودة.' });
  if (commissionState(hr, c) !== 'pending') throw new HttpError(400, { detail: 'العمولة داخلة في مسيّر رواتب — لا تُحذف.' });
  hr.commissions = hr.commissions.filter((x) => x !== c);
  return { status: 204, body: null };
}

/** Links the employee to a sign-in user (one employee per user), or unlinks with null. */
function linkUser(ctx) {
  requireAny(ctx, 'hr.employees');
  const hr = hrOf(ctx);
  const e = employeeOf(ctx);
  const id = ctx.body?.user_id;
  if (id === null || id === undefined || id === '') e.user = null;
  else {
    const user = ctx.shop.userById(Number(id));
    if (!user) throw new HttpError(400, { error: 'الحساب غير موجود.' });
    const other = hr.employees.find((x) => x !== e && !x.is_deleted && String(x.user) === String(user.id));
    if (other) throw new HttpError(400, { error: `الحساب مربوط بالموظف ${other.name}.` });
    e.user = user.id;
  }
  mirrorEmployee(ctx, e);
  return { body: employeeView(ctx, e) };
}

function statementExport(ctx) {
  requireAny(ctx, 'hr.employees');
  const s = statementOf(ctx);
  const rows = [['التاريخ', 'البيان', 'مدين', 'دائن', 'الرصيد'], ['', 'رصيد افتتاحي', '', '', s.opening_balance],
    ...s.rows.map((r) => [r.date, r.description, r.debit, r.credit, r.balance])];
  const fmt = ctx.url.searchParams.get('fmt') ?? 'pdf';
  if (fmt === 'excel') return { headers: { 'Content-Type': 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }, body: xlsx(rows, 'كشف حساب') };
  if (fmt !== 'pdf') throw new HttpError(400, { detail: 'الصيغة pdf أو excel.' });
  return { headers: { 'Content-Type': 'application/pdf' }, body: Buffer.from(`%PDF-1.4\n% كشف حساب ${s.employee.name}\n${rows.map((r) => r.join(' | ')).join('\n')}\n%%EOF\n`) };
}

module.exports = [
  ['GET', 'hr/commissions/', commissions],
  ['POST', 'hr/commissions/', addCommission],
  ['DELETE', 'hr/commissions/:id/', deleteCommission],
  ['POST', 'hr/employees/:id/link_user/', linkUser],
  ['GET', 'hr/employees/:id/statement_export/', statementExport],
];
