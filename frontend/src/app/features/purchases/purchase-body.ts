import { MoneyDecimals, Thousandths, decimal, moneyToText, mul, quantize, round, toText, toWesternDigits } from '../../core/money';
import { PurchaseLine, invoiceTotals, lineTotal } from './purchase-lines';

export type PaymentMode = 'credit' | 'cash' | 'bank' | 'split';
export type LinkAction = 'move' | 'unlink';

/** The invoice form's state; money in thousandths. */
export interface PurchaseForm {
  supplier: string | null;
  supplier_name: string;
  warehouse: string | null;
  invoice_number: string;
  purchase_date: string;
  due_date: string;
  mode: PaymentMode;
  fund: string | null;
  paid_cash: Thousandths;
  paid_bank: Thousandths;
  paid_cash_fund: string | null;
  paid_bank_fund: string | null;
  discount: Thousandths;
  note: string;
  /** null: the shop's base currency (or multi-currency off). */
  currency_code: string | null;
  rate_text: string;
  lines: PurchaseLine[];
  opened_at: string | null;
}

/** What an edit adds: the loaded invoice's payment parts and links. */
export interface EditContext {
  loadedPaidCash: Thousandths;
  loadedPaidBank: Thousandths;
  /** Paid on the invoice so far (its parts and later payments). */
  paidAmount: Thousandths;
  activePayments: number;
  activeReturns: number;
  loadedSupplier: string | null;
  paymentsAction: LinkAction;
  returnsAction: LinkAction;
}

export interface BodyOptions {
  decimals: MoneyDecimals;
  multiCurrency: boolean;
  baseCurrency: string;
  baseDecimals: MoneyDecimals;
  edit: EditContext | null;
  online: boolean;
  hasCashFund: boolean;
  hasBankFund: boolean;
  /** The server held purchase being finished, if any. */
  draftId: string | null;
  photo: File | null;
}

export function supplierChanged(form: PurchaseForm, edit: EditContext | null): boolean {
  return !!edit && !!form.supplier && String(form.supplier) !== String(edit.loadedSupplier ?? '');
}

/** Payments are locked in an edit when the invoice has any, unless the supplier changes with "unlink". */
export function paymentsLocked(form: PurchaseForm, edit: EditContext | null): boolean {
  if (!edit || (edit.activePayments <= 0 && edit.paidAmount <= 0)) return false;
  return !(supplierChanged(form, edit) && edit.paymentsAction === 'unlink');
}

/** Whether the split parts are sent: editable, and new or changed at the invoice's decimals. */
export function splitPartsSent(form: PurchaseForm, o: Pick<BodyOptions, 'edit' | 'decimals'>): boolean {
  if (form.mode !== 'split' || paymentsLocked(form, o.edit)) return false;
  if (!o.edit) return true;
  const q = (m: Thousandths) => quantize(m, o.decimals);
  return q(form.paid_cash) !== q(o.edit.loadedPaidCash) || q(form.paid_bank) !== q(o.edit.loadedPaidBank);
}

export type RateReading = { rate: string } | { error: string };

/** A typed exchange rate: Arabic-Indic digits and "٫" or "," read, up to 6 decimals, above 0; normalised to 6 decimals. */
export function readRate(text: string): RateReading {
  const t = toWesternDigits(text.trim()).replace(/[٫,]/g, '.');
  if (!t) return { error: 'أدخل سعر الصرف لعملة الفاتورة.' };
  if (!/^\d+(\.\d{1,6})?$/.test(t) && !/^\d*\.\d{1,6}$/.test(t)) return { error: 'سعر الصرف غير صالح (حتى 6 منازل عشرية).' };
  const rate = round(decimal(t.startsWith('.') ? '0' + t : t), 6);
  if (rate.units <= 0n) return { error: 'سعر الصرف يجب أن يكون أكبر من صفر.' };
  return { rate: toText(rate, 6) };
}

export const isForeign = (form: PurchaseForm, o: Pick<BodyOptions, 'multiCurrency' | 'baseCurrency'>) =>
  o.multiCurrency && !!form.currency_code && form.currency_code.toUpperCase() !== o.baseCurrency.toUpperCase();

/** The amount in the base currency: net × rate exactly, halves away from zero at the base decimals. */
export function baseAmount(net: Thousandths, rate: string, decimals: MoneyDecimals, baseDecimals: MoneyDecimals): string {
  return toText(round(mul(decimal(moneyToText(net, decimals === 0 ? 0 : 3)), decimal(rate)), baseDecimals), baseDecimals);
}

