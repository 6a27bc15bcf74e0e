import { MoneyDecimals, Thousandths, moneyToText, quantize, toThousandthsOr } from '../../core/money';
import { FormLine } from './return-form-lines';
import { returnLimits } from './return-limits';
import { SaleLineForReturn } from './sale-return.service';

type Doc = Record<string, unknown>;

/** One earlier sale of a product to the client, as the server lists it. */
export interface HistoryRecord {
  saleId: string;
  saleSerial: string | null;
  saleItemId: string;
  unit: string | null;
  unitName: string | null;
  factor: number;
  quantity: number;
  returned: number;
  remaining: number;
  /** Refundable per sale unit, and per base unit. */
  refundable: Thousandths;
  refundableBase: number;
}

/** A product's history for the client: its records (newest first) and the spread of its refundable base prices. */
export interface ProductHistory {
  records: HistoryRecord[];
  minBase: number | null;
  maxBase: number | null;
}

const factorOf = (v: unknown) => (Number(v) > 0 ? Number(v) : 1);
const numOr = (v: unknown) => (v === null || v === undefined || v === '' ? null : Number(v));

export function readHistory(reply: unknown): Map<string, ProductHistory> {
  const out = new Map<string, ProductHistory>();
  const products = ((reply as Doc | null)?.['products'] ?? {}) as Record<string, Doc>;
  for (const [id, p] of Object.entries(products)) {
    const records = ((Array.isArray(p['records']) ? p['records'] : []) as Doc[]).map((r): HistoryRecord => ({
      saleId: String(r['sale_id'] ?? ''), saleSerial: r['sale_serial'] ? String(r['sale_serial']) : null, saleItemId: String(r['sale_item_id'] ?? ''),
      unit: r['product_unit'] === null || r['product_unit'] === undefined ? null : String(r['product_unit']), unitName: r['unit_name'] ? String(r['unit_name']) : null,
      factor: factorOf(r['conversion_factor']), quantity: Number(r['quantity'] ?? 0), returned: Number(r['returned_quantity'] ?? 0),
      remaining: Number(r['remaining_quantity'] ?? 0), refundable: toThousandthsOr(r['refundable_unit_price'] ?? r['price']),
      refundableBase: Number(r['refundable_base_price'] ?? 0),
    }));
    out.set(id, { records, minBase: numOr(p['min_refundable_base_price']), maxBase: numOr(p['max_refundable_base_price']) });
  }
  return out;
}

/**
 * The client's price for a product in a unit: the newest record's refundable
 * unit price when sold in that unit (factor within 0.001), else its base price
 * × the factor; null without history.
 */
export function historyPrice(h: ProductHistory | undefined, factor: number, d: MoneyDecimals): { price: Thousandths; source: string } | null {
  const last = h?.records[0];
  if (!last) return null;
  const source = last.saleSerial ? `آخر فاتورة ${last.saleSerial}` : 'آخر بيع للزبون';
  if (Math.abs(last.factor - factor) < 0.001) return { price: last.refundable, source };
  return { price: quantize(Math.round(last.refundableBase * 1000 * factor), d), source };
}

/** Whether the client paid prices more than a cent apart for this product. */
export const priceSpread = (h: ProductHistory | undefined) => (h && h.minBase !== null && h.maxBase !== null && h.maxBase - h.minBase > 0.01 ? { min: h.minBase, max: h.maxBase } : null);

/** The sale line a history record names, as the return limits read it. */
export function soldOf(r: HistoryRecord, productName: string): SaleLineForReturn {
  return {
    id: r.saleItemId, product: null, quantity: r.quantity, factor: r.factor, refundable: r.refundable, returned: r.returned,
    productName, unit: r.unit, unitName: r.unitName, price: r.refundable / 1000,
  };
}

export type LinkOutcome = { lines: FormLine[]; notice: string } | { error: string };

/**
 * A free line linked to a record of the client's history: the line takes the
 * sale line's limits in its own unit, its quantity cut to what is left. The
 * sale line as its sale reads (`exact`) is preferred: the record's returned
 * quantity is rounded in the sale's unit (five pieces of a carton of 12 read
 * 0.417 cartons, which would leave 18.996 pieces instead of 19).
 */
export function linkLine(lines: readonly FormLine[], key: string, r: HistoryRecord, d: MoneyDecimals, exact: SaleLineForReturn | null = null): LinkOutcome {
  const line = lines.find((l) => l.key === key);
  if (!line) return { error: '' };
  if (r.remaining <= 0) return { error: 'الكمية المتبقية من هذا السطر في الفاتورة صفر' };
  if (lines.some((l) => l.key !== key && l.saleItem === r.saleItemId)) return { error: 'سطر هذه الفاتورة مربوطٌ بالفعل في سطرٍ آخر من المرتجع' };
  const sold = { ...(exact ?? soldOf(r, line.productName)), product: line.product };
  const limits = returnLimits(sold, line.factor, d);
  const cut = line.quantity > limits.available;
  const linked: FormLine = {
    ...line, sold, saleItem: r.saleItemId, available: limits.available, ceiling: limits.ceiling, quantity: Math.min(line.quantity, limits.available),
    price: line.priceEdited ? Math.min(line.price, limits.ceiling) : limits.ceiling, source: `مربوط بـ ${r.saleSerial ?? 'الفاتورة'}`,
  };
  const where = r.saleSerial ?? 'الفاتورة';
  return {
    lines: lines.map((l) => (l.key === key ? linked : l)),
    notice: cut ? `تمّ الربط بـ ${where} وتخفيض الكمية إلى المتاح (${linked.quantity})` : `تمّ ربط السطر بـ ${where} بسعر ${moneyToText(linked.price, d)}`,
  };
}

/** The line free again: no sale line, no limits. */
export function unlinkLine(line: FormLine): FormLine {
  return { ...line, sold: null, saleItem: null, available: null, ceiling: null, ownBase: 0, source: 'سعر حرّ' };
}

/** A record's price in the line's unit, never above the line's ceiling. */
export function applyRecordPrice(line: FormLine, r: HistoryRecord, d: MoneyDecimals): FormLine {
  const inUnit = Math.abs(r.factor - line.factor) < 0.001 ? r.refundable : quantize(Math.round(r.refundableBase * 1000 * line.factor), d);
  const price = line.ceiling !== null ? Math.min(inUnit, line.ceiling) : inUnit;
  return { ...line, price, priceEdited: true, source: r.saleSerial ? `من سعر ${r.saleSerial}` : 'من السجلّ' };
}

/** Lines whose client price differs from theirs by more than a cent: re-priced, else the same lines. */
export function repriceFromHistory(lines: readonly FormLine[], history: Map<string, ProductHistory>, d: MoneyDecimals): { lines: FormLine[]; changed: number } {
  let changed = 0;
  const next = lines.map((l) => {
    if (l.saleItem !== null || !l.product) return l;
    const h = historyPrice(history.get(l.product), l.factor, d);
    if (!h || Math.abs(h.price - l.price) <= 10) return l;
    changed++;
    return { ...l, price: h.price, priceEdited: false, source: h.source };
  });
  return { lines: next, changed };
}
