import { describe, expect, it } from 'vitest';
import { PROFILE_METHODS, PROFILE_PAYMENT_TYPES, profileLabel } from './supplier-profile';
import { isPdf, printMethodLabel, supplierVoucherRecord, voucherClearingSummary, voucherImage } from './voucher-print';

describe('a supplier payment voucher as it prints', () => {
  it.each([['cash', 'نقداً (كاش)'], ['check', 'شيك بنكي'], ['clearing', 'دفعة مقاصة مباشرة من زبون'], ['offset', 'مقاصّة بين الحسابين'], ['wire', 'wire']])(
    '%s reads %s', (method, label) => expect(printMethodLabel(method)).toBe(label));

  it.each([
    ['every part', { clearing_info: { payer_name: 'خليل العطاري', source_serial: 'REC-00004', bank_account_name: 'بنك فلسطين', customer_paid_via: 'wallet' } },
      'من الزبون: خليل العطاري · (REC-00004) · بنك فلسطين · محفظة إلكترونية'],
    ['the server\'s own label for the way', { clearing_info: { payer_name: 'هدى', customer_paid_via: 'x', customer_paid_via_label: 'طريقة أخرى' } }, 'من الزبون: هدى · طريقة أخرى'],
    ['nothing known', {}, ''],
  ])('clearing details with %s', (_, v, text) => expect(voucherClearingSummary(v)).toBe(text));

  it('takes the voucher\'s picture, else its clearing\'s; a PDF is not drawn', () => {
    expect(voucherImage({ receipt_image: '/a.jpg', clearing_info: { receipt_image: '/b.jpg' } })).toBe('/a.jpg');
    expect(voucherImage({ clearing_info: { receipt_image: '/b.jpg' } })).toBe('/b.jpg');
    expect([isPdf('/m/notice.PDF'), isPdf('/m/notice.pdf?x=1'), isPdf('/m/notice.jpg')]).toEqual([true, true, false]);
  });

  it('gives the printer the cheque number as reference, no zero discount, and the picture only when asked', () => {
    const v = { serial: 'SPAY-00002', supplier_name: '', amount: '350.00', discount: '0.00', payment_method: 'check', check_number: '7788', payment_date: '2026-12-20', balance_before: '1200.00', balance_after: '850.00' };
    const record = supplierVoucherRecord(v, null);
    expect(record).toMatchObject({ type: 'payment', party: 'supplier', partyName: 'المورّد', serial: 'SPAY-00002', externalReference: '7788', method: 'check', clearingSummary: '', balanceAfter: '850.00' });
    expect('discount' in record || 'attachmentImage' in record).toBe(false);
    expect(supplierVoucherRecord({ ...v, discount: '5.00' }, 'blob:x')).toMatchObject({ discount: '5.00', attachmentImage: 'blob:x' });
  });
});

describe('the supplier profile\'s labels', () => {
  it.each([
    [PROFILE_PAYMENT_TYPES, 'bank_transfer', 'بنكي'], [PROFILE_PAYMENT_TYPES, 'mixed', 'مختلط'], [PROFILE_METHODS, 'cheque', 'شيك'],
    [PROFILE_METHODS, 'clearing', 'مقاصة'], [PROFILE_METHODS, 'wire', 'wire'], [PROFILE_METHODS, '', '—'], [PROFILE_PAYMENT_TYPES, null, '—'],
  ])('%#: %s reads %s', (labels, value, text) => expect(profileLabel(labels, value)).toBe(text));
});
