import { describe, expect, it } from 'vitest';
import { ibanGroups, matchBank, fundMark } from './bank-directory';
import { fundRowOf, jobNamesFund } from '../../domain/funds/fund-row';
import { fundTotals } from './fund-totals';
import { keptTicks, readActualBalance, reconSummary } from './reconcile-rules';
import { movementCount, reconLabel, reconStatusText, reconTone, signedText } from './reconciliation-texts';
import { dayFigures, statementLines } from './statement-rows';
import { amountProblem, rateFor, rateProblem, readTypedNumber, receivedFor, shortRate, suggestedRate } from './transfer-rules';
import { otherSide, transferFailure } from './fund-transfer';
import { settleText } from './auto-feeds';
import { depositFund } from './deposit-dialog';

describe('bank directory', () => {
  it.each([
    ['البنك الإسلامي العربي', 'aib'],
    ['البنك الاسلامي الفلسطيني — فرع رام الله', 'pib'],
    ['بنك فلسطين', 'bop'],
    ['البنك العربي', 'arabbank'],
    ['بنـــك القدس', 'quds'],
    ['محفظة جوال باي', 'jawwalpay'],
    ['PalPay wallet', 'palpay'],
    ['حساب التوفير', 'other_bank'],
  ])('%s is %s', (name, key) => {
    expect(matchBank(name).key).toBe(key);
  });

  it('marks bank funds only, and groups an IBAN by four', () => {
    expect(fundMark({ fund_type: 'cash', fund_name: 'بنك فلسطين' })).toBeNull();
    expect(fundMark({ fund_type: 'bank', fund_name: 'حساب ما' })?.key).toBe('other_bank');
    expect(ibanGroups(' ps92 pals 0000000004001234567 02')).toBe('PS92 PALS 0000 0000 0400 1234 5670 2');
  });
});

describe('transfer rules', () => {
  it.each<[string, number, string | null]>([
    ['10.005', 2, 'يُسمح بمنزلتين عشريتين كحد أقصى في مبلغ التحويل'],
    ['10.00', 2, null],
    ['١٠٫٥', 2, null],
    ['10,5', 0, 'هذه العملة لا تقبل كسوراً عشرية في مبلغ التحويل'],
    ['1.2345', 3, 'يُسمح بثلاث منازل عشرية كحد أقصى في مبلغ التحويل'],
    ['عشرة', 2, 'أدخل مبلغاً رقمياً صالحاً'],
    ['1e3', 2, 'أدخل مبلغاً رقمياً صالحاً'],
    ['0', 2, 'يجب أن يكون مبلغ التحويل أكبر من صفر'],
  ])('amount %s at %i decimals', (text, decimals, problem) => {
    expect(amountProblem(text, decimals)).toBe(problem);
  });

  it('reads received amounts with their own texts', () => {
    expect(amountProblem('', 2, 'received')).toBe('أدخل المبلغ المستلم');
    expect(amountProblem('2.5', 0, 'received')).toBe('عملة الصندوق المستلم لا تقبل كسوراً عشرية');
  });

  it.each<[string, string | null]>([
    ['', 'أدخل سعر الصرف بين العملتين'],
    ['0.2739726', 'أدخل سعر صرف صالحاً (حتى 6 منازل عشرية)'],
    ['0', 'سعر الصرف يجب أن يكون أكبر من صفر'],
    ['٠٫٢٧٣٩٧٣', null],
  ])('rate %j', (text, problem) => {
    expect(rateProblem(text)).toBe(problem);
  });

  it('suggests source over destination to six decimals and rounds the received amount half away from zero', () => {
    expect(suggestedRate('1.000000', '3.650000')).toBe('0.273973');
    expect(shortRate('3.650000')).toBe('3.65');
    expect(suggestedRate('1', null)).toBeNull();
    expect(receivedFor('36.50', '0.273973', 2)).toBe('10.00');
    expect(receivedFor('10.005', '1', 2)).toBe('10.01');
    expect(receivedFor('100', '0.7089', 3)).toBe('70.890');
    expect(rateFor('10', '36.5')).toBe('0.273973');
    expect(readTypedNumber('٫٥')).toBe('0.5');
    expect(['1,250', '١٬٢٥٠٫٥', '12,5', '۱۰', '1e3', '-5', '15OO', ''].map(readTypedNumber)).toEqual(['1250', '1250.5', '12.5', '10', null, null, null, null]);
  });

  it('moves the other side away from a fund chosen on both, and names the refused field', () => {
    const funds = [{ id: '1' }, { id: '2' }, { id: '3' }] as never;
    expect(otherSide(funds, '2', '1')).toBe('1');
    expect(otherSide(funds, '1', '1')).toBe('2');
    expect(transferFailure({ status: 400, error: { dest_amount: ['مطلوب'] } })).toBe('المبلغ المستلم: مطلوب');
    expect(transferFailure({ status: 500, error: {} })).toBe('فشل التحويل المالي. تأكد من توفر الرصيد الكافي.');
  });
});

