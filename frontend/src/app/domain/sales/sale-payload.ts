import { MoneyDecimals, Thousandths, fromNumber, moneyToText, multiplyByQuantity, quantize } from '../../core/money';
import { CartLine } from '../cart/cart-line';
import { PaymentLine } from '../payment/payment-line';

export const MISC_LINE_NAME = 'مبلغ إضافي / متفرقات';

export interface SalePayloadInput {
  clientId: string | number | null;
  clientName?: string;
  grandTotal: Thousandths;
  discount: Thousandths;
  rounding: Thousandths;
  decimals: MoneyDecimals;
  paymentType: string;
  payments: PaymentLine[];
  lines: readonly CartLine[];
  miscellaneousAmount: number | null;
  note: string;
  internalNote: string;
  recipient: string;
  recipientRequired: boolean;
  openedAt: string | null;
  foreign?: { currencyCode: string; exchangeRate: string; baseAmount: string } | null;
}

export type SalePayload = Record<string, unknown>;

const money = (t: Thousandths, d: MoneyDecimals) => moneyToText(quantize(t, d), d);
const quantityText = (q: number) => String(Math.round(q * 1000) / 1000);

function paymentTypeOf(type: string, lines: PaymentLine[]): string {
  const methods = lines.map((l) => l.method);
  if (methods.length > 1 && methods.includes('credit') && methods.some((m) => m !== 'credit')) return 'mixed';
  if (methods.length && methods.every((m) => m === 'clearing')) return 'clearing';
  return type;
}

function fundOf(lines: PaymentLine[]): string | number | null {
  const methods = lines.map((l) => l.method);
  if ((methods.includes('credit') && methods.some((m) => m !== 'credit')) || methods.includes('clearing')) return null;
  return lines.length === 1 ? lines[0].fund : null;
}

/** The sale as sent, its fields in the order the server reads them. */
export function buildSalePayload(i: SalePayloadInput): SalePayload {
  const d = i.decimals;
  const payload: SalePayload = { client: i.clientId ?? null, amount: money(i.grandTotal, d) };
  if (i.foreign) {
    payload['currency_code'] = i.foreign.currencyCode;
    payload['exchange_rate'] = i.foreign.exchangeRate;
    payload['base_amount'] = i.foreign.baseAmount;
  }
  payload['discount'] = i.discount > 0 ? money(i.discount, d) : '0';
  payload['rounding'] = money(i.rounding, d);
  payload['payment_type'] = paymentTypeOf(i.paymentType, i.payments);
  payload['fund'] = fundOf(i.payments);
  payload['note'] = i.note;
  payload['internal_note'] = i.internalNote;
  payload['purchaser'] = i.recipient || (!i.recipientRequired && i.clientId !== null ? (i.clientName ?? '') : '');
  const items: Record<string, unknown>[] = i.lines.map((l, index) => {
    const total = quantize(fromNumber(l.total_price), d) || quantize(multiplyByQuantity(fromNumber(l.price), l.quantity), d);
    return {
      product: l.product ?? null,
      product_name: l.product_name,
      quantity: quantityText(l.quantity),
      price: money(fromNumber(l.price), d),
      ...(l.product !== undefined ? { list_price: money(fromNumber(l.list_price ?? l.price), d) } : {}),
      total_price: money(total, d),
      cost_price: l.cost_price ?? null,
      product_unit: l.product_unit ?? null,
      conversion_factor: l.conversion_factor || 1,
      batch_number: l.batch_number ?? null,
      expiry_date: l.expiry_date ?? null,
      sort_order: index,
      is_checked: l.is_checked,
    };
  });
  const misc = fromNumber(i.miscellaneousAmount ?? 0);
  if (misc > 0) items.push({ product: null, product_name: MISC_LINE_NAME, quantity: '1', price: money(misc, d), total_price: money(misc, d), sort_order: items.length });
  if (items.length) payload['items'] = items;
  payload['payments'] = i.payments;
  if (i.openedAt) payload['opened_at'] = i.openedAt;
  return payload;
}
