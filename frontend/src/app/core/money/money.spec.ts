import { describe, expect, it } from 'vitest';
import { DecimalError, compare, decimal, div, mul, round, sum, toText, tryDecimal } from './decimal';
import { readDecimalText, toWesternDigits } from './decimal-text';
import { invoiceDecimals } from './invoice-decimals';
import {
  addMoney, fromNumber, fromText, moneyToText, multiplyByQuantity, quantize, subtractMoney, toThousandths, toThousandthsOr,
} from './money';

describe('reading decimal text', () => {
  it.each<[string, string | null]>([
    ['1,234.5', '1234.5'],
    ['١٬٢٣٤٫٥', '1234.5'],
    ['۱۲۳', '123'],
    ['12,5', '12.5'],
    ['  -0007.50 ', '-7.50'],
    ['1.5e3', '1500'],
    ['2E-4', '0.0002'],
    ['-0.000', '0.000'],
    ['', '0'],
    ['1,23,4', null],
    ['abc', null],
    ['--5', null],
    ['5.', null],
    ['.5', null],
    ['1e999999', null],
    ['0x10', null],
    // Every digit family, alone and mixed, with either separator of each script.
    ['٠١٢٣٤٥٦٧٨٩', '123456789'],
    ['۰۱۲۳۴۵۶۷۸۹', '123456789'],
    ['٠٥٩٩12٣٤۵۶', '599123456'],
    ['۱۲٫۵', '12.5'],
    ['١٬٢٣٤.٥', '1234.5'],
    ['1٬234٫50', '1234.50'],
    ['٬١٢', null],
    ['١٢٫', null],
    ['١٬٢٣', null],
    // Signs and spaces.
    ['+١٢', '12'],
    ['-١٢٫٥', '-12.5'],
    ['−5', null],
    ['\t ٤٢ \n', '42'],
    ['1 234', null],
    ['- 5', null],
    ['   ', '0'],
    // Letters, also ones that look like digits.
    ['15OO', null],
    ['١٢O', null],
    ['l2', null],
    ['١٢ب', null],
  ])('%j reads as %j', (text, expected) => {
    const d = readDecimalText(text);
    expect(d && (d.negative ? '-' : '') + d.whole + (d.fraction ? '.' + d.fraction : '')).toBe(expected);
  });
});

describe('western digits', () => {
  it('turns Arabic-Indic and Persian digits into ASCII and leaves every other character', () => {
    expect(toWesternDigits('٠١٢٣٤٥٦٧٨٩ ۰۱۲۳۴۵۶۷۸۹')).toBe('0123456789 0123456789');
    expect(toWesternDigits('+970 ٥٩٩-١٢٣ ٫٬ abc')).toBe('+970 599-123 ٫٬ abc');
  });
});

