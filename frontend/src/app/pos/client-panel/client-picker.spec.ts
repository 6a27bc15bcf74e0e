import { describe, expect, it } from 'vitest';
import { TillClient } from '../../domain/clients/till-clients';
import { balanceWord, pickerRows, quickAddProblem, quickAddStart } from './client-picker-rules';

const c = (id: number, balance: string): TillClient => ({ id, name: `c${id}`, balance });

describe('the wide client picker', () => {
  const found = [c(1, '10.00'), c(2, '0'), c(3, '-5.00')];
  it.each<[string, TillClient | null, 'all' | 'balance', number[], number, number]>([
    ['all rows and both counts', null, 'all', [1, 2, 3], 3, 2],
    ['only non-zero balances', null, 'balance', [1, 3], 3, 2],
    ['the current client stays when the search leaves them out, first', c(9, '0'), 'all', [9, 1, 2, 3], 4, 2],
    ['the current client already found is not doubled', c(2, '0'), 'all', [1, 2, 3], 3, 2],
  ])('%s', (_what, current, filter, ids, all, withBalance) => {
    const v = pickerRows(found, current, filter);
    expect(v.rows.map((r) => r.id)).toEqual(ids);
    expect([v.all, v.withBalance]).toEqual([all, withBalance]);
  });

  it('words the balance', () => {
    expect([balanceWord(5), balanceWord(-5), balanceWord(0)]).toEqual(['عليه', 'له', 'خالص']);
  });

  it.each<[string, { name: string; phone: string }]>([
    ['0599 123', { name: '', phone: '0599 123' }],
    ['+970 (59) 9-1', { name: '', phone: '+970 (59) 9-1' }],
    ['059', { name: '059', phone: '' }],
    ['أحمد 0599', { name: 'أحمد 0599', phone: '' }],
  ])('the quick add starts "%s" in the right field', (text, start) => {
    expect(quickAddStart(text)).toEqual(start);
  });

  it.each<[string, string, boolean, string | null]>([
    ['', '0599123456', false, 'يرجى إدخال اسم الزبون'],
    ['سعيد', '', true, 'رقم هاتف الزبون إلزامي بحسب إعدادات المتجر'],
    ['سعيد', 'abc', false, 'صيغة رقم الهاتف غير صحيحة'],
    ['سعيد', '+', false, 'صيغة رقم الهاتف غير صحيحة'],
    ['سعيد', '', false, null],
    ['سعيد', '0599123456', true, null],
  ])('quick add of "%s" / "%s" (phone required: %s)', (name, phone, required, problem) => {
    expect(quickAddProblem(name, phone, { phoneRequired: required, country: 'PS' })).toBe(problem);
  });
});
