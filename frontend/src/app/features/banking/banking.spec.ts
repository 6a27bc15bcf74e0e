import { describe, expect, it } from 'vitest';
import { toText } from '../../core/money';
import { autoMatch, bankAccounts, BookLine, bookLines, daysApart, reconciliationSummary, toggleMatch } from './bank-matching';
import { returnPeriodRange, returnState, suggestedReference } from './bank-return-rules';
import { importStatement, readStatementAmount, splitStatementLine, StatementLine } from './statement-csv';

describe('statement amounts', () => {
  it.each([
    ['1,200.00', '1200.00'], ['(1,200.00)', '-1200.00'], ['350-', '-350.00'], ['١٢٣٫٥٠', '123.50'], ['ILS 99.5', '99.50'], ['usd 10', '10.00'],
    ['₪ 1 500', '1500.00'], ['250 د.أ', '250.00'], ['٬١٠٠٠', '1000.00'], ['', '0.00'], ['-0.01', '-0.01'], ['.5', '0.50'],
  ])('%s reads %s', (raw, want) => {
    expect(toText(readStatementAmount(raw)!, 2)).toBe(want);
  });

  it.each(['abc', '12a', '1.2.3', 'ILSX 5'])('%s is not an amount', (raw) => {
    expect(readStatementAmount(raw)).toBeNull();
  });

  it('splits on , ; and tab with quoted fields and doubled quotes', () => {
    expect(splitStatementLine('2026-01-05;"رسوم, شهرية ""خاصة""";(1,200.00)')).toEqual(['2026-01-05', 'رسوم, شهرية "خاصة"', '(1,200.00)']);
    expect(splitStatementLine('a\tb\t c ')).toEqual(['a', 'b', 'c']);
  });
});

describe('statement import', () => {
  it('reads the edge-case line as one withdrawal of 1200.00', () => {
    const r = importStatement('\uFEFFالتاريخ;البيان;المبلغ\n2026-01-05;"تحويل, صادر";(1,200.00)\n');
    expect(r.lines).toEqual([{ id: 'csv-2', date: '2026-01-05', description: 'تحويل, صادر', debit: '1200.00', credit: '0.00', is_matched: false, matched_with: null }]);
    expect(r.message).toBe('استُورد 1 حركة من كشف البنك');
  });

  it('takes four columns as withdrawal and deposit, drops zero lines, counts unreadable amounts', () => {
    const r = importStatement('date,desc,out,in\n2026-01-01,,0,500\n2026-01-02,رسوم,-15,0\n2026-01-03,صفر,0,0\n2026-01-04,خطأ,abc,0\nقصير,سطر');
    expect(r.lines.map((l) => [l.description, l.debit, l.credit])).toEqual([['حركة كشف حساب', '0.00', '500.00'], ['رسوم', '15.00', '0.00']]);
    expect(r.unreadable).toBe(1);
    expect(r.message).toBe('استُورد 2 حركة من كشف البنك — 1 سطر تعذّرت قراءة مبلغه');
  });

  it.each(['', '\uFEFF', 'header only\n', '\uFEFFa,b,c\n\n'])('%j has no lines', (text) => {
    const r = importStatement(text);
    expect(r.lines).toEqual([]);
    expect(r.message).toBe('تعذّر قراءة حركات من الملف — راجع ترتيب الأعمدة');
  });
});

const book = (id: string, date: string, debit: string, credit = '0.00'): BookLine =>
  ({ id, date, entry_number: 'JV-1', description: '', debit, credit, is_matched: false, matched_with: null });
const line = (id: string, date: string, debit: string, credit: string): StatementLine =>
  ({ id, date, description: '', debit, credit, is_matched: false, matched_with: null });

describe('automatic matching', () => {
  it('takes the nearest of same-amount lines within ten days, never one 11 days away', () => {
    const r = autoMatch([line('csv-2', '2026-01-20', '0.00', '300.00'), line('csv-3', '2026-01-20', '0.00', '75.00')],
      [book('a', '2026-01-12T12:00:00Z', '300'), book('b', '2026-01-17', '300.000'), book('c', '2026-01-09', '75.00')]);
    expect(r.matched).toBe(1);
    expect(r.statement[0].matched_with).toBe('b');
    expect(r.book.find((l) => l.id === 'b')!.matched_with).toBe('csv-2');
    expect(r.book.find((l) => l.id === 'c')!.is_matched).toBe(false);
  });

  it('matches a withdrawal to a credit only, in exact decimals, first on a tie', () => {
    const r = autoMatch([line('csv-2', '2026-01-10', '100.10', '0.00')],
      [book('debit', '2026-01-10', '100.10'), book('near', '2026-01-09', '0', '100.1'), book('tie', '2026-01-11', '0', '100.10'), book('off', '2026-01-10', '0', '100.09')]);
    expect(r.statement[0].matched_with).toBe('near');
  });

  it('days between dates ignore the time of day', () => {
    expect(daysApart('2026-01-01', '2026-01-11T23:00:00Z')).toBe(10);
    expect(daysApart('x', '2026-01-01')).toBeNull();
  });
});