describe('reconciliation', () => {
  it.each<[Record<string, unknown>, string, string]>([
    [{ last: null, pending_count: 0, broken_count: 0 }, 'unreconciled', 'لم يُطابَق'],
    [{ last: { difference: '0.00' }, pending_count: 2, broken_count: 0 }, 'unreconciled', 'حركات لم تُطابَق'],
    [{ last: { difference: '0.00' }, pending_count: 0, broken_count: 1 }, 'changed', 'تغيّر بعد المطابقة'],
    [{ last: { difference: '-3.00' }, pending_count: 0, broken_count: 0 }, 'reconciled', 'مطابَق بفرق مسجَّل'],
    [{ last: { difference: '0' }, pending_count: 0, broken_count: 0 }, 'reconciled', 'مطابَق'],
  ])('%j', (row, _state, label) => {
    expect(reconLabel(row as never)).toBe(label);
  });

  it('writes counts, signs, tones and what changed', () => {
    expect([0, 1, 2, 3, 10, 11].map(movementCount)).toEqual(['لا حركات', 'حركة واحدة', 'حركتان', '3 حركات', '10 حركات', '11 حركة']);
    expect([signedText('5'), signedText('-2.5'), signedText('0')]).toEqual(['+5.00', '−2.50', '+0.00']);
    const broken = { status: { intact: false, late: [1, 2], changed: [], removed: [3], drift: '-7.5', prior_drift: '0' }, difference: '0' };
    expect(reconTone(broken)).toBe('broken');
    expect(reconStatusText(broken)).toBe('تغيّرت حركات هذه الفترة بعد المطابقة: حركتان أُضيفت بتاريخٍ داخل الفترة، حركة واحدة حُذفت. رصيد النظام عندها صار يختلف بـ −7.50');
    expect(reconTone({ status: { intact: true, prior_drift: '2' }, difference: '0' })).toBe('shifted');
    expect(reconTone({ status: { intact: true, prior_drift: '0' }, difference: '1' })).toBe('difference');
  });

  it('by lines explains the difference when the actual is the opening plus the ticked lines; by total a difference needs a note', () => {
    const preview = { opening_balance: '50.00', system_balance: '80.00', lines: [{ id: 'a', signed_amount: '40.00' }, { id: 'b', signed_amount: '-10.00' }] };
    expect(reconSummary(preview, '90', 'lines', new Set(['a']))).toMatchObject({ difference: '10.00', expected: '90.00', explained: true, needsNote: false });
    expect(reconSummary(preview, '79', 'total', new Set())).toMatchObject({ difference: '-1.00', needsNote: true });
    expect(reconSummary(preview, readActualBalance('abc'), 'total', new Set())).toBeNull();
    expect(keptTicks(new Set(['a', 'gone']), preview)).toEqual(new Set(['a']));
    expect([readActualBalance('١٬٢٣٤٫٥'), readActualBalance('1,234.50'), readActualBalance('-5'), readActualBalance('خمسة')]).toEqual(['1234.5', '1234.50', '-5', null]);
  });
});

