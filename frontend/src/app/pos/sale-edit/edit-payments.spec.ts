import { describe, expect, it } from 'vitest';
import { EMPTY_CLEARING } from '../../domain/payment/clearing-fields';
import { EditPaymentCheck, EditPaymentRow, newRow, paymentBlocker, rowsOfSale, rowsPayload, singleSurplus, splitSurplus, latePaymentBlocker } from './edit-payments';

const row = (method: EditPaymentRow['method'], amount: number, over: Partial<EditPaymentRow> = {}): EditPaymentRow => ({ ...newRow(method, amount), fund: method === 'credit' || method === 'clearing' ? null : '1', ...over });
const check = (over: Partial<EditPaymentCheck> = {}): EditPaymentCheck => ({ rows: [], paid: null, surplusToAccount: true, requireAccount: false, clearing: EMPTY_CLEARING, hasBankFund: true, ...over });
const supplier = { supplier: { id: 4, supplier_name: 'مطاحن' }, account: null, paidVia: 'bank_transfer', reference: '' };

describe('the edited sale\'s payment', () => {
  it.each<[string, string, Partial<EditPaymentCheck>, boolean, string | null]>([
    ['no rows', 'mixed', {}, true, 'أضف وسيلة دفع واحدة على الأقل'],
    ['a row of zero', 'mixed', { rows: [row('cash', 10_000), row('card', 0)] }, true, 'مبلغ كل وسيلة دفع يجب أن يكون أكبر من صفر'],
    ['a card row without its account', 'mixed', { rows: [row('cash', 5_000), row('card', 5_000, { fund: null })] }, true, 'اختر الصندوق أو الحساب البنكي لكل وسيلة دفع'],
    ['a clearing row without its supplier', 'mixed', { rows: [row('cash', 5_000), row('clearing', 5_000)] }, true, 'اختر المورد (والحساب المستلم إن لزم) لسطر المقاصة'],
    ['rows six cents short', 'mixed', { rows: [row('cash', 4_000), row('card', 5_940)] }, true, 'مجموع وسائل الدفع (9.94) لا يطابق صافي الفاتورة (10.00)'],
    ['rows five cents short', 'mixed', { rows: [row('cash', 4_000), row('card', 5_950)] }, true, null],
    ['a cash row that paid change back', 'mixed', { rows: [row('cash', 12_000, { returnAmount: 2_000 })] }, true, null],
    ['a surplus without a client', 'mixed', { rows: [row('cash', 12_000)] }, false, 'يجب اختيار عميل لإضافة الزيادة إلى حسابه، أو خفّض المبلغ المدفوع ليطابق صافي الفاتورة'],
    ['a surplus the credit row cannot give', 'mixed', { rows: [row('cash', 1_000), row('credit', 11_000)] }, true, 'الزيادة تتجاوز المبالغ المقبوضة غير الآجلة في وسائل الدفع — راجع المبالغ المدخلة'],
    ['a surplus with its switch off', 'mixed', { rows: [row('cash', 12_000)], surplusToAccount: false }, true, 'فعّل إضافة الزيادة لحساب العميل أو خفّض المبلغ المدفوع ليطابق صافي الفاتورة'],
    ['a single amount short', 'cash', { paid: 9_900 }, true, 'المبلغ المدفوع أقل من صافي الفاتورة (10.00) — اختر «دفع متعدد» لتسجيل المتبقي كآجل على العميل'],
    ['a single surplus without a client', 'cash', { paid: 12_000 }, false, 'يجب اختيار عميل لإضافة الزيادة إلى حسابه، أو خفّض المبلغ المدفوع ليطابق صافي الفاتورة'],
    ['a single surplus on the account', 'card', { paid: 12_000 }, true, null],
  ])('%s', (_, type, over, hasClient, message) => {
    expect(paymentBlocker(type, check(over), 10_000, hasClient, 2)?.message ?? null).toBe(message);
  });

  it.each<[string, Partial<EditPaymentCheck>, string | null]>([
    ['clearing', {}, 'يرجى اختيار المورد المستفيد من المقاصة'],
    ['clearing', { clearing: supplier }, null],
    ['bank_transfer', { hasBankFund: false }, 'يرجى اختيار الحساب البنكي أو المحفظة المستلمة'],
    ['cash', { hasBankFund: false }, null],
  ])('%s after the date: %j', (type, over, message) => {
    expect(latePaymentBlocker(type, check(over))?.message ?? null).toBe(message);
  });

  it('takes a mixed surplus off the last non-credit rows as receipts, dropping rows left empty', () => {
    const rows = [row('cash', 6_000), row('credit', 2_000), row('card', 3_500, { fund: '7', reference: 'R-1' })];
    const r = splitSurplus(rows, 7_000, 'INV-1', 2);
    expect(r.uncovered).toBe(0);
    expect(r.rows.map((x) => [x.method, x.amount])).toEqual([['cash', 5_000], ['credit', 2_000]]);
    expect(r.vouchers).toEqual([
      { transaction_type: 'receipt', payment_method: 'cash', amount: '1.00', fund: '1', notes: 'فائض تعديل الفاتورة INV-1 — دفعة على حساب الزبون' },
      { transaction_type: 'receipt', payment_method: 'card', amount: '3.50', fund: '7', reference_number: 'R-1', notes: 'فائض تعديل الفاتورة INV-1 — دفعة على حساب الزبون' },
    ]);
  });

  it('keeps a JOD surplus at three decimals and a clearing surplus with its supplier', () => {
    expect(singleSurplus('cash', 10_335, 10_000, '1', EMPTY_CLEARING, null, 3)).toMatchObject({ amount: '0.335', fund: '1', notes: 'فائض تعديل الفاتورة — دفعة على حساب الزبون' });
    expect(singleSurplus('clearing', 11_000, 10_000, '1', supplier, null, 2)).toMatchObject({ payment_method: 'clearing', fund: null, clearing_supplier: 4, customer_paid_via: 'bank_transfer' });
    expect(singleSurplus('cash', 10_040, 10_000, '1', EMPTY_CLEARING, null, 2)).toBeNull();
  });

  it('reads the sale\'s rows and sends them back', () => {
    const rows = rowsOfSale({ payments: [{ payment_method: 'bank', amount: '5.00', fund: 3 }, { payment_method: 'clearing', amount: '2.50', clearing_supplier: 4, customer_paid_via: 'wallet' }] });
    expect(rows.map((r) => r.method)).toEqual(['bank_transfer', 'clearing']);
    expect(rowsPayload(rows, 2)).toEqual([
      { payment_method: 'bank_transfer', amount: '5.00', fund: '3', return_amount: '0.00', return_fund: null, return_method: null },
      { payment_method: 'clearing', amount: '2.50', fund: null, clearing_supplier: 4, supplier_bank_account: null, customer_paid_via: 'wallet', return_amount: '0.00', return_fund: null, return_method: null },
    ]);
  });
});
