import { describe, expect, it } from 'vitest';
import { quantityRefusal } from './quantity-refusal';

const RETURNS = { title: 'الكمية يجب أن تكون أكبر من صفر', detail: 'لإرجاع صنف استخدم «المرتجعات» لا كميةً سالبة' };

describe('a refused cart quantity', () => {
  it.each([
    ['zero', '0', RETURNS],
    ['a negative quantity', '-3', RETURNS],
    ['Arabic-Indic zero', '٠', RETURNS],
    ['letters', 'abc', RETURNS],
    ['a lone minus', '-', RETURNS],
    ['an empty field', '', RETURNS],
    ['four decimals', '1.2345', { title: 'الكمية تقبل ثلاث منازل عشرية على الأكثر', detail: null }],
  ])('%s', (_label, typed, expected) => {
    expect(quantityRefusal(typed)).toEqual(expected);
  });
});
