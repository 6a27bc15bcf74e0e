import { describe, expect, it } from 'vitest';
import { HttpErrorResponse } from '@angular/common/http';
import { categoryKey, expenseDescription, expenseFailure, findCategory, quickExpenseProblem, splitHalves } from './quick-expense-rules';

describe('the quick drawer expense', () => {
  it.each([
    ['an odd last cent', 10_010, 2, 5_010, 5_000],
    ['an even amount', 100_000, 2, 50_000, 50_000],
    ['a dinar amount keeps its third digit', 10_001, 3, 5_001, 5_000],
    ['whole units', 7_000, 0, 4_000, 3_000],
  ])('splits %s into two parts that make the amount', (_what, amount, decimals, cash, bank) => {
    const s = splitHalves(amount, decimals);
    expect([s.cash, s.bank, s.cash + s.bank]).toEqual([cash, bank, amount]);
  });

  it('finds the category by its name, folded and without spaces, among the active ones', () => {
    const list = [{ id: 1, name: 'مصاريف عامة', is_active: false }, { id: 2, name: 'مصاريفعامة' }, { id: 3, name: 'ضيافة و استقبال' }];
    expect(findCategory(list, 'مصاريف عامة')?.id).toBe(2);
    expect(findCategory(list, 'ضيافة واستقبال')?.id).toBe(3);
    expect(findCategory(list, 'كهرباء وفواتير')).toBeNull();
    expect(categoryKey('صيانة  وتشغيل')).toBe(categoryKey('صيانه وتشغيل'));
  });

  it.each<[number | null, string, string | null]>([
    [null, 'ضيافة', 'أدخل مبلغاً أكبر من صفر'], [0, 'ضيافة', 'أدخل مبلغاً أكبر من صفر'], [-5_000, 'ضيافة', 'أدخل مبلغاً أكبر من صفر'],
    [5_000, '  ', 'اكتب بيان المصروف'], [5_000, 'ضيافة', null],
  ])('amount %s with note "%s"', (amount, note, problem) => {
    expect(quickExpenseProblem(amount, note)).toBe(problem);
  });

  it('describes and explains', () => {
    expect(expenseDescription('', 'صيانة وتشغيل')).toBe('مصروف درج سريع (صيانة وتشغيل)');
    expect(expenseDescription('', null)).toBe('مصروف درج سريع (متنوع)');
    const refused = (error: unknown) => new HttpErrorResponse({ status: 400, error });
    expect(expenseFailure(refused({ fund: ['رصيد الصندوق غير كافٍ'] }))).toBe('رصيد الصندوق غير كافٍ');
    expect(expenseFailure(refused({ non_field_errors: ['مكرر'], detail: 'x' }))).toBe('مكرر');
    expect(expenseFailure(refused({}))).toBe('فشل تسجيل المصروف');
  });
});
