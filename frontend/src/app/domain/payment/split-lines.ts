import { MoneyDecimals, Thousandths, moneyToText, quantize, subtractMoney } from '../../core/money';
import { PaymentLine, TOLERANCE } from './payment-line';

/**
 * The lines of a card, transfer or clearing payment: the whole total when no
 * paid amount is given or what is left is five cents or less; else the paid
 * amount and the rest on the client's account. Amounts at the invoice
 * decimals, so 10.125 dinars by card stays one line of 10.125.
 */
export function splitPaidLines(
  line: Omit<PaymentLine, 'amount'>, total: Thousandths, paid: Thousandths | null, decimals: MoneyDecimals,
): PaymentLine[] {
  const text = (t: Thousandths) => moneyToText(quantize(t, decimals), decimals);
  if (paid === null || subtractMoney(total, paid) <= TOLERANCE) return [{ ...line, amount: text(total) }];
  return [{ ...line, amount: text(paid) }, { method: 'credit', amount: text(subtractMoney(total, paid)), fund: null }];
}

export const PAID_ABOVE_TOTAL = 'المبلغ المدفوع أكبر من المطلوب';
export const REST_NEEDS_CLIENT = 'اختر زبوناً أولاً لتسجيل الباقي على حسابه';

/** Why a part paid cannot stand: more than five cents above the total, or short of it without a client to carry the rest. */
export function paidPartError(total: Thousandths, paid: Thousandths | null, hasClient: boolean): string | null {
  if (paid === null) return null;
  if (subtractMoney(paid, total) > TOLERANCE) return PAID_ABOVE_TOTAL;
  if (subtractMoney(total, paid) > TOLERANCE && !hasClient) return REST_NEEDS_CLIENT;
  return null;
}
