import { describe, expect, it } from 'vitest';
import { documentPaymentLabel, labelWithDetail, opensDrawer, receiptPaymentLabel } from './payment-labels';

describe('payment labels', () => {
  it.each([
    ['cash', 'نقداً', 'نقدي'],
    ['bank', 'حساب بنكي', 'بنكي'],
    ['bank_transfer', 'تحويل / محفظة', 'حوالة / محفظة'],
    ['credit', 'آجل (على الحساب)', 'آجل / ذمم'],
    ['check', 'شيك', 'check'],
    ['voucher', 'voucher', 'voucher'],
    ['', '-', '-'],
    [undefined, 'نقداً', '-'],
  ])('%s: receipt %s, document %s', (code, onReceipt, onDocument) => {
    expect(receiptPaymentLabel(code)).toBe(onReceipt);
    expect(documentPaymentLabel(code)).toBe(onDocument);
  });

  it.each([
    ['card', 'بطاقة', 'بنك القدس', 'بطاقة — بنك القدس'],
    ['cash', 'نقداً', 'الصندوق', 'نقداً'],
    ['credit', 'آجل', 'ذمم', 'آجل'],
    ['mixed', 'دفع متعدّد', 'x', 'دفع متعدّد'],
    ['clearing', 'مقاصة', 'مقاصة', 'مقاصة'],
    ['bank', 'حساب بنكي', '  ', 'حساب بنكي'],
  ])('%s with detail %s', (code, label, detail, shown) => {
    expect(labelWithDetail(code, label, detail)).toBe(shown);
  });
});

describe('drawer pulse rule', () => {
  it.each([
    ['cash', [], true],
    [undefined, [], true],
    [null, [], true],
    ['card', [], false],
    ['credit', [], false],
    ['mixed', [{ method: 'card', amount: '10' }, { method: 'cash', amount: '0.001' }], true],
    ['mixed', [{ method: 'card', amount: '10' }, { method: 'cash', amount: '0' }], false],
    ['mixed', [{ method: 'card', amount: '10' }], false],
  ])('payment %s with %j opens the drawer: %s', (paymentType, paymentsBreakdown, opens) => {
    expect(opensDrawer({ paymentType, paymentsBreakdown })).toBe(opens);
  });
});
