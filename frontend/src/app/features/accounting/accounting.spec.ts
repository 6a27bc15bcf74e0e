import { describe, expect, it } from 'vitest';
import { Account } from '../../domain/accounting/accounting-types';
import { filterTree } from './account-tree';
import { refusalText } from './accounting-errors';
import { DraftLine, emptyLine, entryBody, entryProblem, entryTotals, typeSide } from './manual-entry-rules';
import { canReverse, referenceLabel, referenceTypeOf } from './reference-types';
import { entityLabel, fxPostedText, readFxPreview } from './fx-revaluation-rules';
import { capitalSection, donutParts } from './capital-rules';
import { donutArcs } from '../../shared/chart/donut-chart';

const line = (account_id: string, debit: string, credit: string): DraftLine => ({ ...emptyLine(), account_id, debit, credit });

describe('manual entry', () => {
  it.each([
    // [decimals, debit, credit, balanced, difference in thousandths]
    [2, '100.004', '100', true, 0],
    [3, '100.004', '100', false, 4],
    [2, '100.005', '100', false, 10],
    [0, '100.4', '100', true, 0],
    [0, '100.5', '100', false, 1000],
    [2, '0', '0', false, 0],
    [2, '٠٫١', '0.1', true, 0],
    [3, '0.1', '0.03', false, 70],
  ] as const)('at %i decimals %s against %s: balanced %s', (decimals, debit, credit, balanced, difference) => {
    const t = entryTotals([line('12', debit, ''), line('41', '', credit)], decimals);
    expect([t.balanced, t.difference]).toEqual([balanced, difference]);
  });

  it('sums exactly where floating point would not (0.1 + 0.2 against 0.3)', () => {
    expect(entryTotals([line('1', '0.1', ''), line('2', '0.2', ''), line('3', '', '0.3')], 2).balanced).toBe(true);
  });

  it('a positive side clears the other; a negative one becomes 0 and keeps it', () => {
    const both = typeSide(line('1', '', '7'), 'debit', '5');
    expect([both.debit, both.credit]).toEqual(['5', '']);
    const negative = typeSide(line('1', '', '7'), 'debit', '-5');
    expect([negative.debit, negative.credit]).toEqual(['0', '7']);
  });

  it.each([
    [{ description: ' ' }, 'اكتب بيان القيد.'],
    [{ lines: [line('1', '5', '')] }, 'القيد يحتاج سطرين على الأقل.'],
    [{ lines: [line('', '5', ''), line('2', '', '5')] }, 'السطر 1: اختر الحساب.'],
    [{ lines: [line('1', '5', '5'), line('2', '', '5')] }, 'السطر 1: أدخل المبلغ في المدين أو الدائن فقط.'],
    [{ lines: [line('1', '5', ''), line('2', '', 'abc')] }, 'السطر 2: مبلغ غير صالح.'],
    [{ lines: [line('1', '5', ''), line('2', '', '4')] }, 'القيد غير متوازن'],
    [{}, null],
  ])('refuses %j with its reason', (patch, problem) => {
    const entry = { entry_date: '2026-03-01', reference_number: '', description: 'تسوية', status: 'posted' as const, lines: [line('1', '5', ''), line('2', '', '5')], ...patch };
    expect(entryProblem(entry, 2)).toBe(problem);
  });

  it('sends amounts at the shop\'s decimals and the day as 12:00 in the shop\'s zone, not UTC midnight', () => {
    const body = entryBody({ entry_date: '2026-03-01', reference_number: ' R-1 ', description: ' تسوية ', status: 'posted', lines: [line('12', '100.004', ''), line('41', '', '100')] },
      2, 'Asia/Hebron', 'u-1');
    expect(body.entry_date).toBe('2026-03-01T10:00:00.000Z');
    expect(body.lines.map((l) => [l.debit, l.credit, l.description, l.warehouse])).toEqual([['100.00', '0.00', 'تسوية', null], ['0.00', '100.00', 'تسوية', null]]);
    expect([body.reference_number, body.client_uuid]).toEqual(['R-1', 'u-1']);
  });
});

