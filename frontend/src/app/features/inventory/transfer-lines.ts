import { readQuantityEntry } from '../../shared';

export interface TransferLine {
  product: string | number;
  product_name: string;
  quantity: string;
}

/** Adding a product already on the transfer adds to its quantity. */
export function addTransferLine(lines: readonly TransferLine[], line: TransferLine): TransferLine[] {
  const at = lines.findIndex((l) => String(l.product) === String(line.product));
  if (at < 0) return [...lines, line];
  const sum = (Number(lines[at].quantity) || 0) + (Number(line.quantity) || 0);
  return lines.map((l, i) => (i === at ? { ...l, quantity: String(Math.round(sum * 1000) / 1000) } : l));
}

/** The first thing that stops a transfer, or null. */
export function transferProblem(from: string, to: string, lines: readonly TransferLine[]): string | null {
  if (!from || !to) return 'اختر المستودع المصدر والهدف';
  if (from === to) return 'لا يمكن النقل من وإلى نفس المستودع';
  if (!lines.length) return 'الرجاء إضافة صنف واحد على الأقل للمناقلة';
  const bad = lines.find((l) => {
    const r = readQuantityEntry(l.quantity);
    return !r || !r.ok;
  });
  return bad ? `كمية غير صالحة للصنف «${bad.product_name}»` : null;
}
