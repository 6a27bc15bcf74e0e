import { describe, expect, it } from 'vitest';
import { displayOrder, edgeBrackets, LaidPiece, pieceDirection, reorderLine } from './inline-order';

describe('piece direction', () => {
  it.each([
    ['الإجمالي: ', 'R'], ['10.125 ', 'L'], ['١٢ ', 'L'], ['JOD ', 'L'], [': ', 'N'], ['- ', 'N'], ['₪', 'N'], ['× ', 'N'], ['Ünal ', 'L'],
  ])('%s is %s', (text, dir) => expect(pieceDirection(text)).toBe(dir));
});

describe('display order', () => {
  it.each([
    ['Arabic words reverse', ['أ ', 'ب ', 'ج '], [2, 1, 0]],
    ['a run of Latin pieces keeps its order', ['سعر ', '1 ', 'JOD ', 'ر.س '], [3, 1, 2, 0]],
    ['a neutral between two Latin pieces joins them', ['سعر ', '1 ', '= ', '5 ', 'ر.س '], [4, 1, 2, 3, 0]],
    ['a neutral beside Arabic reads right to left', ['المبلغ ', '12 ', '₪', 'نقداً '], [3, 2, 1, 0]],
    ['Latin only keeps its order', ['Kesto ', 'POS '], [0, 1]],
  ])('%s', (_name, texts, order) => expect(displayOrder(texts as string[])).toEqual(order));
});

/** Pieces laid left to right as the generator lays them: each word's width includes its trailing space of 3. */
function laid(words: [string, number][]): LaidPiece[] {
  let x = 0;
  return words.map(([text, glyphs]) => {
    const piece = { text, x, width: glyphs + 3, trailingCut: 3 };
    x += piece.width;
    return piece;
  });
}

describe('line reordering', () => {
  it('places pieces in reading order within the same extent, spaces between them', () => {
    const line = { inlines: laid([['الإجمالي: ', 40], ['10.125 ', 30], ['ر.س ', 10]]) };
    reorderLine(line);
    const [total, amount, currency] = line.inlines;
    // Arabic pieces draw their trailing space on their left: their glyphs start 3 after x.
    expect(currency.x + 3).toBe(0);
    expect(amount.x).toBe(10 + 3);
    expect(total.x + 3).toBe(10 + 3 + 30 + 3);
    // The line ends where it ended: the last piece's end less its trailing space.
    expect(total.x + total.width).toBe(43 + 33 + 13 - 3);
  });

  it('leaves lines without Arabic and justified lines as laid out', () => {
    const latin = { inlines: laid([['Kesto ', 20], ['POS ', 10]]) };
    reorderLine(latin);
    expect(latin.inlines.map((p) => p.x)).toEqual([0, 23]);
    const justified = { inlines: laid([['أ ', 10], ['ب ', 10]]).map((p, i) => ({ ...p, justifyShift: i ? 5 : 0 })) };
    reorderLine(justified);
    expect(justified.inlines.map((p) => p.x)).toEqual([0, 13]);
  });

  it('reorders each run of touching pieces on its own', () => {
    const pieces = [...laid([['أ ', 10], ['ب ', 10]]), ...laid([['ج ', 10], ['د ', 10]]).map((p) => ({ ...p, x: p.x + 100 }))];
    reorderLine({ inlines: pieces });
    expect(pieces.map((p) => p.x)).toEqual([10, -3, 110, 97]);
  });
});

describe('brackets at the edges of left-to-right pieces in Arabic lines', () => {
  it.each([
    [['(1 '], ['1) ']], [['1)'], ['(1']], [['(JOD)'], ['(JOD)']], [['(Z-', 'Report) '], ['(Z-', 'Report) ']],
    [['(Z-', 'Report '], ['Z-', 'Report) ']], [['((2 '], ['2)) ']], [['12.50 '], ['12.50 ']], [['( '], ['( ']],
  ])('%j reads %j', (texts, shown) => expect(edgeBrackets(texts)).toEqual(shown));

  it('applies only in lines with Arabic', () => {
    const arabic = { inlines: laid([['حليب ', 20], ['(1 ', 10], ['لتر) ', 15]]) };
    reorderLine(arabic);
    expect(arabic.inlines[1].text).toBe('1) ');
    const latin = { inlines: laid([['Milk ', 20], ['(1 ', 10], ['L) ', 15]]) };
    reorderLine(latin);
    expect(latin.inlines[1].text).toBe('(1 ');
  });
});