describe('journal', () => {
  it.each([
    [{ reference_type: 'cheque', source_type: 'sales.QuickSale' }, 'cheque', 'شيك'],
    [{ reverses: 7, source_type: 'ledger.ManualEntry' }, 'reversal', 'قيد عكسي'],
    [{ source_type: 'hr.SalaryPayment' }, 'payroll_accrual', 'استحقاق رواتب'],
    [{ source_type: 'assets.AssetDepreciation' }, 'depreciation', 'إهلاك أصل'],
    [{ source_type: 'shop.Unknown' }, 'shop.Unknown', 'shop.Unknown'],
    [{}, '', ''],
  ])('the reference type of %j is %s', (entry, type, label) => {
    expect(referenceTypeOf(entry)).toBe(type);
    expect(referenceLabel(type)).toBe(label);
  });

  it.each([
    [{ source_type: 'ledger.ManualEntry', status: 'posted' }, true],
    [{ reference_type: 'manual' }, true],
    [{ reference_type: 'manual', source_type: 'sales.QuickSale' }, false],
    [{ source_type: 'sales.QuickSale', status: 'posted' }, false],
    [{ source_type: 'ledger.ManualEntry', status: 'draft' }, false],
    [{ source_type: 'ledger.ManualEntry', status: 'reversed' }, false],
    [{ source_type: 'ledger.ManualEntry', reverses: 3 }, false],
  ])('reversal offered for %j: %s', (entry, offered) => {
    expect(canReverse(entry)).toBe(offered);
  });

  it('a refusal shows the named field first, an object as its JSON, then any field, else the fallback', () => {
    expect(refusalText({ error: { lines: ['سطر'], detail: 'x' } }, ['lines', 'detail'], 'ف')).toBe('سطر');
    expect(refusalText({ error: { lines: { 0: 'bad' } } }, ['lines'], 'ف')).toBe('{"0":"bad"}');
    expect(refusalText({ error: { end_date: ['نهاية'] } }, ['error', 'detail'], 'ف', true)).toBe('نهاية');
    expect(refusalText({ status: 0 }, ['detail'], 'ف')).toBe('ف');
  });
});

describe('chart of accounts filter', () => {
  const acc = (id: number, code: string, name: string, account_type: Account['account_type'], children: Account[] = []): Account =>
    ({ id, code, name, account_type, parent: null, is_postable: !children.length, is_active: true, children });
  const tree = [
    acc(1, '1', 'الأصول', 'asset', [acc(11, '11', 'المتداولة', 'asset', [acc(111, '1101', 'الصندوق', 'asset'), acc(112, '1102', 'Bank', 'asset')])]),
    acc(5, '5', 'المصروفات', 'expense', [acc(51, '5210', 'إيجارات', 'expense')]),
  ];
  const codes = (q: string, type = '') => filterTree(tree, q, type).map((r) => `${r.account.code}@${r.depth}`);

  it.each([
    ['', '', ['1@0', '11@1', '1101@2', '1102@2', '5@0', '5210@1']],
    ['صندوق', '', ['1@0', '11@1', '1101@2']],
    ['BANK', '', ['1@0', '11@1', '1102@2']],
    ['52', '', ['5@0', '5210@1']],
    ['11', 'expense', []],
    ['', 'expense', ['5@0', '5210@1']],
    ['المتداولة', '', ['1@0', '11@1']],
  ])('query %j type %j keeps %j with their ancestors', (q, type, expected) => {
    expect(codes(q, type)).toEqual(expected);
  });
});

