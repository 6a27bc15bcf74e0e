import { articleFree, normalizeSearchText, phoneDigits, phoneticFold, stripLeadingZeros } from './normalize';
import { boundedDistance } from './edit-distance';
import { letterMask, missingBits } from './letter-mask';

describe('normalizeSearchText', () => {
  it.each([
    ['أحمد', 'احمد'],
    ['إبراهيم', 'ابراهيم'],
    ['آمنة', 'امنه'],
    ['ٱلله', 'الله'],
    ['قهوة', 'قهوه'],
    ['مستشفى', 'مستشفي'],
    ['شاطئ', 'شاطي'],
    ['مؤسسة', 'موسسه'],
    ['مُحَمَّدٌ', 'محمد'],
    ['عـــصير', 'عصير'],
    ['سكر ١ كغ', 'سكر 1 كغ'],
    ['رقم ۱۲', 'رقم 12'],
    ['  Coca-Cola   ZERO ', 'coca cola zero'],
    ['شاي (أخضر)، 20/كيس؟', 'شاي اخضر 20 كيس'],
    ['a\u00a0\tb\n\rc', 'a b c'],
    ['ΣΑΣ', 'σασ'],
    ['', ''],
    ['\u064b\u0650\u0640', ''],
    ['🍎', '🍎'],
  ])('%s -> %s', (input, expected) => {
    expect(normalizeSearchText(input)).toBe(expected);
  });

  it('reads null and numbers', () => {
    expect(normalizeSearchText(null)).toBe('');
    expect(normalizeSearchText(123)).toBe('123');
  });
});

describe('word forms', () => {
  it.each([
    ['الحليب', 'حليب'],
    ['الرز', 'رز'],
    ['الم', 'الم'],
    ['ال', 'ال'],
    ['حليب', 'حليب'],
  ])('articleFree(%s) = %s', (w, out) => expect(articleFree(w)).toBe(out));

  it('folds letters that sound alike', () => {
    expect(phoneticFold('طماطم')).toBe(phoneticFold('تماتم'));
    expect(phoneticFold('ظرف صابون قلم ذرة گچ')).toBe('ضرف سابون كلم زرة جج');
  });

  it.each([
    ['000123', '123'],
    ['0000', '0'],
    ['12a', '12a'],
    ['', ''],
  ])('stripLeadingZeros(%s) = %s', (v, out) => expect(stripLeadingZeros(v)).toBe(out));

  it.each([
    ['+970 599-111-222', '599111222'],
    ['00972599111222', '599111222'],
    ['٠٥٩٩١١١٢٢٢', '599111222'],
    ['ahmad', ''],
  ])('phoneDigits(%s) = %s', (v, out) => expect(phoneDigits(v)).toBe(out));
});

describe('letter masks', () => {
  it('lets a text hold the letters of its own words and of sound-alike spellings', () => {
    const name = letterMask(normalizeSearchText('طماطم بلدي'));
    expect(missingBits(letterMask('تماتم'), name)).toBe(0);
    expect(missingBits(letterMask('بلدي'), name)).toBe(0);
    expect(missingBits(letterMask('قهوه'), name)).toBeGreaterThan(0);
  });
});

describe('boundedDistance', () => {
  it.each([
    ['حليب', 'حليب', 1, 0],
    ['حليب', 'حلب', 1, 1],
    ['حليب', 'حيلب', 1, 1],
    ['abcd', 'badc', 2, 2],
    ['abcdef', 'xbcdez', 1, 2],
    ['abc', 'abcdef', 2, 3],
    ['kitten', 'sitting', 2, 3],
    ['kitten', 'sitting', 3, 3],
  ])('%s / %s within %i = %i', (a, b, k, d) => expect(boundedDistance(a, b, k)).toBe(d));

  it('compares only the start of a longer word when asked', () => {
    expect(boundedDistance('برتقال', 'برت', 1, 3)).toBe(0);
    expect(boundedDistance('برتقال', 'بتر', 1, 3)).toBe(1);
  });
});
