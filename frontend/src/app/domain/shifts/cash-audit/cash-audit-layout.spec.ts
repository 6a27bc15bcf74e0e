import { describe, expect, it } from 'vitest';
import { auditBody } from '../../../pos/shifts/cash-audit/cash-audit-html';
import { a4PreviewScale, auditSections, detailTables, limitRows } from './cash-audit-layout';

const rows = (n: number) => Array.from({ length: n }, (_, i) => ({ category: 'ضيافة', statement: `بند ${i + 1}`, note: '', amount: (i + 1).toFixed(2) }));

describe('the cash audit layout', () => {
  it.each([
    [18, 18, null],
    [20, 18, { label: '+2 بنداً أخرى', sum: '39.00' }],
    [0, 0, null],
  ])('a table of %i rows keeps %i', (n, kept, rest) => {
    const r = limitRows(rows(n), 2);
    expect(r.kept).toHaveLength(kept);
    expect(r.rest).toEqual(rest);
  });

  it('prints the 18 kept rows and one summary row with the sum of the others', () => {
    const html = auditBody({ details: { cash_expenses: rows(20) } }, 'voucher2', { decimals: 2, money: String });
    expect(html.match(/class="detail-row"/g)).toHaveLength(18);
    expect(html).toMatch(/<tr class="rest-row"><td colspan="3">\+2 بنداً أخرى<\/td><td class="num">39\.00<\/td>/);
  });

  it('adds the branch column only when the payload names shops', () => {
    const p = { meta: { shops: ['الخليل'] }, details: { suppliers: [{ shop_name: 'الخليل', supplier: 'الأمل', reference: 'R1', payment_method: 'cash', amount: '5' }] } };
    const suppliers = detailTables(p, 2)[3];
    expect(suppliers.headers).toEqual(['الفرع', 'المورد', 'المرجع', 'الطريقة', 'المبلغ']);
    expect(suppliers.rows[0]).toEqual(['الخليل', 'الأمل', 'R1', 'cash', '5.00']);
    expect(detailTables({ details: {} }, 2)[3].headers[0]).toBe('المورد');
  });

  it('reconciles the cash: sales and collections in, expenses, payroll and suppliers out; exchange and clearing lines only when positive', () => {
    const s = auditSections({
      sales: { cash: '100', bank: '50', credit: '20', clearing: '0', net: '170', exchange_in: '2.5', exchange_out: '0' },
      expenses: { cash: '10', bank: '5' }, payroll: { cash: '7' }, suppliers: { cash: '3', bank: '1' },
      collections: { cash: '25', bank: '4' }, remaining: { cash: '105', bank: '48' },
    }, 2);
    expect(s.sales.lines.map((l) => l.label)).toEqual(['مبيعات نقدية', 'فروقات صرف مقبوضة', 'مبيعات بنكية', 'مبيعات آجلة', 'صافي المبيعات']);
    expect(s.grand.lines.map((l) => l.value)).toEqual(['125.00', '10.00', '7.00', '3.00', '105.00', '48.00', '153.00']);
    expect(s.debts.lines.at(-1)?.value).toBe('29.00');
  });

  it.each([[1123, 0.94], [800, 1], [2000, 0.8], [0, 1]])('scales an A4 page of %i px to %f', (h, scale) => {
    expect(a4PreviewScale(h)).toBeCloseTo(scale, 2);
  });
});
