import { MoneyDecimals, Thousandths, moneyToText, multiplyByQuantity, quantize, toThousandthsOr } from '../../core/money';
import { wallClock } from '../../core/regional/date-format';

type Doc = Record<string, unknown>;

/** A line of the sale being edited (amounts in thousandths). */
export interface EditLine {
  product: string | number | null;
  name: string;
  quantity: number;
  price: Thousandths;
  unit: string | number | null;
  unitName: string;
  /** The factor as the sale holds it: sent back untouched. */
  factor: unknown;
  listPrice: string | null;
  batch: string | null;
  expiry: string | null;
  checked: boolean;
}

export function linesOf(sale: Doc): EditLine[] {
  return ((Array.isArray(sale['items']) ? sale['items'] : []) as Doc[]).map((i) => ({
    product: (i['product'] as string | number | null) ?? null, name: String(i['product_name'] ?? ''), quantity: Number(i['quantity'] ?? 0),
    price: toThousandthsOr(i['price']), unit: (i['product_unit'] as string | number | null) ?? null, unitName: String(i['unit_name'] ?? '') || 'قطعة',
    factor: i['conversion_factor'] ?? 1, listPrice: i['list_price'] === undefined || i['list_price'] === null ? null : String(i['list_price']),
    batch: (i['batch_number'] as string) ?? null, expiry: (i['expiry_date'] as string) ?? null, checked: i['is_checked'] === true,
  }));
}

/** quantity × price at the sale's decimals. */
export const editLineTotal = (l: EditLine, d: MoneyDecimals): Thousandths => quantize(multiplyByQuantity(l.price, l.quantity), d);

export function editTotals(lines: readonly EditLine[], discount: Thousandths, rounding: Thousandths, d: MoneyDecimals) {
  const subtotal = lines.reduce((t, l) => t + editLineTotal(l, d), 0);
  return { subtotal, net: Math.max(0, quantize(subtotal - discount + rounding, d)) };
}

const pad = (n: number) => String(n).padStart(2, '0');

/** An instant as the local date-time text of the shop's zone ("2026-03-10T09:30"). */
export function localText(ms: number, zone: string): string {
  const c = wallClock(ms, zone);
  return `${c.year}-${pad(c.month)}-${pad(c.day)}T${pad(c.hour)}:${pad(c.minute)}`;
}

/** The instant a local date-time text names in the shop's zone; null when it does not read. */
export function zonedInstant(text: string, zone: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?$/.exec(text.trim());
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map((x) => Number(x ?? 0));
  const wanted = Date.UTC(y, mo - 1, d, h, mi, s);
  const check = new Date(wanted);
  if (check.getUTCMonth() !== mo - 1 || check.getUTCDate() !== d || h > 23 || mi > 59) return null;
  let guess = wanted;
  for (let i = 0; i < 3; i++) {
    const c = wallClock(guess, zone);
    const diff = Date.UTC(c.year, c.month - 1, c.day, c.hour, c.minute, c.second) - wanted;
    if (diff === 0) return guess;
    guess -= diff;
  }
  return guess;
}

export interface EditCheckInput {
  lines: readonly EditLine[];
  discount: Thousandths;
  rounding: Thousandths;
  decimals: MoneyDecimals;
  paymentType: string;
  client: string | number | null;
  /** The date text when it was changed, else null. */
  changedDate: string | null;
  zone: string;
  /** The server-corrected clock. */
  now: number;
}

/** The first reason the edit cannot be saved, as {title, message}; null when it may go. */
export function saleEditBlocker(i: EditCheckInput): { title: string; message: string } | null {
  const d = i.decimals;
  const text = (t: Thousandths) => moneyToText(t, d);
  if (!i.lines.length) return { title: 'خطأ', message: 'لا يمكن حفظ فاتورة بيع بدون أصناف' };
  const { subtotal, net } = editTotals(i.lines, i.discount, i.rounding, d);
  if (i.discount < 0 || i.discount > subtotal + 5) return { title: 'قيمة الخصم', message: 'قيمة الخصم لا يمكن أن تكون سالبة أو تتجاوز مجموع الأصناف' };
  if (net <= 0) return { title: 'صافي الفاتورة', message: 'صافي الفاتورة يجب أن يكون أكبر من صفر' };
  const limit = Math.max(1000, quantize(Math.round(subtotal / 10), 2));
  if (i.rounding !== 0 && Math.abs(i.rounding) > limit) {
    return { title: 'فرق التقريب', message: `فرق التقريب (${text(i.rounding)}) يتجاوز الحد المسموح (${text(limit)}) — أزله ثم أعد الحفظ.` };
  }
  if (i.paymentType === 'credit' && (i.client === null || i.client === '')) return { title: 'مطلوب عميل', message: 'يجب تحديد العميل عند اختيار طريقة الدفع الآجلة (ذمة)' };
  if (i.changedDate !== null) {
    const at = zonedInstant(i.changedDate, i.zone);
    if (at === null) return { title: 'تاريخ البيع', message: 'تاريخ البيع غير صالح' };
    if (at > i.now) return { title: 'تاريخ البيع', message: 'تاريخ البيع لا يمكن أن يكون في المستقبل' };
  }
  return null;
}

/** What `edit_sale/` receives: amounts at the sale's decimals, quantities to 3 decimals, factors as loaded. */
export function buildEditPayload(o: {
  lines: readonly EditLine[]; client: string | number | null; paymentType: string; fund: string | number | null; discount: Thousandths; rounding: Thousandths;
  note: string; internalNote: string; reason: string; purchaser: string; decimals: MoneyDecimals; saleDate: string | null;
}): Doc {
  const d = o.decimals;
  const money = (t: Thousandths) => Number(moneyToText(quantize(t, d), d));
  const payload: Doc = {
    client: o.client, payment_type: o.paymentType, fund: o.paymentType === 'mixed' || o.paymentType === 'clearing' ? null : o.fund,
    discount: money(o.discount), rounding: money(o.rounding), note: o.note, internal_note: o.internalNote, reason: o.reason, purchaser: o.purchaser,
    items: o.lines.map((l, index) => ({
      product: l.product, product_name: l.name, quantity: String(Math.round(l.quantity * 1000) / 1000),
      price: moneyToText(quantize(l.price, d), d), total_price: moneyToText(editLineTotal(l, d), d), unit_name: l.unitName, product_unit: l.unit,
      conversion_factor: l.factor, sort_order: index, is_checked: l.checked,
      ...(l.listPrice !== null ? { list_price: l.listPrice } : {}), ...(l.batch ? { batch_number: l.batch } : {}), ...(l.expiry ? { expiry_date: l.expiry } : {}),
    })),
  };
  if (o.saleDate) payload['sale_date'] = o.saleDate;
  return payload;
}
