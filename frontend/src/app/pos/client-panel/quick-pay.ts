import { Thousandths } from '../../core/money';

/** The client's debt the quick payment starts from: the balance when positive. */
export function debtOf(balance: Thousandths): Thousandths {
  return balance > 0 ? balance : 0;
}

/** What is left of the debt after the amount and the discount, never below 0. */
export function remainingAfter(debt: Thousandths, amount: Thousandths, discount: Thousandths): Thousandths {
  return Math.max(0, debt - amount - discount);
}

/** The first reason the payment cannot be sent, null when it can. */
export function quickPayProblem(debt: Thousandths, amount: Thousandths, discount: Thousandths, fmt: (t: Thousandths) => string): string | null {
  if (amount < 0 || discount < 0) return 'لا يُقبل مبلغٌ أو خصمٌ بالسالب.';
  if (amount === 0 && discount === 0) return 'أدخل المبلغ المقبوض أو الخصم.';
  const left = Math.max(0, debt - amount);
  if (discount > left) return `الخصم أكبر من المتبقّي من الدين (${fmt(left)}).`;
  return null;
}

/** The confirm button: "تأكيد قبض وسداد 50.00 + خصم 5.00". */
export function quickPayLabel(amount: Thousandths, discount: Thousandths, fmt: (t: Thousandths) => string): string {
  return `تأكيد قبض وسداد ${fmt(amount)}${discount > 0 ? ` + خصم ${fmt(discount)}` : ''}`;
}

/** The notice once the server took it. */
export function quickPaySaved(amount: Thousandths, discount: Thousandths, fmt: (t: Thousandths) => string): string {
  return `تم تسجيل سداد دفعة بقيمة ${fmt(amount)}${discount > 0 ? ` + خصم ${fmt(discount)}` : ''} بنجاح`;
}