/** The first reason the invoice cannot be saved, in the order the form checks them; null when it can. */
export function saveProblem(form: PurchaseForm, o: BodyOptions, fmt: (m: Thousandths) => string): string | null {
  const d = o.decimals;
  const { net } = invoiceTotals(form.lines, form.discount, d);
  const links = (o.edit?.activePayments ?? 0) + (o.edit?.activeReturns ?? 0);
  if (!form.supplier) return 'الرجاء اختيار المورد';
  if (!o.online && supplierChanged(form, o.edit) && links > 0) return 'نقل فاتورة شراء لها سندات صرف أو مرتجعات نشطة يتطلب اتصالاً بالخادم.';
  if (splitPartsSent(form, o)) {
    const cash = quantize(form.paid_cash, d);
    const bank = quantize(form.paid_bank, d);
    if (cash < 0 || bank < 0) return 'المبلغ المدفوع لا يكون سالباً';
    if (cash + bank > net) return 'مجموع المدفوع نقداً وبنكياً أكبر من صافي الفاتورة';
    if (cash > 0 && (!o.hasCashFund || !form.paid_cash_fund)) return 'لا يوجد صندوق نقدي نشط يُصرف منه الجزء النقدي';
    if (bank > 0 && (!o.hasBankFund || !form.paid_bank_fund)) return 'لا يوجد صندوق بنكي نشط يُصرف منه الجزء البنكي';
  }
  if (paymentsLocked(form, o.edit) && o.edit && net < quantize(o.edit.paidAmount, d)) {
    return `سُدِّد على الفاتورة ${fmt(o.edit.paidAmount)} — لا يمكن خفض صافي الفاتورة دونه قبل إلغاء السندات أو فصلها.`;
  }
  if (net <= 0 && form.lines.length === 0) return 'الرجاء إضافة أصناف للفاتورة';
  if (!form.purchase_date) return 'الرجاء تحديد تاريخ الفاتورة';
  if (isForeign(form, o)) {
    const rate = readRate(form.rate_text);
    if ('error' in rate) return rate.error;
  }
  if ((form.mode === 'credit' || form.mode === 'split') && form.due_date && form.due_date < form.purchase_date) return 'تاريخ الاستحقاق لا يسبق تاريخ الفاتورة';
  return null;
}

type Field = [string, string | File];

/** The line as the request carries it. */
export function lineBody(line: PurchaseLine, index: number, headerWarehouse: string | null, d: MoneyDecimals): Record<string, unknown> {
  const body: Record<string, unknown> = {
    product: line.product, product_name: line.product_name, quantity: Number(line.quantity.toFixed(3)),
    price: moneyToText(line.price, d), discount: moneyToText(line.discount, d), total_price: moneyToText(lineTotal(line, d), d),
    update_cost: line.update_cost, product_unit: line.product_unit, unit_name: line.unit_name || 'حبة', conversion_factor: line.conversion_factor || 1,
  };
  if (line.unit_sale_price !== null) body['unit_sale_price'] = moneyToText(line.unit_sale_price, d);
  body['warehouse'] = line.warehouse === 'default_showroom' ? null : line.warehouse || headerWarehouse;
  body['expiry_date'] = line.expiry_date || null;
  body['sort_order'] = index;
  body['is_checked'] = line.is_checked;
  if (line.id !== undefined) body['id'] = line.id;
  return body;
}

/** The request's fields, in the order the server reads them. */
export function purchaseFields(form: PurchaseForm, o: BodyOptions): Field[] {
  const d = o.decimals;
  const { net } = invoiceTotals(form.lines, form.discount, d);
  const out: Field[] = [['supplier', String(form.supplier ?? '')]];
  if (form.supplier_name) out.push(['supplier_name', form.supplier_name]);
  out.push(['amount', moneyToText(net, d)], ['discount_amount', moneyToText(form.discount, d)], ['purchase_date', form.purchase_date]);
  if (o.multiCurrency) {
    const foreign = isForeign(form, o);
    const reading = foreign ? readRate(form.rate_text) : { rate: '1.000000' };
    const rate = 'rate' in reading ? reading.rate : '1.000000';
    out.push(['currency_code', (form.currency_code || o.baseCurrency).toUpperCase()], ['exchange_rate', rate], ['base_amount', baseAmount(net, rate, d, o.baseDecimals)]);
  }
  if (form.warehouse) out.push(['warehouse', form.warehouse]);
  if (form.invoice_number.trim()) out.push(['invoice_number', form.invoice_number.trim()]);
  if (form.note.trim()) out.push(['note', form.note.trim()]);
  if (o.photo) out.push(['invoice_image', o.photo]);
  const credit = form.mode === 'credit' || form.mode === 'split';
  if (credit && (o.edit || form.due_date)) out.push(['due_date', form.due_date]);
  if (form.mode === 'split') {
    out.push(['payment_type', 'credit']);
    if (splitPartsSent(form, o)) {
      out.push(['paid_cash', moneyToText(form.paid_cash, d)], ['paid_bank', moneyToText(form.paid_bank, d)]);
      if (form.paid_cash > 0 && form.paid_cash_fund) out.push(['paid_cash_fund', form.paid_cash_fund]);
      if (form.paid_bank > 0 && form.paid_bank_fund) out.push(['paid_bank_fund', form.paid_bank_fund]);
    }
    if (o.edit) out.push(['fund', '']);
  } else if (form.mode === 'cash' || form.mode === 'bank') {
    out.push(['payment_type', form.mode]);
    if (form.fund) out.push(['fund', form.fund]);
  } else {
    out.push(['payment_type', 'credit']);
    if (o.edit) out.push(['fund', '']);
  }
  if (form.lines.length) out.push(['items', JSON.stringify(form.lines.map((l, i) => lineBody(l, i, form.warehouse, d)))]);
  if (!o.edit && form.opened_at) out.push(['opened_at', form.opened_at]);
  if (o.draftId) out.push(['draft', o.draftId]);
  if (supplierChanged(form, o.edit) && o.edit) {
    if (o.edit.activePayments > 0) out.push(['linked_payments_action', o.edit.paymentsAction]);
    if (o.edit.activeReturns > 0) out.push(['linked_returns_action', o.edit.returnsAction]);
  }
  return out;
}

/** The fields as a plain object (the outbox's payload; items as their list), the photo left out. */
export function fieldsObject(fields: readonly Field[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of fields) {
    if (v instanceof Blob) continue;
    out[k] = k === 'items' ? JSON.parse(v) : v;
  }
  return out;
}

/** The default of a link action: "unlink" when the server says the links cannot move, else "move". */
export const defaultLinkAction = (canMove: unknown): LinkAction => (canMove === false ? 'unlink' : 'move');
