import { MoneyDecimals, Thousandths, fromNumber, moneyToNumber, moneyToText, toThousandthsOr } from '../../core/money';
import { CartLine, roundQuantity } from '../../domain/cart/cart-line';
import { lineTotal } from '../../domain/cart/cart-totals';
import { HeldLine, HeldSnapshot } from './held-snapshot';

/** What the standard till's screen holds, for its held snapshot. */
export interface TillCartState {
  lines: readonly CartLine[];
  client: { id: string | number; name: string } | null;
  discount: number;
  rounding: 'down' | 'up' | null;
  miscellaneousAmount: number | null;
  paymentType: string;
  fundId: string | number | null;
  note: string;
  internalNote: string;
  recipient: string;
  grandTotal: Thousandths;
  decimals: MoneyDecimals;
  clientUuid: string;
  createdAt: number;
  now: number;
}

/** The held snapshot of the cart on the till: amounts as text at the invoice's decimals (a 0.335 price stays 0.335). */
export function heldSnapshotOf(s: TillCartState): HeldSnapshot {
  const money = (n: number) => moneyToText(fromNumber(n), s.decimals);
  const lines = s.lines.map((l): HeldLine => {
    const out: HeldLine = {
      product_id: l.product ?? null, product_name: l.product_name, quantity: l.quantity, price: money(l.price),
      cost_price: l.cost_price ?? null, total: money(l.total_price),
    };
    if (l.amount_adjustment) out.amount_adjustment = money(l.amount_adjustment);
    if (l.product_unit !== undefined) out.unit = { id: l.product_unit, unit_name: l.unit_name, conversion_factor: l.conversion_factor };
    else if (l.unit_name) out.base_unit = l.unit_name;
    if (l.batch_number) out.batch_number = l.batch_number;
    if (l.expiry_date) out.expiry_date = l.expiry_date;
    if (l.is_checked) out.is_checked = true;
    return out;
  });
  const snapshot: HeldSnapshot = {
    client_id: s.client?.id ?? 'cash', client_name: s.client?.name || 'زبون نقدي', lines, discount: s.discount,
    rounding_direction: s.rounding, additional_amount: s.miscellaneousAmount, direct_amount: null, payment_type: s.paymentType,
    fund_id: s.fundId, notes: s.note, recipient: s.recipient, total: moneyToText(s.grandTotal, s.decimals),
    client_uuid: s.clientUuid, created_at: s.createdAt, updated_at: s.now,
  };
  if (s.internalNote) snapshot.internal_note = s.internalNote;
  return snapshot;
}

/**
 * The cart lines of a snapshot, each line's total rebuilt at the invoice's
 * decimals and the product's type taken again from the catalogue (what a
 * manufactured line's kitchen slip is printed by).
 */
export function cartLinesOf(
  snapshot: Pick<HeldSnapshot, 'lines'>, decimals: MoneyDecimals, productType: (id: string | number) => string | null | undefined = () => undefined,
): CartLine[] {
  return (Array.isArray(snapshot.lines) ? snapshot.lines : []).map((l) => {
    const price = moneyToNumber(toThousandthsOr(l.price));
    const quantity = roundQuantity(Number(l.quantity) || 0);
    const line: CartLine = {
      product: l.product_id ?? undefined, product_name: String(l.product_name ?? ''), unit_name: l.unit?.unit_name ?? l.base_unit ?? '',
      conversion_factor: Number(l.unit?.conversion_factor) || 1, quantity, price, list_price: price,
      total_price: moneyToNumber(lineTotal(price, quantity, decimals)), is_checked: l.is_checked === true,
    };
    if (l.unit?.id !== undefined && l.unit?.id !== null) line.product_unit = l.unit.id;
    if (l.amount_adjustment) line.amount_adjustment = moneyToNumber(toThousandthsOr(l.amount_adjustment));
    if (l.batch_number) line.batch_number = l.batch_number;
    if (l.expiry_date) line.expiry_date = l.expiry_date;
    if (typeof l.cost_price === 'number') line.cost_price = l.cost_price;
    const type = l.product_id === null || l.product_id === undefined ? null : productType(l.product_id);
    if (type) line.product_type = type;
    return line;
  });
}
