import { describe, expect, it } from 'vitest';
import { readMoneyEntry, readQuantityEntry } from './decimal-entry';

describe('typed amounts', () => {
  it.each([
    ['12.5', 2, 12500],
    ['١٢٫٥', 2, 12500],
    ['12,5', 2, 12500],
    ['١٢,٥', 3, 12500],
    ['10.125', 3, 10125],
    ['1,250', 3, 1250],
    ['1,234,567.5', 2, 1234567500],
    ['١٬٢٣٤٫٥', 2, 1234500],
    ['12.', 2, 12000],
    ['.5', 2, 500],
    ['  7 ', 0, 7000],
    ['0', 2, 0],
  ] as const)('%j at %i decimals reads %i thousandths', (text, decimals, value) => {
    expect(readMoneyEntry(text, decimals)).toEqual({ ok: true, value });
  });

  it.each([
    ['1,2,3', 2, 'قيمة مالية غير صالحة: "1,2,3"'],
    ['1e400', 2, 'قيمة مالية غير صالحة: "1e400"'],
    ['abc', 2, 'قيمة مالية غير صالحة: "abc"'],
    ['١٢x', 2, 'قيمة مالية غير صالحة: "١٢x"'],
    ['9007199254740.992', 3, 'مبلغ خارج المدى الآمن: 9007199254740992'],
    ['10.125', 2, 'المبلغ يقبل منزلتين عشريتين على الأكثر'],
    ['10.5', 0, 'المبلغ لا يقبل كسوراً'],
    ['1.2345', 3, 'المبلغ يقبل ثلاث منازل عشرية على الأكثر'],
    ['-5', 2, 'المبلغ لا يكون سالباً'],
  ] as const)('%j at %i decimals is refused with its reason', (text, decimals, error) => {
    expect(readMoneyEntry(text, decimals)).toEqual({ ok: false, error });
  });

  it('reads a negative amount where the field allows one, and nothing from an empty field', () => {
    expect(readMoneyEntry('-0.5', 2, { allowNegative: true })).toEqual({ ok: true, value: -500 });
    expect(readMoneyEntry('   ', 2)).toBeNull();
  });
});

describe('typed quantities', () => {
  it.each([
    ['2', 2000],
    ['٠٫٢٥', 250],
    ['1,5', 1500],
    ['0.001', 1],
  ] as const)('%j reads %i thousandths', (text, value) => {
    expect(readQuantityEntry(text)).toEqual({ ok: true, value });
  });

  it.each([
    ['0', 'الكمية يجب أن تكون أكبر من صفر'],
    ['-1', 'الكمية يجب أن تكون أكبر من صفر'],
    ['ثلاثة', 'الكمية غير صالحة: "ثلاثة"'],
    ['1.0005', 'الكمية تقبل ثلاث منازل عشرية على الأكثر'],
  ] as const)('%j is refused: %s', (text, error) => {
    expect(readQuantityEntry(text)).toEqual({ ok: false, error });
  });

  it('reads zero only where the field allows it, never a negative quantity', () => {
    expect(readQuantityEntry('0', { allowZero: true })).toEqual({ ok: true, value: 0 });
    expect(readQuantityEntry('0')).toEqual({ ok: false, error: 'الكمية يجب أن تكون أكبر من صفر' });
    expect(readQuantityEntry('-1', { allowZero: true })).toEqual({ ok: false, error: 'الكمية يجب أن تكون أكبر من صفر' });
  });
});
