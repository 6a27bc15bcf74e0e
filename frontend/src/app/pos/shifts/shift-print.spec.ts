import { describe, expect, it } from 'vitest';
import { shiftThermalReport } from '../../printing/pdf/documents/shift-report';
import { fixedContext } from '../../printing/pdf/testing/fixtures';
import { zReportRecord } from './shift-print.service';
import { ShiftReport } from '../../domain/shifts/shift-types';

const report = (o: Partial<ShiftReport> = {}, shift: Partial<ShiftReport['shift']> = {}): ShiftReport => ({
  shift: { id: 9, shift_number: 102, status: 'closed', user_name: 'سارة', opened_at: '2026-03-14T05:00:00Z', closed_at: '2026-03-14T13:00:00Z', opening_float: '100.00', ...shift },
  snapshot: { expected_cash: '250.00', total_cash_sales: '180.00', total_bank_sales: '40.00', total_credit_sales: '0.00', total_drawer_add: '20.00', total_drawer_drop: '50.00', counted_cash: '245.00', documents_count: 7 },
  recomputed: null,
  ...o,
});

describe('the Z report on the thermal paper', () => {
  it('takes the shift\'s figures under the report\'s names', () => {
    expect(zReportRecord(report())).toEqual({
      id: 102, cashier_name: 'سارة', opened_at: '2026-03-14T05:00:00Z', closed_at: '2026-03-14T13:00:00Z', opening_balance: '100.00',
      cash_sales: '180.00', bank_sales: '40.00', credit_sales: '0.00', cash_in: '20.00', cash_out: '50.00', sales_count: 7,
      expected_cash: '250.00', counted_cash: '245.00', variance_hidden: false,
    });
  });

  it.each([
    ['figures hidden from the cashier', report({ figures_hidden: true }), null, true],
    ['the variance hidden', report({ variance_hidden: true }), '250.00', true],
    ['a shift that hides its own figures', report({}, { figures_hidden: true }), null, true],
  ])('%s', (_name, r, expected, hidden) => {
    const z = zReportRecord(r);
    expect(z['expected_cash']).toBe(expected);
    expect(z['variance_hidden']).toBe(hidden);
    expect(z['counted_cash']).toBe('245.00');
  });

  it('an open shift has no count', () => {
    expect(zReportRecord(report({ snapshot: { expected_cash: '10' } }, { counted_cash: null }))['counted_cash']).toBeNull();
  });
});

describe('the thermal shift report of hidden figures', () => {
  it.each([
    ['every figure shown', {}, ['المتوقع في الصندوق', 'المعدود الفعلي', 'الفارق (عجز)']],
    ['figures hidden', { figures_hidden: true }, ['المعدود الفعلي']],
    ['the variance hidden', { variance_hidden: true }, ['المتوقع في الصندوق', 'المعدود الفعلي']],
  ])('%s', (_name, o, rows) => {
    const def = JSON.stringify(shiftThermalReport(fixedContext(), zReportRecord(report(o))));
    expect(['المتوقع في الصندوق', 'المعدود الفعلي', 'الفارق (عجز)'].filter((r) => def.includes(r))).toEqual(rows);
  });
});