describe('reconciliation summary', () => {
  it('adjusts both sides and balances exactly', () => {
    const statement = [line('s1', '2026-01-01', '0.00', '0.10'), line('s2', '2026-01-01', '0.20', '0.00')];
    const books = [book('g1', '2026-01-01', '0.30'), book('g2', '2026-01-01', '0', '0.70')];
    const s = reconciliationSummary(statement, books, '1000.30', '1000.60');
    expect(s).toEqual({ depositsInTransit: '0.30', outstandingPayments: '0.70', unrecordedCredits: '0.10', unrecordedDebits: '0.20',
      adjustedBank: '999.90', adjustedBook: '1000.50', variance: '-0.60', balanced: false });
    expect(reconciliationSummary([], [], '12.5', '12.50').balanced).toBe(true);
  });

  it('unticking a matched line frees its partner', () => {
    const m = autoMatch([line('s1', '2026-01-01', '0.00', '5.00')], [book('g1', '2026-01-02', '5.00')]);
    const t = toggleMatch(m.statement, m.book, 'book', 'g1');
    expect([t.statement[0].is_matched, t.book[0].is_matched]).toEqual([false, false]);
  });
});

describe('bank accounts and ledger lines', () => {
  it('keeps asset accounts under 1112 or named as a bank', () => {
    const a = (code: string, name: string, account_type = 'asset') => ({ id: code, code, name, account_type, parent: null, is_postable: true, is_active: true }) as never;
    expect(bankAccounts([a('1101', 'الخزنة'), a('1102', 'البنك'), a('11120', 'حساب جارٍ'), a('1150', 'Bank of X'), a('2101', 'قرض البنك', 'liability')]).map((x: { code: string }) => x.code))
      .toEqual(['1102', '11120', '1150']);
  });

  it('names ledger lines and their entries', () => {
    const lines = bookLines({ account: {} as never, opening_balance: '0', closing_balance: '0', lines: [
      { entry_id: 1, entry_number: '7', date: '2026-01-01', description: '', debit: '5', credit: '0', balance: '5', source_type: null, source_id: null },
      { entry_id: 3, entry_number: 'JE-0009', date: '2026-01-03', description: 'x', debit: '1', credit: '0', balance: '4.5', source_type: null, source_id: null },
      { entry_id: 2, entry_number: '', date: '2026-01-02', description: 'رسوم', debit: '0', credit: '1.5', balance: '3.5', source_type: null, source_id: null },
    ] });
    expect(lines.map((l) => [l.id, l.entry_number, l.description, l.debit, l.credit])).toEqual([['gl-0', 'JV-7', 'حركة دفتريّة', '5.00', '0.00'], ['gl-1', 'JE-0009', 'x', '1.00', '0.00'], ['gl-2', '—', 'رسوم', '0.00', '1.50']]);
  });
});

describe('bank returns', () => {
  it.each([
    ['today', { start_date: '2026-03-31', end_date: '2026-03-31' }], ['yesterday', { start_date: '2026-03-30', end_date: '2026-03-30' }],
    ['week', { start_date: '2026-03-24', end_date: '2026-03-31' }], ['month', { start_date: '2026-02-28', end_date: '2026-03-31' }], ['all', {}],
  ] as const)('%s from the shop day', (period, want) => {
    expect(returnPeriodRange(period, '2026-03-31')).toEqual(want);
  });

  it('states and suggested references', () => {
    expect(returnState({ is_transferred: false })).toBe('بانتظار التحويل');
    expect(returnState({ is_transferred: true, transfer_reference: ' TR-9 ' })).toBe('تم التحويل — مرجع: TR-9');
    expect(suggestedReference({ transfer_reference: '', reference_number: 'PS12' })).toBe('PS12');
  });
});