describe('thousandths', () => {
  it.each<[number | string | null, number]>([
    [2.005, 2005],
    [1.0005, 1001],
    [-1.0005, -1001],
    [0.1 + 0.2, 300],
    [Number.NaN, 0],
    [Infinity, 0],
    [-Infinity, 0],
    [-12.345, -12345],
    [99.995, 99995],
    [0.0005, 1],
    [-0.0004, 0],
    [-0, 0],
    [999999999999.999, 999999999999999],
    [null, 0],
    ['12.3456', 12346],
    ['-0.0004', 0],
    ['1,000,000.25', 1000000250],
    ['١٢٫٥', 12500],
  ])('%j is %d thousandths', (value, expected) => {
    expect(toThousandths(value)).toBe(expected);
  });

  // Plain texts are read digit by digit; the rest by the decimal reader. Both must give the same thousandths.
  it.each<[string, number]>([
    ['0', 0],
    ['-0', 0],
    ['-0.000', 0],
    ['007.5', 7500],
    ['12.345', 12345],
    ['-12.345', -12345],
    ['0.005', 5],
    ['99.995', 99995],
    ['1.2', 1200],
    ['12.50', 12500],
    ['0.001', 1],
    ['007', 7000],
    ['999999999999.999', 999999999999999],
    ['-999999999999', -999999999999000],
    ['-999999999999.999', -999999999999999],
    ['1234567890123', 1234567890123000],
    ['1.2345', 1235],
    ['1.0005', 1001],
    ['-1.0005', -1001],
    ['+5', 5000],
    [' 5', 5000],
    ['5 ', 5000],
    ['1e3', 1000000],
    ['١٢.٥', 12500],
    ['', 0],
  ])('the text %j is %d thousandths', (text, expected) => {
    expect(Object.is(fromText(text), expected)).toBe(true);
  });

  it('reads plain texts digit by digit to what the decimal reader gives', () => {
    const texts: string[] = [];
    for (let k = -3000; k <= 3000; k += 7) texts.push(String(k), (k / 1000).toFixed(3), (k / 100).toFixed(2), (k / 10).toFixed(1), (k * 1234567.891).toFixed(3));
    texts.push('0.000', '-0.50', '000000000001.001', '100000000000.5');
    for (const text of texts) {
      // A leading space keeps the text off the digit-by-digit path.
      expect(fromText(text), text).toBe(fromText(' ' + text));
    }
  });

  it.each<[string, string]>([
    ['abc', 'قيمة مالية غير صالحة: "abc"'],
    ['--5', 'قيمة مالية غير صالحة: "--5"'],
    ['1.', 'قيمة مالية غير صالحة: "1."'],
    ['.5', 'قيمة مالية غير صالحة: ".5"'],
    ['3-', 'قيمة مالية غير صالحة: "3-"'],
    ['٫٥', 'قيمة مالية غير صالحة: "٫٥"'],
    ['-', 'قيمة مالية غير صالحة: "-"'],
    ['1.2.3', 'قيمة مالية غير صالحة: "1.2.3"'],
    ['12a', 'قيمة مالية غير صالحة: "12a"'],
    ['1e400', 'مبلغ خارج المدى الآمن: 1' + '0'.repeat(403)],
    ['9007199254740.992', 'مبلغ خارج المدى الآمن: 9007199254740992'],
  ])('%j fails with its text', (text, message) => {
    expect(() => fromText(text)).toThrow(message);
    expect(toThousandthsOr(text, -1)).toBe(-1);
  });

  // Numbers written with more decimals than three read through their digits; every amount must land where they do.
  it('reads numbers and plain texts as their decimal digits round, near halves and far from them', () => {
    const values: number[] = [];
    for (let k = -500; k <= 500; k++) values.push(k / 1000, k / 100 + 0.05, k / 7, k * 1.0005, k / 1000 + 0.0005, k * 123456.789, k * 1e9 + 0.4995, k * 1e9 + 0.5005);
    for (const v of values) {
      const text = String(v);
      if (/^-?\d+\.\d{4,}$/.test(text)) expect(fromNumber(v), text).toBe(fromText(text));
      const plain = /^(-?)(\d+)(?:\.(\d{1,3}))?$/.exec(text);
      if (plain) expect(fromNumber(v), text).toBe((plain[1] ? -1 : 1) * Number(plain[2] + (plain[3] ?? '').padEnd(3, '0')) || 0);
    }
  });

  it('reads every plain text of up to twelve whole digits and three decimals as its digits write it', () => {
    let seed = 7;
    const next = (n: number) => { seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648; return seed % n; };
    for (let k = 0; k < 20_000; k++) {
      const whole = Array.from({ length: 1 + next(12) }, () => String(next(10))).join('');
      const decimals = Array.from({ length: next(4) }, () => String(next(10))).join('');
      const sign = next(3) === 0 ? '-' : '';
      const text = `${sign}${whole}${decimals ? `.${decimals}` : ''}`;
      expect(fromText(text), text).toBe((sign ? -1 : 1) * Number(whole + decimals.padEnd(3, '0')) || 0);
    }
  });

  it('keeps the largest safe amount and refuses one more', () => {
    expect(fromText('9007199254740.991')).toBe(Number.MAX_SAFE_INTEGER);
    expect(() => addMoney(Number.MAX_SAFE_INTEGER, 1)).toThrow('مبلغ خارج المدى الآمن: 9007199254740992');
    expect(subtractMoney(5, 5)).toBe(0);
    expect(Object.is(subtractMoney(0, 0), -0)).toBe(false);
  });

  it.each<[number, number, number]>([
    [10125, 3, 10125],
    [10125, 2, 10130],
    [10124, 2, 10120],
    [-10125, 2, -10130],
    [2500, 0, 3000],
    [-2500, 0, -3000],
    [2499, 0, 2000],
    [5, 2, 10],
    [-5, 2, -10],
  ])('quantize %d to %d decimals gives %d', (amount, d, expected) => {
    expect(quantize(amount, d)).toBe(expected);
  });

  it.each<[number, number | string, number]>([
    [1500, 3, 4500],
    [1999, 0.5, 1000], // 0.9995 rounds away from zero
    [-1999, 0.5, -1000],
    [333, '1.5', 500],
    [Number.MAX_SAFE_INTEGER - 1, 1, Number.MAX_SAFE_INTEGER - 1], // no intermediate overflow
    [1000, 1.0005, 1001],
  ])('%d × %j is %d', (amount, q, expected) => {
    expect(multiplyByQuantity(amount, q)).toBe(expected);
  });

  it.each<[number, number, string]>([
    [10125, 3, '10.125'],
    [10125, 2, '10.13'],
    [10125, 0, '10'],
    [-4, 2, '0.00'],
    [-5, 2, '-0.01'],
    [-500, 0, '-1'],
    [0, 3, '0.000'],
  ])('%d at %d decimals prints %s', (amount, d, text) => {
    expect(moneyToText(amount, d)).toBe(text);
  });
});

