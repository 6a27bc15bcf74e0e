import { MoneyDecimals, Thousandths, moneyToText, multiplyByQuantity, quantize } from '../../core/money';

export const RETURN_REASONS = ['بضاعة تالفة', 'صنف خاطئ', 'استبدال صنف', 'تراجع الزبون / عدم الحاجة', 'اختلاف في المواصفات أو المقاس', 'أخرى'] as const;
export const FREE_RETURN_REASON = 'بيعٌ سابق للنظام';

export type RefundMethod = 'cash' | 'bank' | 'credit';

/** One line of a return as a screen holds it (amounts in thousandths). */
export interface ReturnLine {
  saleItem: string | null;
  product: string | null;
  productName: string;
  unit: string | null;
  unitName: string | null;
  factor: number;
  quantity: number;
  price: Thousandths;
  discount: Thousandths;
  /** Highest refund per unit; null when nothing limits it (a free line). */
  ceiling: Thousandths | null;
  /** Highest quantity; null when nothing limits it. */
  available: number | null;
  warehouse?: string | null;
  expiryDate?: string | null;
}

export const RETURN_BLOCKERS = {
  noQuantity: 'حدّد كمّية صنفٍ واحد على الأقل',
  unlinked: 'الأصناف غير المربوطة بفاتورة تحتاج صلاحية «مرتجع بلا فاتورة» — اربطها بفاتورة أو اطلب الصلاحية',
  aboveCeiling: 'سعر الردّ أعلى ممّا دفعه الزبون',
  negative: 'سعر الردّ لا يكون سالباً',
  discount: 'خصم السطر أكبر من إجماليه',
  quantity: 'الكمية المرتجعة أكبر من المتاح',
  fund: 'اختر الصندوق الذي يُردّ منه المبلغ',
} as const;

/** The fund a refund leaves by default: the method's fund marked default, else its first; none on credit. */
export function defaultRefundFund(funds: readonly { id: string | number }[], method: RefundMethod): string | null {
  if (method === 'credit') return null;
  const preferred = funds.find((f) => (f as Record<string, unknown>)['is_default'] === true) ?? funds[0];
  return preferred ? String(preferred.id) : null;
}

/** price × quantity − discount at the sale's decimals. */
export function lineTotal(l: Pick<ReturnLine, 'price' | 'quantity' | 'discount'>, decimals: MoneyDecimals): Thousandths {
  return quantize(multiplyByQuantity(l.price, l.quantity) - l.discount, decimals);
}

/** Σ line totals of the lines with a quantity. */
export function returnTotal(lines: readonly ReturnLine[], decimals: MoneyDecimals): Thousandths {
  return lines.filter((l) => l.quantity > 0).reduce((t, l) => t + lineTotal(l, decimals), 0);
}

/** The first reason the return cannot be saved, or null. */
export function returnBlocker(
  lines: readonly ReturnLine[],
  o: { free: boolean; mayReturnUnlinked: boolean; refundMethod: RefundMethod; fund: string | null },
): string | null {
  const taken = lines.filter((l) => l.quantity > 0);
  if (!taken.length) return RETURN_BLOCKERS.noQuantity;
  if (o.free && !o.mayReturnUnlinked && taken.some((l) => l.saleItem === null)) return RETURN_BLOCKERS.unlinked;
  // Amounts are thousandths: the 0.0001 tolerance is below one of them.
  if (taken.some((l) => l.ceiling !== null && l.price > l.ceiling)) return RETURN_BLOCKERS.aboveCeiling;
  if (taken.some((l) => l.price < 0)) return RETURN_BLOCKERS.negative;
  if (taken.some((l) => l.discount < 0 || l.discount > multiplyByQuantity(l.price, l.quantity))) return RETURN_BLOCKERS.discount;
  if (taken.some((l) => l.available !== null && l.quantity > l.available + 0.0000001)) return RETURN_BLOCKERS.quantity;
  if (o.refundMethod !== 'credit' && !o.fund) return RETURN_BLOCKERS.fund;
  return null;
}

export interface ReturnHead {
  sale: string | number | null;
  saleClientUuid: string | null;
  client: string | number | null;
  refundMethod: RefundMethod;
  fund: string | null;
  warehouse?: string | null;
  reason: string;
  note: string;
}

/** The return as sent: amounts as texts at the sale's decimals, quantities to 3 decimals. */
export function buildReturnDocument(head: ReturnHead, lines: readonly ReturnLine[], decimals: MoneyDecimals, o: { withNames?: boolean } = {}): Record<string, unknown> {
  const money = (t: Thousandths) => moneyToText(quantize(t, decimals), decimals);
  const taken = lines.filter((l) => l.quantity > 0);
  const doc: Record<string, unknown> = {
    sale: head.sale, client: head.client, refund_method: head.refundMethod, fund: head.refundMethod === 'credit' ? null : head.fund,
    warehouse: head.warehouse ?? null, reason: head.reason, note: head.note, total_amount: money(returnTotal(taken, decimals)),
    items: taken.map((l) => ({
      sale_item: l.saleItem,
      ...(l.saleItem === null ? { product: l.product } : {}),
      ...(o.withNames ? { product_name: l.productName } : {}),
      product_unit: l.unit, unit_name: l.unitName, conversion_factor: l.factor,
      quantity: String(Math.round(l.quantity * 1000) / 1000),
      price: money(l.price), discount: money(l.discount), total_price: money(lineTotal(l, decimals)),
      warehouse: l.warehouse ?? head.warehouse ?? null, expiry_date: l.expiryDate ?? null,
    })),
  };
  if (head.saleClientUuid) doc['sale_client_uuid'] = head.saleClientUuid;
  return doc;
}

/** The first text a refusal's body carries: `error`, else `non_field_errors`, else any nested text. */
export function firstErrorText(body: unknown): string | null {
  if (typeof body === 'string') return body.trim() || null;
  if (!body || typeof body !== 'object') return null;
  const b = body as Record<string, unknown>;
  for (const key of ['error', 'non_field_errors', 'detail']) {
    const found = key in b ? firstErrorText(b[key]) : null;
    if (found) return found;
  }
  for (const v of Array.isArray(body) ? body : Object.values(b)) {
    const found = firstErrorText(v);
    if (found) return found;
  }
  return null;
}

/** A refusal because the fund does not hold the refund. */
export function isFundShort(error: unknown): boolean {
  const body = (error as { error?: unknown })?.error as Record<string, unknown> | undefined;
  const fund = body && typeof body === 'object' ? body['fund'] : undefined;
  const text = Array.isArray(fund) ? fund.join(' ') : typeof fund === 'string' ? fund : '';
  return text.includes('غير كاف');
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** The serial a saved document shows: the first of its numbers that is not a bare UUID. */
export function shownSerial(doc: Record<string, unknown>): string {
  for (const k of ['serial', 'invoice_serial', 'return_serial', 'local_receipt_number', 'offline_invoice_number']) {
    const v = doc[k];
    if (typeof v === 'string' && v.trim() && !UUID.test(v.trim())) return v.trim();
    if (typeof v === 'number') return String(v);
  }
  return 'بانتظار الترقيم';
}
