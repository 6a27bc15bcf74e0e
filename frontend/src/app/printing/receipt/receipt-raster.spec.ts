import { describe, expect, it } from 'vitest';
import { DEFAULT_REGIONAL, RegionalSettings } from '../../core/regional/regional-settings';
import { ReceiptPen, drawReceipt, rasterLineName, receiptCanvasHeight, receiptCanvasWidth, wrapWords } from './receipt-raster';
import { ReceiptRecord } from './receipt-record';
import { saleReceipt } from './sale-receipt';
import { buildEscPosReceiptBytes } from './receipt-bytes';

interface Drawn { text: string; x: number; y: number; align: string; font: string }

/** A pen that records what is written; every character is 7 pixels wide. */
function recordingPen() {
  const drawn: Drawn[] = [];
  const rules: { y: number; dashed: boolean; width: number }[] = [];
  let dash: number[] = [];
  let from = 0;
  const pen = {
    fillStyle: '', strokeStyle: '', font: '', textAlign: 'start', direction: 'inherit', lineWidth: 1,
    fillRect() {}, strokeRect() {}, beginPath() {}, stroke() {},
    setLineDash(d: number[]) { dash = d; },
    moveTo(_x: number, y: number) { from = y; },
    lineTo() { rules.push({ y: from, dashed: dash.length > 0, width: pen.lineWidth }); },
    measureText(t: string) { return { width: t.length * 7 } as TextMetrics; },
    fillText(text: string, x: number, y: number) { drawn.push({ text, x, y, align: pen.textAlign, font: pen.font }); },
  };
  return { pen: pen as unknown as ReceiptPen, drawn, rules };
}

const JOD: RegionalSettings = { ...DEFAULT_REGIONAL, currency_code: 'JOD', currency_decimal_places: 3, timezone: 'Asia/Amman' };

function receipt(over: Partial<ReceiptRecord> = {}): ReceiptRecord {
  return {
    invoiceNumber: 'INV-7', date: '2026-03-01T22:30:00Z', cashierName: 'سمر', clientName: 'زبون نقدي',
    items: [{ name: 'قهوة عربية', quantity: 2, price: '5.0625', total: '10.125' }],
    subtotal: '10.125', total: '10.125', paymentType: 'cash', paymentsBreakdown: [], ...over,
  };
}

function draw(r: ReceiptRecord, paper: '80mm' | '58mm' = '80mm', regional = JOD) {
  const rec = recordingPen();
  drawReceipt(rec.pen, r, paper, { storeName: 'متجر الأمل', regional });
  const find = (prefix: string) => rec.drawn.filter((d) => d.text.startsWith(prefix));
  return { ...rec, find };
}

describe('receipt raster size', () => {
  it.each([
    ['80mm', 576],
    ['58mm', 384],
  ] as const)('%s paper is %i pixels wide', (paper, width) => {
    expect(receiptCanvasWidth(paper)).toBe(width);
  });

  it.each([
    ['no lines', receipt({ items: [] }), 0, 150 + 36 + 36 + 150 + 60],
    ['one line', receipt(), 0, 150 + 36 + 36 + 150 + 60],
    ['three lines', receipt({ items: Array(3).fill(receipt().items[0]) }), 0, 150 + 96 + 36 + 150 + 60],
    ['two payments, one with a reference', receipt({ paymentsBreakdown: [{ method: 'cash', amount: 5 }, { method: 'card', amount: 5, referenceNumber: 'R1' }] }), 0, 432 + 48 + 18],
    ['a note of two lines', receipt({ notes: 'بدون سكر' }), 2, 432 + 36 + 20],
    ['a blank note', receipt({ notes: '  ' }), 0, 432],
    ['a balance block of three rows', receipt({ balanceRows: [{ label: 'a', value: '1' }, { label: 'b', value: '2' }, { label: 'c', value: '3', strong: true }] }), 0, 432 + 60 + 8],
  ])('%s', (_name, r, noteLines, height) => {
    expect(receiptCanvasHeight(r, noteLines)).toBe(height);
  });
});

