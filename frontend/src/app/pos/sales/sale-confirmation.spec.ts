import { describe, expect, it } from 'vitest';
import { moneyToText } from '../../core/money';
import { clientBalanceText, methodLabel, saleConfirmation } from './sale-confirmation';

const format = (t: number) => moneyToText(t, 2);
const base = {
  total: 53500, discount: 0, received: 0, change: 0, note: '', internalNote: '', client: null, format,
  lines: [{ name: 'شاي أخضر', quantity: 2, total: 25000 }, { name: 'جبنة نابلسية', quantity: 0.75, unit: 'كغ', total: 28500 }],
  payments: [{ method: 'cash', amount: '53.50', fund: 1 }],
  fundName: (l: { fund: unknown; method: string }) => (l.method === 'clearing' ? 'شركة الأمل للتوريد' : l.fund === 1 ? 'الصندوق الرئيسي' : l.fund === 3 ? 'بنك فلسطين' : null),
};
const rows = (r: ReturnType<typeof saleConfirmation>) => r.rows!.map((x) => [x.label, x.value, !!x.strong]);

describe('the sale confirmation', () => {
  it('a cash sale with change: headline, lines, one method with its fund, received and change', () => {
    const r = saleConfirmation({ ...base, received: 100000, change: 46500 });
    expect([r.title, r.message, r.confirmLabel, r.cancelLabel]).toEqual(['تأكيد فاتورة البيع', 'بيع بـ 53.50 — 2 أصناف نقداً', 'تأكيد الحفظ', 'رجوع للتعديل']);
    expect(rows(r)).toEqual([
      ['الزبون', 'بيع نقدي مباشر', false], ['شاي أخضر', '2 · 25.00', false], ['جبنة نابلسية', '0.75 كغ · 28.50', false],
      ['المجموع', '53.50', true], ['الطريقة', 'نقدي ← الصندوق الرئيسي', false], ['المستلَم', '100.00', false], ['الباقي للزبون', '46.50', true],
    ]);
  });

  it('a client\'s card and credit sale: one row per part, the credit part raising the balance after', () => {
    const r = saleConfirmation({
      ...base, client: { name: 'سارة النابلسي', balance: 150000 }, discount: 1500, note: ' للتوصيل ', approving: true,
      lines: [{ name: 'أرز بسمتي', quantity: 1, total: 18000 }],
      payments: [{ method: 'card', amount: '13.00', fund: 3 }, { method: 'credit', amount: '5.00', fund: null }, { method: 'cash', amount: '0.00', fund: 1 }],
    });
    expect([r.title, r.message, r.confirmLabel]).toEqual(['تأكيد اعتماد الفاتورة', 'بيع بـ 53.50 — 1 صنف إلى سارة النابلسي', 'تأكيد الاعتماد']);
    expect(rows(r).slice(2)).toEqual([
      ['الخصم', '1.50', false], ['المجموع', '53.50', true], ['بطاقة', 'بنك فلسطين · 13.00', false], ['على الحساب', '5.00', false],
      ['ملاحظات', 'للتوصيل', false], ['الرصيد قبل', '150.00 عليه', false], ['الرصيد بعد', '155.00 عليه', true],
    ]);
  });

  it('shows eight lines and sums the rest; a clearing part names its supplier', () => {
    const lines = Array.from({ length: 10 }, (_, k) => ({ name: `صنف ${k + 1}`, quantity: 1, total: 1000 * (k + 1) }));
    const r = saleConfirmation({ ...base, lines, payments: [{ method: 'clearing', amount: '53.50', fund: null }] });
    const labels = r.rows!.map((x) => x.label);
    expect(labels.slice(1, 10)).toEqual([...lines.slice(0, 8).map((l) => l.name), 'و2 أصناف أخرى']);
    expect(r.rows![9].value).toBe('19.00');
    expect(rows(r).at(-1)).toEqual(['الطريقة', 'مقاصة ← شركة الأمل للتوريد', false]);
    const one = saleConfirmation({ ...base, lines: lines.slice(0, 9) });
    expect(one.rows![9].label).toBe('و1 صنف آخر');
  });

  it.each([
    [0, 'صفر — الحساب مُصفّى'], [150000, '150.00 عليه'], [-20000, '20.00 له'],
  ])('balance %d reads %s', (balance, text) => {
    expect(clientBalanceText(balance, format)).toBe(text);
  });

  it.each([['cash', 'نقدي'], ['bank_transfer', 'حوالة بنكية'], ['cheque', 'شيك'], ['clearing', 'مقاصة'], ['voucher', 'voucher'], ['', 'نقدي']])(
    'method %s reads %s', (m, label) => expect(methodLabel(m)).toBe(label));
});