describe('exact decimals', () => {
  it.each<[string, number, string]>([
    ['0.005', 2, '0.01'],
    ['-0.005', 2, '-0.01'],
    ['-0.004', 2, '0.00'],
    ['0.4', 0, '0'],
    ['0.5', 0, '1'],
    ['9.995', 2, '10.00'],
    ['3.65', 6, '3.650000'],
  ])('rounding %s to %d gives %s', (value, d, text) => {
    expect(toText(round(decimal(value), d))).toBe(text);
  });

  it('converts between currencies without intermediate rounding', () => {
    // 100 USD at 3.65 against JOD at 5.15: 365 ÷ 5.15.
    const base = mul(decimal('100'), decimal('3.65'));
    expect(toText(base, 2)).toBe('365.00');
    expect(toText(div(base, decimal('5.15'), 3))).toBe('70.874');
    expect(toText(div(decimal('3.65'), decimal('5.15'), 6))).toBe('0.708738');
    expect(toText(div(decimal('-1'), decimal('3'), 2))).toBe('-0.33');
    expect(toText(div(decimal('2'), decimal('-3'), 2))).toBe('-0.67');
  });

  it('fails with its texts', () => {
    expect(() => decimal('1..2')).toThrow(new DecimalError('قيمة عشرية غير صالحة: "1..2"'));
    expect(() => decimal({})).toThrow('قيمة عشرية غير صالحة: {}');
    expect(() => div(decimal(1), decimal('0.00'), 2)).toThrow('لا يمكن القسمة على صفر.');
    expect(tryDecimal('x')).toBeNull();
  });

  it('reads numbers from their shortest form, compares and sums exactly', () => {
    expect(toText(decimal(0.1 + 0.2))).toBe('0.30000000000000004');
    expect(toText(decimal(1e21))).toBe('1000000000000000000000');
    expect(compare(decimal('1.50'), decimal('1.5'))).toBe(0);
    expect(compare(decimal('-2'), decimal('1'))).toBe(-1);
    expect(toText(sum([decimal('0.125'), decimal('0.125')]))).toBe('0.25');
    expect(toText(sum([decimal('0.125'), decimal('0.125')], 3))).toBe('0.250');
  });
});

describe('invoice decimals', () => {
  it.each<[string | null, number | undefined, number | null, number]>([
    [null, undefined, 3, 3],
    ['', undefined, 0, 0],
    [null, undefined, 1, 2],
    ['jod', undefined, 2, 3],
    ['USD', 3, 2, 3],
    ['USD', 1, 3, 2],
    ['XXX', undefined, 3, 3],
  ])('currency %j (its own %j, shop %j) gives %d', (code, own, shop, expected) => {
    expect(invoiceDecimals({ invoiceCurrency: code, currencyDecimals: () => own, shopDecimals: shop })).toBe(expected);
  });
});
