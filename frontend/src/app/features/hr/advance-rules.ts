import { decimal, div, sign, toText, toWesternDigits } from '../../core/money';
import { amountText, readAmount } from './hr-amounts';
import { HR_TEXTS } from './hr-messages';

type Row = Record<string, unknown>;

export interface AdvanceFormValue {
  employee: string;
  employeeName: string;
  amount: string;
  installments: string;
  requestDate: string;
  fund: string;
  fundName: string;
  reason: string;
  payNow: boolean;
}

/** Why the advance cannot be saved, or null. */
export function advanceFormError(f: AdvanceFormValue): string | null {
  if (!f.employee) return HR_TEXTS.advanceEmployee;
  const amount = readAmount(f.amount);
  if (!amount || sign(amount) <= 0) return HR_TEXTS.advanceAmount;
  const count = Number(toWesternDigits(f.installments));
  if (!Number.isInteger(count) || count < 1) return HR_TEXTS.advanceCount;
  return null;
}

/** Whether the user may edit the advance: a pending or approved one with the advances right, a paid one (not a stock drawing) only with the right to approve. */
export function advanceEditable(a: Row, can: (code: string) => boolean): boolean {
  if (a['status'] === 'pending' || a['status'] === 'approved') return can('hr.advances');
  return a['status'] === 'paid' && a['kind'] !== 'stock' && can('hr.advances_approve');
}

/** A paid advance with deductions, repayments, waivers or an active settlement, and every stock drawing, keep their figures. */
export function figuresLocked(a: Row): boolean {
  if (a['kind'] === 'stock') return true;
  if (a['status'] !== 'paid') return false;
  const installments = Array.isArray(a['installments']) ? (a['installments'] as Row[]) : [];
  const settlements = Array.isArray(a['settlements']) ? (a['settlements'] as Row[]) : [];
  return installments.some((i) => ['deducted', 'repaid', 'waived'].includes(String(i['status']))) || settlements.some((s) => s['status'] === 'active');
}

export function createAdvanceBody(f: AdvanceFormValue, decimals: number): Row {
  const reason = f.reason.trim();
  return {
    pay_now: f.payNow, ...(f.payNow && f.fund ? { fund_id: f.fund } : {}), employee: f.employee, amount: amountText(readAmount(f.amount), decimals),
    installments_count: Number(toWesternDigits(f.installments)), request_date: f.requestDate, ...(f.fund ? { fund: f.fund } : {}), ...(reason ? { reason } : {}),
  };
}

export function editAdvanceBody(f: AdvanceFormValue, before: Row, decimals: number): Row {
  if (figuresLocked(before)) return { reason: f.reason.trim() };
  return {
    employee: f.employee, amount: amountText(readAmount(f.amount), decimals), installments_count: Number(toWesternDigits(f.installments)), request_date: f.requestDate,
    reason: f.reason.trim(), ...(before['kind'] === 'cash' ? { fund_id: f.fund || null } : {}),
  };
}

/** The review shown before saving: title, headline, confirm label, kind and rows. */
export function advanceReview(f: AdvanceFormValue, editing: Row | null, decimals: number) {
  const name = f.employeeName || 'الموظف';
  const amount = amountText(readAmount(f.amount), decimals);
  const count = Math.max(1, Number(toWesternDigits(f.installments)) || 1);
  const plan = count === 1 ? 'قسط واحد كامل' : `${count} أقساط (≈ ${toText(div(decimal(amount), decimal(count), decimals), decimals)} / قسط)`;
  const paying = editing ? editing['status'] === 'paid' : f.payNow;
  const rows = [{ label: 'الموظف', value: name }, { label: 'مبلغ السلفة', value: amount }, { label: 'خطة الأقساط', value: plan }];
  if (f.requestDate) rows.push({ label: 'التاريخ', value: f.requestDate });
  if (editing && paying) rows.push({ label: 'الصندوق المصروف منه', value: f.fundName || 'خارج الصناديق' });
  else if (!editing) rows.push({ label: 'حالة الصرف', value: f.payNow ? (f.fundName ? `صرف فوري من «${f.fundName}»` : 'صرف فوري (خارج الصناديق)') : 'طلب بانتظار الاعتماد والصرف' });
  if (f.reason.trim()) rows.push({ label: 'السبب / البيان', value: f.reason.trim() });
  const type: 'warning' | 'info' = paying || editing ? 'warning' : 'info';
  if (editing) return { title: 'تأكيد تعديل السلفة', message: `تعديل سلفة ${name} إلى ${amount}`, confirmLabel: 'تأكيد حفظ التعديل', type, rows, cancelLabel: 'رجوع للتعديل' };
  if (f.payNow) return { title: 'تأكيد صرف السلفة', message: `صرف سلفة ${amount} للموظف ${name}`, confirmLabel: 'تأكيد الصرف الآن', type, rows, cancelLabel: 'رجوع للتعديل' };
  return { title: 'تأكيد تسجيل طلب السلفة', message: `تسجيل طلب سلفة ${amount} للموظف ${name}`, confirmLabel: 'تأكيد تسجيل الطلب', type, rows, cancelLabel: 'رجوع للتعديل' };
}

/** A repayment or waiver amount: above zero, at the shop's decimals; null when refused. */
export function settlementAmount(text: string, decimals: number): string | null {
  const a = readAmount(text);
  return a && sign(a) > 0 ? amountText(a, decimals) : null;
}
