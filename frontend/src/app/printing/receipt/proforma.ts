import { MoneyDecimals, addMoney, moneyToText, multiplyByQuantity, toThousandthsOr } from '../../core/money';
import { DEFAULT_UNIT } from '../pdf/documents/document-context';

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
  payment_type?: string | null;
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
 * adjustment, the unit defaulting to "حبة"; no client for a cash draft; the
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
