import { sign } from '../../core/money';
import { amountText, readAmount } from './hr-amounts';

/** A commission as sent, or why it is refused before sending: an amount above zero, a reason and a day. */
export function commissionBody(employee: string, amount: string, reason: string, earnedOn: string, decimals: number): { body: Record<string, unknown> } | { error: string } {
  const value = readAmount(amount);
  if (!value || sign(value) <= 0) return { error: 'اكتب المبلغ رقماً أكبر من صفر' };
  if (!reason.trim()) return { error: 'اكتب سبب العمولة' };
  if (!/^\d{4}-\d{2}-\d{2}$/.test(earnedOn)) return { error: 'اختر تاريخ الاستحقاق' };
  return { body: { employee: Number(employee) || employee, amount: amountText(value, decimals), reason: reason.trim(), earned_on: earnedOn } };
}
