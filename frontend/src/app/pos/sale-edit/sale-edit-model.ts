import { MoneyDecimals, Thousandths, moneyToText, multiplyByQuantity, quantize, toThousandthsOr } from '../../core/money';
import { wallClock } from '../../core/regional/date-format';
import { ClearingValue, clearingVoucherFields } from '../../domain/payment/clearing-fields';
import { EditPaymentCheck, EditPaymentRow, latePaymentBlocker, paymentBlocker, rowsPayload } from './edit-payments';

type Doc = Record<string, unknown>;

/** A line of the sale being edited (amounts in thousandths). */
export interface EditLine {
  /** The sale line's id (null for a line added here): sent back so that returns stay linked to it. */
  id: string | number | null;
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
    id: i['id'] === undefined || i['id'] === null || i['id'] === '' ? null : (i['id'] as string | number),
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
  /** The payment's rows, paid amount, clearing and surplus switch; without it only the type is checked. */
  payment?: EditPaymentCheck;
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
  const hasClient = i.client !== null && i.client !== '';
  const creditRow = i.paymentType === 'mixed' && !!i.payment?.rows.some((r) => r.method === 'credit');
  if ((i.paymentType === 'credit' || creditRow) && !hasClient) return { title: 'مطلوب عميل', message: 'يجب تحديد العميل عند اختيار طريقة الدفع الآجلة (ذمة)' };
  const payment = i.payment ? paymentBlocker(i.paymentType, i.payment, net, hasClient, d) : null;
  if (payment) return payment;
  if (i.changedDate !== null) {
    const at = zonedInstant(i.changedDate, i.zone);
    if (at === null) return { title: 'تاريخ البيع', message: 'تاريخ البيع غير صالح' };
    if (at > i.now) return { title: 'تاريخ البيع', message: 'تاريخ البيع لا يمكن أن يكون في المستقبل' };
  }
  return i.payment ? latePaymentBlocker(i.paymentType, i.payment) : null;
}

/** What `edit_sale/` receives: amounts at the sale's decimals, quantities to 3 decimals, factors as loaded. */
export function buildEditPayload(o: {
  lines: readonly EditLine[]; client: string | number | null; paymentType: string; fund: string | number | null; discount: Thousandths; rounding: Thousandths;
  note: string; internalNote: string; reason: string; purchaser: string; decimals: MoneyDecimals; saleDate: string | null;
  /** A mixed payment's rows (its surplus already taken off). */
  rows?: readonly EditPaymentRow[];
  /** A clearing sale's supplier fields, paid as one clearing payment of the net total. */
  clearing?: ClearingValue;
}): Doc {
  const d = o.decimals;
  const money = (t: Thousandths) => Number(moneyToText(quantize(t, d), d));
  const payload: Doc = {
    client: o.client, payment_type: o.paymentType, fund: o.paymentType === 'mixed' || o.paymentType === 'clearing' ? null : o.fund,
    discount: money(o.discount), rounding: money(o.rounding), note: o.note, internal_note: o.internalNote, reason: o.reason, purchaser: o.purchaser,
    items: o.lines.map((l, index) => ({
      ...(l.id !== null ? { id: l.id } : {}), product: l.product, product_name: l.name, quantity: String(Math.round(l.quantity * 1000) / 1000),
      price: moneyToText(quantize(l.price, d), d), total_price: moneyToText(editLineTotal(l, d), d), unit_name: l.unitName, product_unit: l.unit,
      conversion_factor: l.factor, sort_order: index, is_checked: l.checked,
      ...(l.listPrice !== null ? { list_price: l.listPrice } : {}), ...(l.batch ? { batch_number: l.batch } : {}), ...(l.expiry ? { expiry_date: l.expiry } : {}),
    })),
  };
  if (o.paymentType === 'mixed' && o.rows) payload['payments'] = rowsPayload(o.rows, d);
  if (o.paymentType === 'clearing' && o.clearing) {
    const fields = clearingVoucherFields(o.clearing);
    const net = editTotals(o.lines, o.discount, o.rounding, d).net;
    Object.assign(payload, { clearing_supplier: fields['clearing_supplier'], supplier_bank_account: fields['supplier_bank_account'], customer_paid_via: fields['customer_paid_via'] });
    payload['payments'] = [{ payment_method: 'clearing', amount: moneyToText(net, d), fund: null, ...fields }];
  }
  if (o.saleDate) payload['sale_date'] = o.saleDate;
  return payload;
}

/** A unit a line may be sold in: the base unit (unit null) or one of the product's selectable units. */
export interface EditUnitChoice {
  unit: string | number | null;
  name: string;
  factor: number;
  price: Thousandths;
  label: string;
}

const sameUnit = (a: string | number | null, b: string | number | null) => String(a ?? '') === String(b ?? '');

/** A client's special prices, keyed "<product id>|<unit id>" (no unit id for the base unit), as plain amounts. */
export type SpecialPrices = Readonly<Record<string, { price: number }>>;

/** A unit's price: the client's special price when the book has one, else the unit's sale price, else the base price × factor. */
function unitPrice(product: Doc, unit: Doc | null, d: MoneyDecimals, special: SpecialPrices | null): Thousandths {
  const own = special?.[`${product['id'] ?? ''}|${unit?.['id'] ?? ''}`];
  if (own && Number.isFinite(own.price) && own.price >= 0) return quantize(toThousandthsOr(own.price), d);
  const base = toThousandthsOr(product['sale_price']);
  if (!unit) return base;
  const price = toThousandthsOr(unit['sale_price']);
  return price > 0 ? price : quantize(Math.round(base * (Number(unit['conversion_factor'] ?? 1) || 1)), d);
}