describe('fund rows, totals and statements', () => {
  it('reads mirror rows, and knows which jobs hold a fund', () => {
    expect(fundRowOf({ id: 7, name: 'صندوق', fund_type: 'wallet', is_active: 0, allow_negative_balance: 1, sort_order: '3' }))
      .toMatchObject({ id: '7', fund_name: 'صندوق', fund_type: 'cash', is_active: false, allow_negative_balance: true, sort_order: 3, balance: '0.00' });
    expect(jobNamesFund({ type: 'expense', payload: { fund: 7 } }, '7')).toBe(true);
    expect(jobNamesFund({ type: 'fund_transfer', payload: { source_fund: 1, dest_fund: '7' } }, '7')).toBe(true);
    expect(jobNamesFund({ type: 'sale', payload: { fund: 8 } }, '7')).toBe(false);
  });

  it('totals active funds in the base currency: a foreign fund by its equivalent, else converted, exactly', () => {
    const funds = [
      fundRowOf({ id: 1, fund_type: 'cash', balance: '0.10', today_in: '0.20' }),
      fundRowOf({ id: 2, fund_type: 'cash', balance: '0.20', today_in: '0.10' }),
      fundRowOf({ id: 3, fund_type: 'bank', balance: '100', currency_code: 'USD', base_equivalent_balance: '365.00', today_out: '1' }),
      fundRowOf({ id: 4, fund_type: 'bank', balance: '10', currency_code: 'USD', today_out: '2' }),
      fundRowOf({ id: 5, fund_type: 'cash', balance: '999', is_active: false }),
    ];
    const totals = fundTotals(funds, 'ILS', 2, (a) => (Number(a) * 3.65).toFixed(2), true);
    expect(totals).toEqual({ all: '401.80', cash: '0.30', bank: '401.50', todayIn: '0.30', todayOut: '10.95', active: 4, count: 5 });
  });

  it('puts a day row before each shop day and a reconciliation before its anchor; reversals lower their own side', () => {
    const tx = [
      { id: 't3', date: '2026-03-10T22:30:00Z', signed_amount: '5.00' },
      { id: 't2', date: '2026-03-10T21:00:00Z', signed_amount: '-2.00', is_reversal: true },
      { id: 't1', date: '2026-03-10T10:00:00Z', signed_amount: '-4.00' },
    ];
    const lines = statementLines(tx, [{ id: 'r1', anchor_tx_id: 't2' }, { id: 'r0' }], null, 'Asia/Hebron');
    expect(lines.map((l) => (l.kind === 'day' ? `day ${l.day} ${l.in}/${l.out}` : `${l.kind} ${l.row['id']}`))).toEqual([
      'day 2026-03-11 5.00/0.00', 'transaction t3', 'day 2026-03-10 -2.00/4.00', 'reconciliation r1', 'transaction t2', 'transaction t1', 'reconciliation r0',
    ]);
    expect(dayFigures([{ signed_amount: '3', is_reversal: true }])).toEqual({ in: '0.00', out: '-3.00' });
  });

  it('deposits into the given fund, else the default, else the first active; feeds settle with their counts', () => {
    const funds = [fundRowOf({ id: 1, is_active: false, is_default: true }), fundRowOf({ id: 2 }), fundRowOf({ id: 3, is_default: true })];
    expect([depositFund(funds, '2'), depositFund(funds, null), depositFund(funds, '1')]).toEqual(['2', '3', '3']);
    expect([settleText(1, []), settleText(3, []), settleText(2, [{ error: 'لا يكفي' }])]).toEqual(['تمت التسوية', 'سُوّيت 3 تغذيات', 'سُوّيت 2 وتعذّرت 1: لا يكفي']);
  });
});
