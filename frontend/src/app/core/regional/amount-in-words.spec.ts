import { describe, expect, it } from 'vitest';
import { amountInWords, integerWords } from './amount-in-words';
import { CURRENCIES } from './currency-table';

describe('amounts in words', () => {
  // The same texts as the native command, where the page and the command agree.
  it.each<[unknown, string | undefined, number | undefined, string]>([
    [0, 'ILS', undefined, 'فقط صفر شيكل لا غير'],
    [2, 'ILS', undefined, 'فقط شيكلان لا غير'],
    [12.5, 'ILS', undefined, 'فقط اثنا عشر شيكلاً وخمسون أغورة لا غير'],
    [12.35, 'ILS', undefined, 'فقط اثنا عشر شيكلاً وخمس وثلاثون أغورة لا غير'],
    [1001, 'ILS', undefined, 'فقط ألف وواحد شيكل لا غير'],
    [1000000, 'ILS', undefined, 'فقط مليون شيكل لا غير'],
    [-0.004, 'ILS', undefined, 'فقط صفر شيكل لا غير'],
    [12.345, 'ILS', undefined, 'فقط اثنا عشر شيكلاً وخمس وثلاثون أغورة لا غير'],
    [12.5, 'ILS', 0, 'فقط ثلاثة عشر شيكلاً لا غير'],
    [12.5, 'ILS', 5, 'فقط اثنا عشر شيكلاً وخمسون أغورة لا غير'],
    ['1234.567', 'JOD', undefined, 'فقط ألف ومئتان وأربعة وثلاثون ديناراً وخمسمائة وسبعة وستون فلساً لا غير'],
    [11, 'LBP', undefined, 'فقط إحدى عشرة ليرة لا غير'],
    [21, ' lbp ', undefined, 'فقط واحدة وعشرون ليرة لا غير'],
    [5, 'XYZ', undefined, 'فقط خمسة شواكل لا غير'],
    ['١,٢٥٠', undefined, undefined, 'فقط ألف ومئتان وخمسون شيكلاً لا غير'],
    // Where the page's documents differ from the command.
    [0.5, 'ILS', undefined, 'فقط صفر شيكل وخمسون أغورة لا غير'],
    [-0.5, 'ILS', undefined, 'فقط سالب صفر شيكل وخمسون أغورة لا غير'],
    [2, 'EUR', undefined, 'فقط يورو لا غير'],
    [100000, 'ILS', undefined, 'فقط مائة ألفاً شيكل لا غير'],
    [103000, 'ILS', undefined, 'فقط مائة وثلاثة ألفاً شيكل لا غير'],
    [1250000000, 'ILS', undefined, 'فقط مليار ومئتان وخمسون مليوناً شيكل لا غير'],
    // Unreadable amounts.
    ['abc', 'ILS', undefined, ''],
    ['1e5', 'ILS', undefined, ''],
    [Infinity, 'ILS', undefined, ''],
    [Number.NaN, 'ILS', undefined, ''],
  ])('%j %s (decimals %j) reads %s', (amount, code, decimals, text) => {
    expect(amountInWords(amount, code, decimals)).toBe(text);
  });

  it('writes group counts of a thousand and more with the full rule', () => {
    const words = amountInWords('1234000000000', 'ILS');
    expect(words).not.toContain('undefined');
    expect(words).toBe('فقط ألف ومئتان وأربعة وثلاثون ملياراً شيكل لا غير');
    expect(integerWords(2_000_000_000_000n, false)).toBe('ألفان ملياراً');
  });

  it('names every currency with its own units', () => {
    for (const c of CURRENCIES) {
      const text = amountInWords(c.display === 0 ? '3' : '3.5', c.code);
      expect(text.startsWith('فقط ثلاث')).toBe(true);
      expect(text).toContain(c.main.plural);
      // 0.5 is 50 (accusative) or 500 (singular) subunits.
      if (c.display > 0) expect(text.endsWith(' و' + (c.display === 2 ? 'خمسون ' + c.sub.accusative : 'خمسمائة ' + c.sub.singular) + ' لا غير')).toBe(true);
    }
  });
});