describe('currency revaluation preview', () => {
  it('reads the older field names, sums the lines at the base currency\'s decimals when the answer has no totals, and posts only with a difference', () => {
    const p = readFxPreview({ items: [
      { type: 'bank', name: 'بنك الدولار', carrying_base: '740', closing_rate: '3.65', revalued_base: '730', fx_diff: '-10.004' },
      { entity_type: 'supplier', label: 'مورد اليورو', carrying_base_amount: '100', exchange_rate: '4.1', revalued_base_amount: '105.5', diff: '5.5', kind: 'profit' },
      { entity_type: 'fund', entity_name: 'صندوق', difference: '0' },
    ], missing_rates: ['EUR', { currency_code: 'GBP' }] }, 'JOD');
    expect(p.lines.map((l) => [l.entityType, l.entityName, l.book, l.rate, l.kind])).toEqual([
      ['bank', 'بنك الدولار', 740000, '3.65', 'loss'], ['supplier', 'مورد اليورو', 100000, '4.1', 'gain'], ['fund', 'صندوق', 0, '', 'zero']]);
    // JOD keeps three decimals: 10.004 is not rounded to 10.00.
    expect([p.base, p.gain, p.loss, p.net, p.missingRates, p.canPost]).toEqual(['JOD', 5500, 10004, -4504, ['EUR', 'GBP'], true]);
    expect(readFxPreview({ lines: [{ difference: '-10.004' }] }, 'ILS').loss).toBe(10000);
  });

  it.each([
    [{ total_gain: '1.00', total_loss: '3.00', net_fx_diff: '-2.00', lines: [{ difference: '9' }] }, [1000, 3000, -2000]],
    [{ lines: [{ difference: '0', kind: 'zero' }] }, [0, 0, 0]],
  ])('takes the answer\'s totals when given: %j', (answer, totals) => {
    const p = readFxPreview(answer, null);
    expect([p.gain, p.loss, p.net]).toEqual(totals);
    expect(p.base).toBe('ILS');
  });

  it('cannot post when every line is without difference', () => {
    expect(readFxPreview({ base_currency: 'USD', lines: [{ difference: '0' }] }, 'ILS').canPost).toBe(false);
    expect(readFxPreview({}, 'ILS').canPost).toBe(false);
  });

  it.each([
    ['fund', 'صندوق'], ['Cash', 'صندوق'], ['bank', 'صندوق'], ['customer', 'زبون'], ['vendor', 'مورّد'], ['partner', 'partner'], ['', 'حساب'], [null, 'حساب'],
  ])('labels %s as %s', (type, label) => expect(entityLabel(type)).toBe(label));

  it.each([
    [{ message: 'تم.' }, 'تم.'],
    [{ entry_number: 'JE-0009' }, 'تم ترحيل قيد إعادة تقييم فروق العملة (JE-0009) بنجاح.'],
    [{ entry: { entry_number: 'JE-0010' } }, 'تم ترحيل قيد إعادة تقييم فروق العملة (JE-0010) بنجاح.'],
    [{}, 'تم ترحيل قيد إعادة تقييم فروق العملة بنجاح.'],
  ])('success text of %j', (answer, text) => expect(fxPostedText(answer)).toBe(text));
});

describe('capital report parts', () => {
  it.each([
    [{ key: 'cash', label: 'الصندوق', value: '1' }, 'assets'], [{ key: 'bank', label: '', value: 0 }, 'assets'], [{ key: 'cheques', label: '', value: 0 }, 'assets'],
    [{ key: 'inventory', label: '', value: 0 }, 'inventory'], [{ key: 'receivables', label: '', value: 0 }, 'receivables'], [{ key: 'payables', label: '', value: 0 }, 'payables'],
    [{ key: 'outgoing_cheques', label: '', value: 0 }, 'liabilities'], [{ key: 'other_liabilities', label: '', value: 0 }, 'liabilities'],
    [{ key: 'net_capital', label: 'صافي رأس المال', value: 0 }, null], [{ label: 'بلا مفتاح', value: 0 }, null], [undefined, null],
  ])('%j scrolls to %s', (part, section) => expect(capitalSection(part)).toBe(section));

  it('slices by magnitude, leaving out parts without value, each starting where the last ended', () => {
    expect(donutArcs([30, 0, -10, Number.NaN, 60])).toEqual([{ index: 0, percent: 30, offset: 0 }, { index: 2, percent: 10, offset: 30 }, { index: 4, percent: 60, offset: 40 }]);
    expect(donutArcs([0, 0])).toEqual([]);
    expect(donutParts([{ label: 'أ', value: '12.345' }, { label: 'ب', value: 'x' }]).map((p) => p.value)).toEqual([12.345, 0]);
  });
});
