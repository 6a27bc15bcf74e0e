import { MoneyDecimals, addMoney, fromNumber, moneyToText, multiplyByQuantity, toThousandthsOr } from '../../core/money';
import { MISC_LINE_NAME } from '../../domain/sales/sale-payload';
import { DEFAULT_UNIT } from '../pdf/documents/document-context';
import { BalanceRow, ReceiptRecord } from './receipt-record';

/** The title of a proforma's HTML receipt. */
export const PROFORMA_HTML_TITLE = 'فاتورة مبدئية — غير معتمدة';
/** Its number when the proforma has no reference yet. */
export const PROFORMA_NO_REFERENCE = 'مبدئية';

/** One line of a cart kept as a draft (a held invoice or a shared draft), as far as a proforma reads it. */
export interface ProformaDraftLine {
  product_name: string;
  quantity: number;
  /** Text at the invoice's decimals. */
  price: string;
  amount_adjustment?: string;
  unit?: { unit_name: string } | null;
}

/** A cart kept as a draft, as far as a proforma reads it. */
export interface ProformaDraft {
  client_id?: string | number | null;
  client_name?: string | null;
  lines: readonly ProformaDraftLine[];
  discount?: number | string | null;
  total?: string | number | null;
  /** The miscellaneous amount the total holds beside the lines. */
  additional_amount?: number | null;
  payment_type?: string | null;
  notes?: string | null;
  /** Milliseconds, or a date text. */
  updated_at?: number | string | null;
  currency_code?: string | null;
}

const noClient = (id: unknown) => id === null || id === undefined || id === '' || id === 'cash';

function dateOf(value: unknown, now: number): string {
  const at = typeof value === 'number' ? value : typeof value === 'string' && value ? Date.parse(value) : NaN;
  return new Date(Number.isFinite(at) && at > 0 ? at : now).toISOString();
}

/**
 * The sale-like record a proforma prints from a draft: each line at the
 * document's decimals with total = price x quantity + its amount
 * adjustment, the unit defaulting to "حبة" (a miscellaneous amount as a line
 * of its own, as the sale would send it); no client for a cash draft; the
 * draft's last update as the date; the cashier as its creator.
 */
export function proformaSaleOf(draft: ProformaDraft, cashierName: string, decimals: MoneyDecimals, now = Date.now()): Record<string, unknown> {
  const text = (t: number) => moneyToText(t, decimals);
  const items = (draft.lines ?? []).map((line) => {
    const price = toThousandthsOr(line.price, 0);
    const quantity = Number(line.quantity) || 0;
    const total = addMoney(multiplyByQuantity(price, quantity), toThousandthsOr(line.amount_adjustment ?? 0, 0));
    return {
      product_name: line.product_name || 'صنف', quantity, price: text(price), total_price: text(total),
      unit_name: line.unit?.unit_name?.trim() || DEFAULT_UNIT,
    };
  });
  const misc = fromNumber(Number(draft.additional_amount) || 0);
  if (misc > 0) items.push({ product_name: MISC_LINE_NAME, quantity: 1, price: text(misc), total_price: text(misc), unit_name: DEFAULT_UNIT });
  const client = noClient(draft.client_id) ? null : draft.client_id;
  return {
    client, client_name: client === null ? '' : (draft.client_name ?? ''),
    items,
    amount: text(toThousandthsOr(draft.total ?? 0, 0)),
    discount: text(toThousandthsOr(draft.discount ?? 0, 0)),
    payment_type: draft.payment_type || 'cash',
    sale_date: dateOf(draft.updated_at, now),
    created_by_name: cashierName,
    currency_code: draft.currency_code ?? null,
  };
}

/**
 * The HTML receipt record of a proforma: numbered by its reference (else
 * "مبدئية"), the cashier, the subtotal = the sum of the line totals and the
 * rounding = total - (subtotal - discount), with the client's balance rows.
 */
export function proformaReceiptOf(
  draft: ProformaDraft, reference: string, cashierName: string, balanceRows: readonly BalanceRow[] | null, decimals: MoneyDecimals, now = Date.now(),
): ReceiptRecord {
  const sale = proformaSaleOf(draft, cashierName, decimals, now);
  const items = (sale['items'] as Record<string, unknown>[]).map((i) => ({
    name: String(i['product_name']), quantity: Number(i['quantity']), price: String(i['price']), total: String(i['total_price']), unitName: String(i['unit_name']),
  }));
  const subtotal = items.reduce((t, i) => addMoney(t, toThousandthsOr(i.total, 0)), 0);
  const discount = toThousandthsOr(sale['discount'], 0);
  const total = toThousandthsOr(sale['amount'], 0);
  return {
    invoiceNumber: reference.trim() || PROFORMA_NO_REFERENCE, date: String(sale['sale_date']), cashierName, clientName: String(sale['client_name'] ?? '') || null,
    items, subtotal: moneyToText(subtotal, decimals), discount: moneyToText(discount, decimals), rounding: moneyToText(total - (subtotal - discount), decimals),
    total: moneyToText(total, decimals), paymentType: String(sale['payment_type']), notes: draft.notes?.trim() || null,
    balanceRows: balanceRows?.length ? [...balanceRows] : undefined, decimals,
  };
}