/**
 * The units offered for a line: the base unit "<unit> (<price>)", then each
 * unit with an id that the till may sell, by factor (the line's own unit too),
 * "<name> × <factor> (<price>)"; a unit without a price sells at the base price
 * × factor, and the client's special price replaces either.
 */
export function unitChoices(product: Doc, line: Pick<EditLine, 'unit'>, d: MoneyDecimals, special: SpecialPrices | null = null): EditUnitChoice[] {
  const base = unitPrice(product, null, d, special);
  const baseName = String(product['unit'] ?? '') || 'حبة';
  const out: EditUnitChoice[] = [{ unit: null, name: baseName, factor: 1, price: base, label: `${baseName} (${moneyToText(base, d)})` }];
  const units = (Array.isArray(product['units']) ? product['units'] : []) as Doc[];
  const offered = units
    .filter((u) => u['id'] !== undefined && u['id'] !== null && (u['is_pos_selectable'] !== false || String(u['id']) === String(line.unit ?? '')))
    .map((u) => ({ u, factor: Number(u['conversion_factor'] ?? 1) || 1 }))
    .sort((a, b) => a.factor - b.factor);
  for (const { u, factor } of offered) {
    const price = unitPrice(product, u, d, special);
    const name = String(u['unit_name'] ?? '');
    out.push({ unit: u['id'] as string | number, name, factor, price, label: `${name} × ${factor} (${moneyToText(price, d)})` });
  }
  return out;
}

/**
 * A product added to the sale (in `unit`, or its base unit): one more of the
 * line already sold in that unit, else a new line of 1 at the unit's price.
 */
export function addProductLine(lines: readonly EditLine[], product: Doc, unit: Doc | null, d: MoneyDecimals, special: SpecialPrices | null = null):
  { lines: EditLine[]; index: number } {
  const unitId = (unit?.['id'] as string | number | undefined) ?? null;
  const at = lines.findIndex((l) => String(l.product ?? '') === String(product['id'] ?? '') && sameUnit(l.unit, unitId));
  if (at >= 0) return { lines: lines.map((l, i) => (i === at ? { ...l, quantity: Math.round((l.quantity + 1) * 1000) / 1000 } : l)), index: at };
  const price = unitPrice(product, unit, d, special);
  const line: EditLine = {
    id: null, product: product['id'] as string | number, name: String(product['product_name'] ?? ''), quantity: 1, price,
    unit: unitId, unitName: String(unit?.['unit_name'] ?? '') || String(product['unit'] ?? '') || 'قطعة',
    factor: unit ? Number(unit['conversion_factor'] ?? 1) || 1 : 1, listPrice: String(price / 1000), batch: null, expiry: null, checked: false,
  };
  return { lines: [...lines, line], index: lines.length };
}

/**
 * The line at `index` sold in another unit: merged into a line of the same
 * product, unit and batch whose price is within 0.005 (quantities added), or
 * given the unit's name, factor and price.
 */
export function changeLineUnit(lines: readonly EditLine[], index: number, choice: EditUnitChoice): { lines: EditLine[]; mergedInto: number | null } {
  const line = lines[index];
  if (!line) return { lines: [...lines], mergedInto: null };
  const at = lines.findIndex((l, i) => i !== index && String(l.product ?? '') === String(line.product ?? '') && sameUnit(l.unit, choice.unit)
    && (l.batch ?? '') === (line.batch ?? '') && Math.abs(l.price - choice.price) <= 5);
  if (at >= 0) {
    const merged = { ...lines[at], quantity: Math.round((lines[at].quantity + line.quantity) * 1000) / 1000 };
    const next = lines.map((l, i) => (i === at ? merged : l)).filter((_, i) => i !== index);
    return { lines: next, mergedInto: at > index ? at - 1 : at };
  }
  const changed: EditLine = { ...line, unit: choice.unit, unitName: choice.name, factor: choice.factor, price: choice.price, listPrice: String(choice.price / 1000) };
  return { lines: lines.map((l, i) => (i === index ? changed : l)), mergedInto: null };
}

/** What moving the sale to another client will do, as the screen says it; null when the client is unchanged. */
export function clientMoveTexts(from: { id: string | null; name: string }, to: { id: string | null; name: string | null }, paymentType: string):
  { from: string; to: string; effect: string; suggestedReason: string | null } | null {
  if ((from.id ?? '') === (to.id ?? '')) return null;
  const moves = paymentType === 'credit' || paymentType === 'mixed';
  return {
    from: `من «${from.name || 'زبون عام نقدي'}»`, to: `← إلى «${to.name || 'زبون عام نقدي'}»`,
    effect: moves
      ? 'عند الحفظ تُلغى الفاتورة السابقة وتُسجَّل البديلة على العميل الجديد، فتنتقل الذمّة وكشف الحساب تلقائياً.'
      : 'عند الحفظ يُحدَّث اسم العميل في الفاتورة وسجلّها دون تغيير رصيد الصندوق.',
    suggestedReason: moves ? null : 'تصحيح اسم العميل',
  };
}