describe('receipt raster drawing', () => {
  it.each([
    ['a'.repeat(20), 'a'.repeat(20)],
    ['b'.repeat(21), 'b'.repeat(18) + '..'],
    ['عصير برتقال طبيعي طازج', 'عصير برتقال طبيعي ..'],
  ])('line name %s prints as %s', (name, shown) => {
    expect(rasterLineName(name)).toBe(shown);
    const { find } = draw(receipt({ items: [{ name, quantity: 1, price: 1, total: 1 }] }));
    expect(find(shown).map((d) => [d.x, d.align])).toEqual([[576 - 16 - 30, 'right']]);
  });

  it('places the header, the columns and the totals where the receipt layout puts them', () => {
    const { drawn, find } = draw(receipt());
    expect(drawn[0]).toMatchObject({ text: 'متجر الأمل', x: 288, y: 32, align: 'center', font: 'bold 28px Tajawal, Arial, sans-serif' });
    expect(drawn[1]).toMatchObject({ text: 'فاتورة رقم: INV-7', y: 60, align: 'center' });
    expect(drawn.find((d) => d.text === 'م')).toMatchObject({ x: 560, align: 'right' });
    expect(find('الكمية')[0]).toMatchObject({ x: 298, align: 'center' });
    expect(find('الإجمالي')[0]).toMatchObject({ x: 16, align: 'left' });
    expect(drawn.at(-1)).toMatchObject({ text: 'شكراً لزيارتكم ونتشرف بخدمتكم دائماً', align: 'center', font: 'bold 13px Tajawal, Arial, sans-serif' });
    expect(drawn.at(-1)!.y).toBeLessThanOrEqual(receiptCanvasHeight(receipt(), 0));
  });

  it('prints amounts at the document decimals: a JOD total of 10.125 stays 10.125', () => {
    const { drawn } = draw(receipt());
    expect(drawn.find((d) => d.text === '10.125')).toMatchObject({ x: 16, align: 'left' });
    const total = drawn[drawn.findIndex((d) => d.text === 'الصافي النهائي:') + 1];
    expect(total.text).toContain('10.125');
    expect(total.font).toBe('bold 22px Tajawal, Arial, sans-serif');
  });

  it('keeps a record\'s own decimals over the shop\'s', () => {
    const { drawn } = draw(receipt({ decimals: 2, total: '10.125' }));
    const total = drawn[drawn.findIndex((d) => d.text === 'الصافي النهائي:') + 1];
    expect(total.text).toContain('10.13');
  });

  it('shows the date in the shop\'s zone, not the machine\'s', () => {
    // 22:30 UTC on 1 March is 01:30 on 2 March in Amman (UTC+3)
    expect(draw(receipt()).drawn[2].text).toBe('02/03/2026 01:30');
  });

  it.each([
    ['no discount, no rounding', {}, [], []],
    ['a discount', { discount: '1.5' }, ['الخصم:'], []],
    ['negative rounding', { rounding: '-0.005' }, ['فرق التقريب:'], ['-0.005']],
    ['positive rounding', { rounding: '0.25' }, ['فرق التقريب:'], ['+0.250']],
  ] as [string, Partial<ReceiptRecord>, string[], string[]][])('totals with %s', (_name, over, labels, signed) => {
    const { drawn } = draw(receipt(over));
    for (const label of ['الخصم:', 'فرق التقريب:']) {
      expect(drawn.some((d) => d.text === label)).toBe(labels.includes(label));
    }
    for (const value of signed) expect(drawn.some((d) => d.text.startsWith(value))).toBe(true);
    if (labels.includes('الخصم:')) {
      expect(drawn[drawn.findIndex((d) => d.text === 'الخصم:') + 1].text.startsWith('-1.500')).toBe(true);
    }
  });

  it('prints payments with their funds except for cash and credit, and references below', () => {
    const { drawn } = draw(receipt({
      paymentType: 'mixed',
      paymentsBreakdown: [
        { method: 'cash', amount: '5', fundName: 'الصندوق' },
        { method: 'card', amount: '3', fundName: 'بنك فلسطين', referenceNumber: 'A-19' },
        { method: 'credit', amount: '2.125', fundName: 'ذمم' },
      ],
    }));
    const texts = drawn.map((d) => d.text);
    expect(texts).toContain('• نقدي:');
    expect(texts).toContain('• بطاقة — بنك فلسطين:');
    expect(texts).toContain('• credit:');
    expect(drawn.find((d) => d.text === 'المرجع: A-19')).toMatchObject({ align: 'right', font: '11px Tajawal, Arial, sans-serif' });
  });

  it('uses the narrow fonts on 58 mm paper and stays inside the canvas', () => {
    const { drawn } = draw(receipt(), '58mm');
    expect(drawn[0]).toMatchObject({ x: 192, font: 'bold 22px Tajawal, Arial, sans-serif' });
    expect(drawn.every((d) => d.x >= 16 && d.x <= 384 - 16)).toBe(true);
  });

  it('draws dashed rules between lines, none above the first', () => {
    const two = draw(receipt({ items: Array(2).fill(receipt().items[0]) }));
    const one = draw(receipt());
    expect(two.rules.filter((r) => r.dashed).length).toBe(one.rules.filter((r) => r.dashed).length + 1);
    expect(one.rules.filter((r) => !r.dashed).every((r) => r.width === 2)).toBe(true);
  });

  it('wraps a long note inside the width and leaves nothing out', () => {
    const note = 'يرجى تسليم الطلب إلى الباب الخلفي للمحل بعد الساعة الخامسة مساءً مع الاتصال قبل الوصول';
    const { find } = draw(receipt({ notes: note }), '58mm');
    const lines = find('').filter((d) => d.font === '12px Tajawal, Arial, sans-serif' && !d.text.startsWith('•'));
    expect(lines.length).toBeGreaterThan(1);
    expect(lines.map((d) => d.text).join(' ')).toBe('ملاحظة: ' + note);
    expect(lines.every((d) => d.text.length * 7 <= 384 - 44)).toBe(true);
  });

  it.each([
    ['a credit sale carries the client balance block under the payments', { amount: '57', payment_type: 'credit', client: 9, client_name: 'ليلى', client_balance_before: '150' },
      [['الرصيد السابق عليه', '150.00', false], ['إجمالي هذه الفاتورة', '+57.00', false], ['الرصيد المطلوب', '207.00', true]]],
    ['a cash sale to a walk-in customer has none', { amount: '12.5', payment_type: 'cash', received_amount: '20', change_amount: '7.5' }, []],
  ])('%s', (_name, sale, block) => {
    const r = saleReceipt(sale, [], null, { decimals: 2 });
    const { drawn, find } = draw(r, '80mm', DEFAULT_REGIONAL);
    const labels = drawn.filter((d) => d.align === 'right' && /^(الرصيد|إجمالي هذه|على الحساب)/.test(d.text));
    expect(labels.map((d) => {
      const value = drawn.find((v) => v.y === d.y && v.align === 'left');
      return [d.text, value?.text, d.font.startsWith('bold')];
    })).toEqual(block);
    const thanks = find('شكراً')[0];
    expect(labels.every((d) => d.y > find('الصافي النهائي:')[0].y && d.y < thanks.y)).toBe(true);
    expect(thanks.y).toBeLessThanOrEqual(receiptCanvasHeight(r, 0));
  });

  it('wraps words greedily', () => {
    expect(wrapWords({ measureText: (t: string) => ({ width: t.length }) as TextMetrics }, 'aa bb cc dd', 5)).toEqual(['aa bb', 'cc dd']);
  });
});

describe('receipt bytes', () => {
  it('gives no bytes without a document or a drawing context', () => {
    expect(buildEscPosReceiptBytes(null, receipt(), '80mm', { storeName: 'x', regional: JOD })).toBeNull();
    const doc = { createElement: () => ({ getContext: () => null }) } as unknown as Document;
    expect(buildEscPosReceiptBytes(doc, receipt(), '80mm', { storeName: 'x', regional: JOD })).toBeNull();
  });
});
