import { describe, expect, it } from 'vitest';
import { prepareContent, prepareText, SHEKEL_FONT } from './arabic-text';

describe('text preparation', () => {
  it.each([
    ['Latin text is left as it is', 'Total 12.50', 'Total 12.50'],
    ['an Arabic text gets a closing space', 'الإجمالي', 'الإجمالي '],
    ['digit groups inside Arabic words are reversed', 'فاتورة-1024', 'فاتورة-4201 '],
    ['a decimal inside an Arabic word reverses as one group', 'س.12.50', 'س.05.21 '],
    ['Arabic-Indic digits and separators too', 'رقم١٢٫٥', 'رقم٥٫٢١ '],
    ['a number standing alone beside Arabic words stays', 'المبلغ 10.125 دينار', 'المبلغ 10.125 دينار '],
    ['brackets inside Arabic words swap', '(نقدي)', ')نقدي( '],
    ['brackets of Latin words stay', '(JOD) دينار', '(JOD) دينار '],
    ['the Saudi riyal sign prints as letters', '5 \u20c1', '5 ر.س '],
    ['a text ending in a space keeps it', 'نقدي ', 'نقدي '],
  ])('%s', (_name, input, output) => {
    expect(prepareText(input)).toBe(output);
  });

  it('splits Arabic text at " / " with every piece ending in a space', () => {
    expect(prepareText('شبكة / بنك')).toEqual([{ text: 'شبكة ' }, { text: '/ ' }, { text: 'بنك ' }]);
  });

  it('keeps " / " in Latin text', () => {
    expect(prepareText('A / B')).toBe('A / B');
  });

  it('gives the shekel sign a piece of its own in its font, with the spaces after it in a plain piece', () => {
    expect(prepareText('المبلغ 12 ₪ نقداً')).toEqual([
      { text: 'المبلغ 12 ' }, { text: '₪', font: SHEKEL_FONT }, { text: ' ' }, { text: 'نقداً ' },
    ]);
    expect(prepareText('₪')).toEqual([{ text: '₪', font: SHEKEL_FONT }]);
  });
});

describe('content preparation', () => {
  it('prepares texts in stacks, columns, tables and text arrays, and leaves images and drawings alone', () => {
    const image = { image: 'data:image/png;base64,AA==', width: 10 };
    const svg = { svg: '<svg/>' };
    const input = {
      stack: ['نقدي', { columns: [{ text: 'رقم1' }, image] }, { table: { body: [['الصنف', 3]] } }, { text: ['أ', { text: 'ب', bold: true }] }, svg],
    };
    expect(prepareContent(input)).toEqual({
      stack: [
        { text: 'نقدي ' },
        { columns: [{ text: 'رقم1 ' }, image] },
        { table: { body: [[{ text: 'الصنف ' }, 3]] } },
        { text: ['أ ', { text: 'ب ', bold: true }] },
        svg,
      ],
    });
    expect(input.stack[0]).toBe('نقدي');
  });

  it.each([
    ['Arabic words go one piece each', { text: 'سامر الإداري', noWrap: true }, ['سامر ', 'الإداري ']],
    ['a Latin text stays one piece', { text: 'PAY 0001', noWrap: true }, 'PAY 0001'],
    ['a piece with the shekel keeps its font', { text: '12.50 \u20aa نقداً', noWrap: true },
      [{ text: '12.50 ' }, { text: '\u20aa', font: SHEKEL_FONT }, { text: ' ' }, { text: 'نقداً ' }]],
    ['a text that may wrap stays as it is', { text: 'سامر الإداري' }, 'سامر الإداري '],
    ['a dotted line glued to the word before it', { text: 'توقيع المستلم: ......' }, ['توقيع ', 'المستلم: ', '...... ']],
  ])('words laid out as one piece: %s', (_name, input, text) => {
    expect((prepareContent(input) as { text: unknown }).text).toEqual(text);
  });
});
