import { MoneyDecimals, Thousandths, quantize } from '../../core/money';

export const BAD_AMOUNTS = 'يرجى إدخال مبلغ دفع أو خصم صالح أكبر من الصفر';
export const NO_FUND = 'يرجى تحديد الصندوق المراد الصرف منه';

/**
 * The quick payment's first refusal, or null. The invoice's remaining is
 * compared at the document's decimals: an amount that rounds to the
 * remaining passes (100 against 99.996 at two decimals), one above it does not.
 */
export function quickPayProblem(v: { amount: Thousandths; discount: Thousandths; fund: string; remaining: Thousandths | null; decimals: MoneyDecimals; fmt: (m: Thousandths) => string }): string | null {
  if (v.amount < 0 || v.discount < 0 || v.amount + v.discount <= 0) return BAD_AMOUNTS;
  if (v.remaining !== null && quantize(v.amount, v.decimals) > quantize(v.remaining, v.decimals)) {
    return `المبلغ يتجاوز المتبقي على الفاتورة (${v.fmt(v.remaining)}). خفّضه أو ألغِ التخصيص.`;
  }
  if (v.amount > 0 && !v.fund) return NO_FUND;
  return null;
}

/** The excess question when amount and discount pass what the shop owes the supplier (by half a unit or more), else null. */
export function excessQuestion(amount: Thousandths, discount: Thousandths, balance: Thousandths, decimals: MoneyDecimals, fmt: (m: Thousandths) => string): string | null {
  const due = Math.max(0, balance);
  const total = amount + discount;
  if (quantize(total, decimals) <= quantize(due, decimals)) return null;
  const what = discount > 0 ? `مجموع الصرف (${fmt(amount)}) والخصم (${fmt(discount)}) = ${fmt(total)}` : `المبلغ المدخل ${fmt(amount)}`;
  if (due > 0) return `المستحقّ للمورد ${fmt(due)} و${what} — الفرق ${fmt(total - due)} سيُقيَّد رصيداً دائناً لنا عند المورد. هل تريد المتابعة؟`;
  return `لا توجد ذمم مستحقة على هذا المورد — كامل ${what} سيُقيَّد رصيداً دائناً لنا عند المورد. هل تريد المتابعة؟`;
}

/** The toast after a supplier voucher. */
export function supplierPaidText(amount: Thousandths, discount: Thousandths, fmt: (m: Thousandths) => string): string {
  return discount > 0 ? `تم تسجيل سند صرف بقيمة ${fmt(amount)} وخصم ${fmt(discount)} بنجاح ✅` : `تم تسجيل سند صرف بقيمة ${fmt(amount)} بنجاح ✅`;
}
