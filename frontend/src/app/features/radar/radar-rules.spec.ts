import { describe, expect, it } from 'vitest';
import {
  daysFilter, evidenceRows, learnBody, marginText, materialAmountText, minScore, operationLabel, operationParams, relativeTime, ruleLabel, sensitivityMode, sourceRoute,
} from './radar-rules';
import { previewKindOf } from './radar-rules';

describe('radar rules', () => {
  it('computes the minimum score in integers for every sensitivity', () => {
    const expected = (s: number) => Math.min(85, Math.max(15, 85 - Math.floor((7 * s + 5) / 10)));
    for (let s = 0; s <= 100; s++) expect(minScore(s)).toBe(expected(s));
    expect([0, 45, 50, 85, 100].map(minScore)).toEqual([85, 53, 50, 25, 15]);
    expect(minScore(-4)).toBe(85);
    expect(minScore(250)).toBe(15);
  });

  it.each<[number, string]>([[35, 'هادئ — الحالات الكبيرة والأهم فقط'], [36, 'متوازن — الإعداد الافتراضي للسوق'], [65, 'دقيق — يلتقط الفروق الصغيرة أيضاً']])(
    'sensitivity %i reads %s', (s, text) => expect(sensitivityMode(s)).toBe(text));

  it.each<[string | null, string | null, string]>([
    ['S06_SILENT_BELOW_COST', null, 'بيع بأقل من التكلفة'], ['S06_SILENT_BELOW_COST', 'من الخادم', 'من الخادم'], ['P05', null, 'احتمال فاتورة شراء مكرّرة'],
    ['قاعدة محلية', null, 'قاعدة محلية'], ['X99', null, 'تنبيه متابعة'], [null, null, 'تنبيه متابعة'],
  ])('rule %j', (code, own, out) => expect(ruleLabel(code, own)).toBe(out));

  it('relative times', () => {
    const now = Date.parse('2026-01-10T12:00:00Z');
    expect(['2026-01-10T11:59:30Z', '2026-01-10T11:15:00Z', '2026-01-10T07:00:00Z', '2026-01-07T12:00:00Z', 'x'].map((t) => relativeTime(t, now)))
      .toEqual(['الآن', 'منذ 45 د', 'منذ 5 س', 'منذ 3 ي', '']);
  });

  it('formats evidence: money, percentages, booleans, payment labels, warehouse lists; unknown and internal fields left out', () => {
    const rows = evidenceRows({ evidence: {
      amount: '1250.00', gap_pct: 21.73913, sells_at_loss: true, payment_type: 'credit', loss_amount: '36.5', ratio: '6.94444',
      stock_quantity: [{ warehouse: 'المعرض', quantity: -4 }, { warehouse: 'الفرع', quantity: 2 }], metric_key: 'k', product_id: 7, unknown_field: 'x', client_name: '',
    } }, (v) => `${v} ₪`);
    expect(rows).toEqual([
      { label: 'المبلغ', value: '1250.00 ₪' }, { label: 'نسبة الفرق', value: '21.74%' }, { label: 'يباع بخسارة', value: 'نعم' },
      { label: 'طريقة الدفع', value: 'آجل (ذمم)' }, { label: 'مبلغ الخسارة', value: '36.5 ₪' }, { label: 'النسبة', value: '6.94' },
      { label: 'الكمية بالمخزون', value: 'المعرض: -4، الفرع: 2' },
    ]);
    expect(evidenceRows({ evidence_display: [{ label: 'أ', value: '1' }, { label: 'ب', value: '' }], evidence: { amount: 1 } }, String)).toEqual([{ label: 'أ', value: '1' }]);
  });

  it('opens sources as in-app paths; the till\'s route by the user\'s rights', () => {
    const can = (codes: string[]) => (c: string) => codes.includes(c);
    expect(sourceRoute('/sales/pos?x=1', 31, can(['sales.edit']))).toBe('/sales/31/edit');
    expect(sourceRoute('/sales/pos', 31, can(['reports.view']))).toBe('/reports/daily-sales');
    expect(sourceRoute('/sales/pos', 31, can([]))).toBe('/');
    expect(sourceRoute('https://evil.test/x', 1, can([]))).toBeNull();
    expect(sourceRoute('//evil.test', 1, can([]))).toBeNull();
    expect(sourceRoute('/purchases/12', 12, can([]))).toBe('/purchases/12');
  });

  it.each<[('permanent' | 'seasonal'), number, string, { expires_days: number | null; ceiling_value: number | null }]>([
    ['seasonal', 60, '', { expires_days: 60, ceiling_value: null }], ['permanent', 60, '250', { expires_days: null, ceiling_value: 250 }],
    ['seasonal', 30, '0', { expires_days: 30, ceiling_value: null }], ['seasonal', 90, 'abc', { expires_days: 90, ceiling_value: null }],
    ['seasonal', 45, '-3', { expires_days: 30, ceiling_value: null }],
  ])('learning %s %i ceiling %j', (scope, days, ceiling, out) => expect(learnBody(scope, days, ceiling, ' ')).toMatchObject({ scope, ...out, note: '' }));

  it('days, material amounts at the shop decimals, labels and margins', () => {
    expect([7, '30', 0, -2, 1.5, 'x'].map(daysFilter)).toEqual([7, 30, null, null, null, null]);
    expect(materialAmountText('20', 2)).toBe('20.00');
    expect(materialAmountText('20.125', 3)).toBe('20.125');
    expect(materialAmountText('20.6', 0)).toBe('21');
    expect(materialAmountText('-1', 2)).toBeNull();
    expect(operationLabel('sale', true)).toBe('إلغاء بيعة');
    expect(operationLabel('weird', false)).toBe('عملية');
    expect(marginText(16.84)).toBe('16.8%');
  });

  it('sends operation filters without empty or "all" values', () => {
    expect(operationParams({ search: '', type: 'sale', method: 'all', date_range: 'week', radar_only: true, date_from: '2026-01-01' }, { page: 2, pageSize: 30 }))
      .toEqual({ type: 'sale', date_range: 'week', radar_only: '1', page: '2', page_size: '30' });
    expect(operationParams({ date_range: 'custom', date_from: '2026-01-01', date_to: '2026-01-05', radar_only: false }))
      .toEqual({ date_range: 'all', date_from: '2026-01-01', date_to: '2026-01-05' });
  });
});

describe('the operations panel\'s documents', () => {
  it.each([['sale', 'sale'], ['payment', 'client_payment'], ['supplier_payment', 'supplier_payment'], ['purchase_return', 'purchase_return'], ['transfer', null], [undefined, null]])(
    'a %s opens as %s', (type, kind) => expect(previewKindOf(type)).toBe(kind));
});
