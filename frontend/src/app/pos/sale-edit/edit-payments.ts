import { MoneyDecimals, Thousandths, moneyToText, quantize, toThousandthsOr } from '../../core/money';
import { ClearingValue, EMPTY_CLEARING, clearingFieldsError, clearingVoucherFields } from '../../domain/payment/clearing-fields';

type Doc = Record<string, unknown>;

/** Amounts within five cents count as equal. */
const TOLERANCE = 50;

export type EditPaymentMethod = 'cash' | 'card' | 'bank_transfer' | 'credit' | 'clearing';

/** A row of a mixed payment as the edit screen holds it (amounts in thousandths). */
export interface EditPaymentRow {
  method: EditPaymentMethod;
  amount: Thousandths;
  fund: string | null;
  returnAmount: Thousandths;
  returnFund: string | null;
  returnMethod: string | null;
  reference: string;
  clearing: ClearingValue;
}

export const newRow = (method: EditPaymentMethod = 'cash', amount: Thousandths = 0): EditPaymentRow => ({
  method, amount, fund: null, returnAmount: 0, returnFund: null, returnMethod: null, reference: '', clearing: EMPTY_CLEARING,
});

const idText = (v: unknown): string | null => (v === null || v === undefined || v === '' ? null : String(v));

/** The sale's payment rows ("bank" read as a bank transfer); a clearing row keeps its supplier's id until the targets are known. */
export function rowsOfSale(sale: Doc): EditPaymentRow[] {
  const list = (Array.isArray(sale['payments']) ? sale['payments'] : []) as Doc[];
  return list.map((p) => {
    const raw = String(p['payment_method'] ?? p['method'] ?? 'cash');
    const method = (raw === 'bank' ? 'bank_transfer' : raw) as EditPaymentMethod;
    return {
      ...newRow(method, toThousandthsOr(p['amount'])), fund: idText(p['fund']), returnAmount: toThousandthsOr(p['return_amount']),
      returnFund: idText(p['return_fund']), returnMethod: idText(p['return_method']), reference: String(p['reference_number'] ?? ''),
      clearing: method === 'clearing'
        ? { ...EMPTY_CLEARING, supplier: p['clearing_supplier'] ? { id: p['clearing_supplier'] as string, supplier_name: '' } : null,
          account: p['supplier_bank_account'] ? { id: p['supplier_bank_account'] as string } : null, paidVia: String(p['customer_paid_via'] ?? 'bank_transfer') }
        : EMPTY_CLEARING,
    };
  });
}

/** What the rows bring in: their amounts less what each paid back. */
export const rowsNet = (rows: readonly EditPaymentRow[]) => rows.reduce((t, r) => t + r.amount - r.returnAmount, 0);

export interface EditPaymentCheck {
  rows: readonly EditPaymentRow[];
  /** The single payment's paid amount (null: the net total). */
  paid: Thousandths | null;
  surplusToAccount: boolean;
  requireAccount: boolean;
  /** The single clearing's fields. */
  clearing: ClearingValue;
  hasBankFund: boolean;
}

type Blocker = { title: string; message: string } | null;

/** The payment's checks that come before the date's: the rows of a mixed payment, a short single amount, and the surplus. */
export function paymentBlocker(type: string, p: EditPaymentCheck, net: Thousandths, hasClient: boolean, d: MoneyDecimals): Blocker {
  const text = (t: Thousandths) => moneyToText(t, d);
  if (type === 'mixed') {
    if (!p.rows.length) return { title: 'وسائل الدفع', message: 'أضف وسيلة دفع واحدة على الأقل' };
    if (p.rows.some((r) => r.amount <= 0)) return { title: 'وسائل الدفع', message: 'مبلغ كل وسيلة دفع يجب أن يكون أكبر من صفر' };
    if (p.rows.some((r) => (r.method === 'cash' || r.method === 'card' || r.method === 'bank_transfer') && !r.fund)) {
      return { title: 'وسائل الدفع', message: 'اختر الصندوق أو الحساب البنكي لكل وسيلة دفع' };
    }
    if (p.rows.some((r) => r.method === 'clearing' && clearingFieldsError({ ...r.clearing, requireAccount: p.requireAccount }))) {
      return { title: 'وسائل الدفع', message: 'اختر المورد (والحساب المستلم إن لزم) لسطر المقاصة' };
    }
    const paid = rowsNet(p.rows);
    if (net - paid > TOLERANCE) return { title: 'وسائل الدفع', message: `مجموع وسائل الدفع (${text(paid)}) لا يطابق صافي الفاتورة (${text(net)})` };
    return surplusBlocker(paid - net, p, hasClient, splitSurplus(p.rows, net, null, d).uncovered);
  }
  if (type === 'credit' || p.paid === null) return null;
  if (net - p.paid > TOLERANCE) {
    return { title: 'المبلغ المدفوع', message: `المبلغ المدفوع أقل من صافي الفاتورة (${text(net)}) — اختر «دفع متعدد» لتسجيل المتبقي كآجل على العميل` };
  }
  return surplusBlocker(p.paid - net, p, hasClient, 0);
}

