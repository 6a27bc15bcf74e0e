import { describe, expect, it } from 'vitest';
import { RECEIPT_PAGE_WIDTH_PT, jpegPagePdf } from '../../../printing/pdf/jpeg-page-pdf';
import { balanceRows, shareCaption, shareFileName } from './proforma-share';
import { SHARE_MENU_WIDTH, shareMenuPosition } from './proforma-share-button';

const latin1 = (b: Uint8Array) => Array.from(b, (c) => String.fromCharCode(c)).join('');

describe('the receipt PDF', () => {
  // A JPEG-like body with bytes above 0x7f and line breaks: offsets must count bytes.
  const jpeg = Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0x0a, 0x0d, 0x80, 0xc3, 0xa9, 0xff, 0xd9]);
  const pdf = jpegPagePdf(jpeg, 680, 1500);
  const text = latin1(pdf);

  it('is a PDF 1.4 of five objects with the page 80 mm wide and tall by the picture\'s proportions', () => {
    expect(text.startsWith('%PDF-1.4\n')).toBe(true);
    expect(text.endsWith('%%EOF\n')).toBe(true);
    const h = ((RECEIPT_PAGE_WIDTH_PT * 1500) / 680).toFixed(2);
    expect(text).toContain(`/MediaBox [0 0 226.77 ${h}]`);
    expect(text).toContain(`q 226.77 0 0 ${h} 0 0 cm /Im0 Do Q`);
    expect(text).toContain('/Width 680 /Height 1500 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length 11');
    expect(text).toContain('trailer\n<< /Size 6 /Root 1 0 R >>');
  });

  it('counts every cross-reference offset and the start of the table in bytes', () => {
    const xrefAt = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(text)![1]);
    expect(text.slice(xrefAt, xrefAt + 5)).toBe('xref\n');
    const rows = text.slice(xrefAt).split('\n').slice(2, 8);
    expect(rows[0]).toBe('0000000000 65535 f ');
    rows.slice(1).forEach((row, i) => {
      const m = /^(\d{10}) 00000 n $/.exec(row);
      expect(m).not.toBeNull();
      expect(text.slice(Number(m![1]), Number(m![1]) + 8)).toBe(`${i + 1} 0 obj\n`);
    });
    const start = text.indexOf('stream\n', text.indexOf('4 0 obj')) + 'stream\n'.length;
    expect(Array.from(pdf.slice(start, start + jpeg.length))).toEqual(Array.from(jpeg));
  });
});

describe('sending a proforma', () => {
  it.each<[string, number, number, string[]]>([
    ['owing before', 150_000, 57_000, ['الرصيد السابق|150.00 عليه', 'إجمالي هذه الفاتورة|+57.00', 'الرصيد المطلوب|207.00|b']],
    ['in credit, still in credit after', -100_000, 57_000, ['الرصيد السابق|100.00 له', 'إجمالي هذه الفاتورة|+57.00', 'الرصيد بعد الفاتورة|43.00 له|b']],
    ['nothing before, a zero invoice', 0, 0, ['الرصيد السابق|0.00', 'الرصيد بعد الفاتورة|0.00|b']],
    ['three decimals', 1_005, 10_125, ['الرصيد السابق|1.005 عليه', 'إجمالي هذه الفاتورة|+10.125', 'الرصيد المطلوب|11.130|b']],
  ])('balance rows: %s', (_, balance, total, rows) => {
    const decimals = rows.some((r) => r.includes('10.125')) ? 3 : 2;
    expect(balanceRows(balance, total, decimals).map((r) => [r.label, r.value, ...(r.strong ? ['b'] : [])].join('|'))).toEqual(rows);
  });

  it('captions: reference, shop and client when there are, the statement\'s line', () => {
    expect(shareCaption({ reference: 'مؤقتة 2', storeName: 'متجر', clientName: 'سارة', total: '57.00 ₪', form: 'statement' })).toBe(
      'فاتورة مبدئية (مؤقتة 2) — متجر\nالزبون: سارة\nالإجمالي: 57.00 ₪\nمرفقٌ معها كشف حسابكم كاملاً.\nغير معتمدة بعد — راجعوها وأخبرونا بأي تعديل.');
    expect(shareCaption({ reference: '', storeName: '', clientName: null, total: '9.000', form: 'receipt' })).toBe(
      'فاتورة مبدئية\nالإجمالي: 9.000\nغير معتمدة بعد — راجعوها وأخبرونا بأي تعديل.');
  });

  it('names the files', () => {
    expect(shareFileName('receipt', 'سارة')).toBe('فاتورة مبدئية سارة.pdf');
    expect(shareFileName('receipt', null)).toBe('فاتورة مبدئية.pdf');
    expect(shareFileName('statement', 'سارة')).toBe('كشف وفاتورة مبدئية سارة.pdf');
  });

  it.each<[string, number, number, { top: number; left: number }]>([
    ['under the button, end edges together', 600, 1280, { top: 44, left: 600 - SHARE_MENU_WIDTH }],
    ['near the start edge', 100, 1280, { top: 44, left: 8 }],
    ['in a narrow window', 400, 300, { top: 44, left: 300 - SHARE_MENU_WIDTH - 8 }],
  ])('the menu: %s', (_, right, width, pos) => {
    expect(shareMenuPosition({ bottom: 40, right }, width)).toEqual(pos);
  });
});
