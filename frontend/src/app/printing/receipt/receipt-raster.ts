import { formatAmount } from '../../core/regional/amount-format';
import { formatDateTime } from '../../core/regional/date-format';
import { DEFAULT_REGIONAL, RegionalSettings } from '../../core/regional/regional-settings';
import { toThousandthsOr } from '../../core/money';
import { labelWithDetail, rasterPaymentLabel } from './payment-labels';
import { Amount, PaperWidth, ReceiptRecord } from './receipt-record';

/** The part of a 2D canvas context the receipt raster draws with. */
export type ReceiptPen = Pick<CanvasRenderingContext2D,
  'fillStyle' | 'strokeStyle' | 'font' | 'textAlign' | 'direction' | 'lineWidth' |
  'fillRect' | 'fillText' | 'measureText' | 'beginPath' | 'moveTo' | 'lineTo' | 'stroke' | 'setLineDash' | 'strokeRect'>;

export const RECEIPT_FONT_FAMILY = 'Tajawal, Arial, sans-serif';
export const RECEIPT_THANKS = 'شكراً لزيارتكم ونتشرف بخدمتكم دائماً';
const MARGIN = 16;

/** The shop's details the raster needs. */
export interface ReceiptBranding {
  storeName: string;
  regional: RegionalSettings;
}

/** 8 dots per millimetre over the print head: 576 for 80 mm, 384 for 58 mm. */
export function receiptCanvasWidth(paper: PaperWidth): number {
  return paper === '58mm' ? 384 : 576;
}

/** A line name longer than 20 characters is cut to 18 and "..". */
export function rasterLineName(name: string): string {
  const chars = Array.from(name);
  return chars.length > 20 ? chars.slice(0, 18).join('') + '..' : name;
}

function noteText(receipt: ReceiptRecord): string {
  const note = receipt.notes?.trim();
  return note ? 'ملاحظة: ' + note : '';
}

/** Greedy word wrap of a text to a pixel width at the pen's current font. */
export function wrapWords(pen: Pick<ReceiptPen, 'measureText'>, text: string, maxWidth: number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/).filter(Boolean)) {
    const next = line ? line + ' ' + word : word;
    if (line && pen.measureText(next).width > maxWidth) {
      lines.push(line);
      line = word;
    } else {
      line = next;
    }
  }
  if (line) lines.push(line);
  return lines;
}

/** The canvas height, fixed before drawing. */
export function receiptCanvasHeight(receipt: ReceiptRecord, noteLines: number): number {
  const payments = receipt.paymentsBreakdown ?? [];
  const withReference = payments.filter((p) => !!p.referenceNumber?.trim()).length;
  const note = noteText(receipt) ? 18 * noteLines + 20 : 0;
  const balance = receipt.balanceRows?.length ? 20 * receipt.balanceRows.length + 8 : 0;
  return 150 + Math.max(32 * receipt.items.length, 36) + 36 + 150 + 24 * payments.length + 18 * withReference + note + balance + 60;
}

function isPresent(value: Amount | null | undefined): value is Amount {
  return value !== null && value !== undefined && value !== '';
}

/**
 * Draws a receipt on a pen whose canvas is `receiptCanvasWidth` wide and
 * `receiptCanvasHeight` high.
 */
