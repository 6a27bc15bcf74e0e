import { describe, expect, it } from 'vitest';
import { amountNotBelowZero, fileNamePart, lineItemBody, paymentBody, paymentFormFor } from './line-forms';

const run = { id: 7, period_code: '2026-11' };
const line = { id: 31, employee: 2, employee_name: 'ريم المحاسبة' };

describe('the payment form of a run line', () => {
  it('starts in cash at the remaining amount with the note of the period', () => {
    expect(paymentFormFor(line, '2026-11', '4100.00', '1')).toEqual({ method: 'cash', cash: '4100.00', bank: '', fundId: '1', reference: '', notes: 'صرف راتب ريم المحاسبة للفترة 2026-11' });
  });

  it.each([
    ['cash with its own amount', { method: 'cash', cash: '1,250.5', bank: '' }, 2, { cash_amount: '1250.50', bank_amount: '0.00' }],
    ['cash, the amount typed under bank moved over', { method: 'cash', cash: '', bank: '300' }, 2, { cash_amount: '300.00', bank_amount: '0.00' }],
    ['bank, the amount typed under cash moved over', { method: 'bank', cash: '٤٠٠', bank: ' ' }, 2, { cash_amount: '0.00', bank_amount: '400.00' }],
    ['bank keeps its own amount over the cash one', { method: 'bank', cash: '400', bank: '100,5' }, 2, { cash_amount: '0.00', bank_amount: '100.50' }],
    ['bank in a three-decimal shop', { method: 'bank', cash: '', bank: '10.125' }, 3, { cash_amount: '0.000', bank_amount: '10.125' }],
    ['cash in a shop without decimals', { method: 'cash', cash: '1,250', bank: '' }, 0, { cash_amount: '1250', bank_amount: '0' }],
  ] as const)('%s', (_, f, decimals, amounts) => {
    const made = paymentBody({ fundId: '2', reference: 'TR-1', notes: ' راتب ', ...f }, run, line, decimals);
    expect(made).toEqual({ body: expect.objectContaining({ run: 7, line: 31, employee: 2, method: f.method, fund_id: '2', notes: 'راتب', ...amounts }) });
    expect('reference_number' in (made as { body: object }).body).toBe(f.method === 'bank');
  });

  it.each([
    [{ cash: '', bank: '' }, 'اكتب المبلغ رقماً أكبر من صفر'],
    [{ cash: '0', bank: '' }, 'اكتب المبلغ رقماً أكبر من صفر'],
    [{ cash: 'abc', bank: '' }, 'اكتب المبلغ رقماً أكبر من صفر'],
    [{ cash: '10', bank: '', fundId: '' }, 'اختر الصندوق'],
  ])('refuses %j before sending', (f, error) => {
    expect(paymentBody({ method: 'cash', fundId: '1', reference: '', notes: '', ...f }, run, line, 2)).toEqual({ error });
  });

  it('sends a three-decimal amount whole', () => {
    expect(paymentBody({ method: 'cash', cash: '100.125', bank: '', fundId: '1', reference: '', notes: '' }, run, line, 3)).toEqual({ body: expect.objectContaining({ cash_amount: '100.125' }) });
  });
});

describe('salary items and the credit-purchase deduction', () => {
  it.each([
    ['150', 'جرد', { body: { kind: 'bonus', amount: '150.00', label: 'جرد' } }],
    ['1.005', ' جرد ', { body: { kind: 'bonus', amount: '1.01', label: 'جرد' } }],
    ['0', 'جرد', { error: 'اكتب المبلغ رقماً أكبر من صفر' }],
    ['-5', 'جرد', { error: 'اكتب المبلغ رقماً أكبر من صفر' }],
    ['5', '  ', { error: 'السبب مطلوب' }],
  ])('a bonus of %j for %j', (amount, label, expected) => {
    expect(lineItemBody('bonus', amount, label, 2, 'السبب مطلوب')).toEqual(expected);
  });

  it.each([['0', '0.00'], ['12,5', '12.50'], ['-1', null], ['x', null], ['', null]])('deduction %j -> %j', (typed, sent) => {
    expect(amountNotBelowZero(typed, 2)).toBe(sent);
  });

  it('names files after the employee, spaces as underscores, "موظف" without a name', () => {
    expect([fileNamePart('ريم  المحاسبة'), fileNamePart(''), fileNamePart(null)]).toEqual(['ريم_المحاسبة', 'موظف', 'موظف']);
  });
});