function surplusBlocker(surplus: Thousandths, p: EditPaymentCheck, hasClient: boolean, uncovered: Thousandths): Blocker {
  if (surplus <= TOLERANCE) return null;
  if (!hasClient) return { title: 'مطلوب عميل', message: 'يجب اختيار عميل لإضافة الزيادة إلى حسابه، أو خفّض المبلغ المدفوع ليطابق صافي الفاتورة' };
  if (uncovered > 0) return { title: 'وسائل الدفع', message: 'الزيادة تتجاوز المبالغ المقبوضة غير الآجلة في وسائل الدفع — راجع المبالغ المدخلة' };
  if (!p.surplusToAccount) return { title: 'فائض الدفع', message: 'فعّل إضافة الزيادة لحساب العميل أو خفّض المبلغ المدفوع ليطابق صافي الفاتورة' };
  return null;
}

/** The checks after the date's: the single clearing's fields and a bank payment's account. */
export function latePaymentBlocker(type: string, p: EditPaymentCheck): Blocker {
  if (type === 'clearing') {
    const error = clearingFieldsError({ ...p.clearing, requireAccount: p.requireAccount });
    if (error) return { title: 'بيانات المقاصة', message: error || 'اختر المورد المستفيد وحساب/صندوق المقاصة' };
  }
  if ((type === 'card' || type === 'bank_transfer') && !p.hasBankFund) return { title: 'مطلوب حساب بنكي', message: 'يرجى اختيار الحساب البنكي أو المحفظة المستلمة' };
  return null;
}

/** A receipt on the client's account for what was paid beyond the sale's total. */
export interface EditSurplusVoucher {
  transaction_type: 'receipt';
  payment_method: string;
  amount: string;
  fund: string | null;
  reference_number?: string;
  notes: string;
  [clearing: string]: unknown;
}

export const surplusNote = (number: string | null) =>
  number ? `فائض تعديل الفاتورة ${number} — دفعة على حساب الزبون` : 'فائض تعديل الفاتورة — دفعة على حساب الزبون';

function voucherOf(method: string, amount: Thousandths, fund: string | null, reference: string, clearing: ClearingValue | null, number: string | null, d: MoneyDecimals): EditSurplusVoucher {
  return {
    transaction_type: 'receipt', payment_method: method, amount: moneyToText(amount, d), fund,
    ...(clearing ? clearingVoucherFields(clearing) : {}), ...(reference.trim() ? { reference_number: reference.trim() } : {}), notes: surplusNote(number),
  };
}

/**
 * A mixed payment's surplus taken off its non-credit rows, from the last one
 * back (each gives at most its amount less what it paid back), as receipts;
 * rows left at 0.004 or less go, except credit rows. What the rows cannot
 * give is `uncovered`.
 */
export function splitSurplus(rows: readonly EditPaymentRow[], net: Thousandths, number: string | null, d: MoneyDecimals):
  { rows: EditPaymentRow[]; vouchers: EditSurplusVoucher[]; uncovered: Thousandths } {
  let left = quantize(rowsNet(rows) - net, d);
  if (left <= TOLERANCE) return { rows: [...rows], vouchers: [], uncovered: 0 };
  const out = rows.map((r) => ({ ...r }));
  const vouchers: EditSurplusVoucher[] = [];
  for (let i = out.length - 1; i >= 0 && left > 0; i--) {
    const r = out[i];
    if (r.method === 'credit') continue;
    const take = Math.min(left, r.amount - r.returnAmount);
    if (take <= 0) continue;
    r.amount -= take;
    left -= take;
    vouchers.unshift(voucherOf(r.method, take, r.method === 'clearing' ? null : r.fund, r.reference, r.method === 'clearing' ? r.clearing : null, number, d));
  }
  return { rows: out.filter((r) => r.method === 'credit' || r.amount > 4), vouchers, uncovered: Math.max(0, left) };
}

/** A single payment's surplus as one receipt of its method and fund (a clearing's fields for a clearing). */
export function singleSurplus(type: string, paid: Thousandths | null, net: Thousandths, fund: string | null, clearing: ClearingValue, number: string | null, d: MoneyDecimals):
  EditSurplusVoucher | null {
  if (paid === null || type === 'credit' || paid - net <= TOLERANCE) return null;
  return voucherOf(type, quantize(paid - net, d), type === 'clearing' ? null : fund, '', type === 'clearing' ? clearing : null, number, d);
}

/** The rows as `edit_sale/` takes them. */
export function rowsPayload(rows: readonly EditPaymentRow[], d: MoneyDecimals): Doc[] {
  return rows.map((r) => ({
    payment_method: r.method, amount: moneyToText(r.amount, d), fund: r.method === 'credit' || r.method === 'clearing' ? null : r.fund,
    ...(r.method === 'clearing' ? clearingVoucherFields(r.clearing) : {}),
    return_amount: moneyToText(r.returnAmount, d), return_fund: r.returnFund, return_method: r.returnMethod,
    ...(r.reference.trim() ? { reference_number: r.reference.trim() } : {}),
  }));
}
