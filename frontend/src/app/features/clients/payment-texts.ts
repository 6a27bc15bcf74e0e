import { Thousandths } from '../../core/money';

export type VoucherType = 'receipt' | 'payment';

/** What a voucher does, in words: "صرف 5", "خصم 5" (a receipt of nothing but a discount), "قبض 5 + خصم 1". */
export function voucherWhat(type: VoucherType, amount: Thousandths, discount: Thousandths, fmt: (m: Thousandths) => string): string {
  if (type === 'payment') return `صرف ${fmt(amount)}`;
  if (amount === 0 && discount > 0) return `خصم ${fmt(discount)}`;
  return `قبض ${fmt(amount)}${discount > 0 ? ` + خصم ${fmt(discount)}` : ''}`;
}

/** The submit button's text. */
export function voucherSubmitLabel(type: VoucherType, amount: Thousandths, discount: Thousandths, fmt: (m: Thousandths) => string): string {
  if (type === 'payment') return `صرف ${fmt(amount)}`;
  if (amount === 0 && discount > 0) return `تسجيل خصم ${fmt(discount)}`;
  return `تسجيل ${voucherWhat(type, amount, discount, fmt)}`;
}

/** The toast after saving: a warning when it waits on the device. */
export function voucherSavedText(type: VoucherType, amount: Thousandths, discount: Thousandths, queued: boolean, fmt: (m: Thousandths) => string): string {
  const what = voucherWhat(type, amount, discount, fmt);
  return queued ? `حُفظ ${what} على الجهاز — يُرفع حين يعود الاتصال` : `تم تسجيل ${what} ✓`;
}

/** The client's balance after the voucher: a receipt lowers it by amount and discount, a payment out raises it. */
export function balanceAfter(type: VoucherType, balance: Thousandths, amount: Thousandths, discount: Thousandths): Thousandths {
  return type === 'payment' ? balance + amount : balance - amount - discount;
}

/** The voucher type a dialog opens with, and the amount it proposes. */
export function openingVoucher(balance: Thousandths): { type: VoucherType; amount: Thousandths | null } {
  const type: VoucherType = balance < 0 ? 'payment' : 'receipt';
  const outstanding = type === 'payment' ? -balance : balance;
  return { type, amount: outstanding > 0 ? outstanding : null };
}

/** The balance in words: owing, in credit or settled, long or short. */
export function balanceWording(balance: Thousandths, short = false): string {
  if (balance > 0) return short ? 'مدين' : 'عليه دين (مدين)';
  if (balance < 0) return short ? 'له' : 'له رصيد (دائن)';
  return short ? 'مسدد' : 'حساب مسدد بالكامل';
}