export function drawReceipt(pen: ReceiptPen, receipt: ReceiptRecord, paper: PaperWidth, branding: ReceiptBranding): void {
  const width = receiptCanvasWidth(paper);
  const narrow = paper === '58mm';
  const right = width - MARGIN;
  const left = MARGIN;
  const middle = width / 2 + 10;
  const regional = branding.regional ?? DEFAULT_REGIONAL;
  const money = (value: Amount | null | undefined, options: { symbol?: boolean; sign?: boolean } = {}) =>
    formatAmount(value ?? 0, regional, {
      decimals: receipt.decimals ?? null, currencyCode: receipt.currencyCode ?? null,
      includeSymbol: options.symbol ?? true, showSign: options.sign ?? false,
    });
  const font = (px: number, bold = false) => { pen.font = `${bold ? 'bold ' : ''}${px}px ${RECEIPT_FONT_FAMILY}`; };
  const text = (value: string, x: number, y: number, align: CanvasTextAlign) => { pen.textAlign = align; pen.fillText(value, x, y); };
  const rule = (y: number, dashed: boolean, lineWidth = 1) => {
    pen.lineWidth = lineWidth;
    pen.setLineDash(dashed ? [5, 4] : []);
    pen.beginPath();
    pen.moveTo(left, y);
    pen.lineTo(right, y);
    pen.stroke();
    pen.setLineDash([]);
  };
  const pair = (label: string, value: string, y: number) => { text(label, right, y, 'right'); text(value, left, y, 'left'); };

  font(12);
  const noteLines = noteText(receipt) ? wrapWords(pen, noteText(receipt), width - 44) : [];
  const height = receiptCanvasHeight(receipt, noteLines.length);
  pen.fillStyle = '#FFFFFF';
  pen.fillRect(0, 0, width, height);
  pen.fillStyle = '#000000';
  pen.strokeStyle = '#000000';
  pen.direction = 'rtl';

  let y = 32;
  font(narrow ? 22 : 28, true);
  text(branding.storeName, width / 2, y, 'center');
  y += 28;
  font(15, true);
  text('فاتورة رقم: ' + receipt.invoiceNumber, width / 2, y, 'center');
  y += 24;
  font(13);
  text(formatDateTime(receipt.date, regional), width / 2, y, 'center');
  y += 20;
  if (receipt.cashierName?.trim()) { text('الكاشير: ' + receipt.cashierName.trim(), right, y, 'right'); y += 18; }
  if (receipt.clientName?.trim()) { text('الزبون: ' + receipt.clientName.trim(), right, y, 'right'); y += 18; }
  rule(y, true);
  y += 18;

  font(14, true);
  text('م', right, y, 'right');
  text('الصنف', right - 30, y, 'right');
  text('الكمية', middle, y, 'center');
  text('الإجمالي', left, y, 'left');
  y += 8;
  rule(y, true);
  y += 18;

  receipt.items.forEach((line, index) => {
    if (index > 0) rule(y - 18, true);
    font(14, true);
    text(String(index + 1), right, y, 'right');
    font(14);
    text(rasterLineName(line.name), right - 30, y, 'right');
    text(String(line.quantity), middle, y, 'center');
    text(money(line.total, { symbol: false }), left, y, 'left');
    y += 26;
  });

  y += 4;
  rule(y, true);
  y += 20;
  font(14);
  pair('المجموع:', money(receipt.subtotal), y);
  y += 22;
  if (toThousandthsOr(receipt.discount) > 0) { pair('الخصم:', '-' + money(receipt.discount), y); y += 22; }
  if (toThousandthsOr(receipt.rounding) !== 0) { pair('فرق التقريب:', money(receipt.rounding, { sign: true }), y); y += 22; }

  rule(y, false, 2);
  y += 18;
  font(narrow ? 18 : 22, true);
  pair('الصافي النهائي:', money(receipt.total), y);
  y += 10;
  rule(y, false, 2);
  y += 22;

  if (isPresent(receipt.paidAmount)) { font(13); pair('المستلم نقداً:', money(receipt.paidAmount), y); y += 20; }
  if (isPresent(receipt.changeAmount)) { font(14, true); pair('المتبقي (الفكة):', money(receipt.changeAmount), y); y += 20; }

  for (const payment of receipt.paymentsBreakdown ?? []) {
    font(12);
    const label = rasterPaymentLabel(payment.method);
    const shown = payment.method === 'cash' || payment.method === 'credit' ? label : labelWithDetail(payment.method, label, payment.fundName);
    pair('• ' + shown + ':', money(payment.amount), y);
    y += 18;
    const reference = payment.referenceNumber?.trim();
    if (reference) { font(11); text('المرجع: ' + reference, right, y, 'right'); y += 16; }
  }

  if (noteLines.length) {
    font(12);
    pen.lineWidth = 1;
    pen.strokeRect(left, y - 4, width - 2 * MARGIN, 18 * noteLines.length + 12);
    noteLines.forEach((line, i) => text(line, right - 6, y + 12 + 18 * i, 'right'));
    y += 18 * noteLines.length + 20;
  }

  const balanceRows = receipt.balanceRows ?? [];
  if (balanceRows.length) {
    rule(y - 12, true);
    y += 8;
    for (const row of balanceRows) {
      font(13, !!row.strong);
      pair(row.label, row.value, y);
      y += 20;
    }
  }

  y += 10;
  rule(y, true);
  y += 24;
  font(13, true);
  text(RECEIPT_THANKS, width / 2, y, 'center');
}

/** The receipt drawn into a fresh canvas; null without a document or a 2D context. */
export function renderReceiptToCanvas(doc: Document | null | undefined, receipt: ReceiptRecord, paper: PaperWidth, branding: ReceiptBranding): HTMLCanvasElement | null {
  if (!doc) return null;
  const canvas = doc.createElement('canvas');
  let pen: CanvasRenderingContext2D | null = null;
  try {
    pen = canvas.getContext('2d');
  } catch {
    pen = null;
  }
  if (!pen) return null;
  pen.font = `12px ${RECEIPT_FONT_FAMILY}`;
  const noteLines = noteText(receipt) ? wrapWords(pen, noteText(receipt), receiptCanvasWidth(paper) - 44).length : 0;
  canvas.width = receiptCanvasWidth(paper);
  canvas.height = receiptCanvasHeight(receipt, noteLines);
  drawReceipt(pen, receipt, paper, branding);
  return canvas;
}
