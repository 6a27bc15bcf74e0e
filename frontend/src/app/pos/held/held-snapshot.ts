import { MoneyDecimals, fromNumber, moneyToNumber, moneyToText, toThousandthsOr } from '../../core/money';
import { CartLine, roundQuantity } from '../cart/cart-line';
import { lineTotal } from '../cart/cart-totals';

export const WALK_IN_NAME = 'زبون نقدي';

export interface HeldLine {
  product_id: string | number | null;
  product_name: string;
  quantity: number;
  /** Unit price as text at the document's decimals. */
  price: string;
  cost_price: number | null;
  total: string;
  amount_adjustment?: string;
  unit?: { id: string | number; unit_name: string; conversion_factor: number };
  base_unit?: string;
  batch_number?: string;
  expiry_date?: string;
  is_checked?: true;
}

/** The document of a held invoice, and the payload of its shared draft. */
export interface HeldSnapshot {
  client_id: string | number;
  client_name: string;
  lines: HeldLine[];
  discount: number;
  rounding_direction: 'down' | 'up' | null;
  additional_amount: number | null;
  direct_amount: number | null;
  payment_type: string;
  fund_id: string | number | null;
  notes: string;
  internal_note?: string;
  recipient: string;
  total: string;
  client_uuid: string;
  created_at: number;
  updated_at: number;
}

export interface SnapshotInput {
  client: { id: string | number; name: string } | null;
  walkInName?: string;
  lines: readonly CartLine[];
  discount: number;
  rounding: 'down' | 'up' | null;
  miscellaneousAmount: number | null;
  directAmount?: number | null;
  paymentType: string;
  fundId?: string | number | null;
  notes: string;
  internalNote: string;
  recipient: string;
  /** The grand total in thousandths. */
  grandTotal: number;
  decimals: MoneyDecimals;
  clientUuid: string;
  now: number;
}

const money = (value: number, d: MoneyDecimals) => moneyToText(fromNumber(value), d);

/** The held snapshot of a cart: every amount written at the document's decimals (a 0.335 JOD price stays 0.335). */
export function buildHeldSnapshot(input: SnapshotInput): HeldSnapshot {
  const d = input.decimals;
  const lines = input.lines.map((l): HeldLine => {
    const line: HeldLine = {
      product_id: l.product ?? null, product_name: l.product_name, quantity: l.quantity, price: money(l.price, d),
      cost_price: l.cost_price ?? null, total: money(l.total_price, d),
    };
    if (l.amount_adjustment) line.amount_adjustment = money(l.amount_adjustment, d);
    if (l.product_unit !== undefined && l.product_unit !== null) line.unit = { id: l.product_unit, unit_name: l.unit_name, conversion_factor: l.conversion_factor };
    else if (l.unit_name) line.base_unit = l.unit_name;
    if (l.batch_number) line.batch_number = l.batch_number;
    if (l.expiry_date) line.expiry_date = l.expiry_date;
    if (l.is_checked) line.is_checked = true;
    return line;
  });
  const snapshot: HeldSnapshot = {
    client_id: input.client?.id ?? 'cash',
    client_name: input.client?.name || input.walkInName || WALK_IN_NAME,
    lines,
    discount: input.discount,
    rounding_direction: input.rounding,
    additional_amount: input.miscellaneousAmount || null,
    direct_amount: input.directAmount ?? null,
    payment_type: input.paymentType,
    fund_id: input.fundId ?? null,
    notes: input.notes,
    recipient: input.recipient,
    total: moneyToText(input.grandTotal, d),
    client_uuid: input.clientUuid,
    created_at: input.now,
    updated_at: input.now,
  };
  if (input.internalNote) snapshot.internal_note = input.internalNote;
  return snapshot;
}

const readNumber = (v: unknown): number => moneyToNumber(toThousandthsOr(v, 0));

/** Cart lines rebuilt from a held snapshot: each total is price × quantity at the invoice decimals. */
export function linesFromSnapshot(snapshot: Pick<HeldSnapshot, 'lines'>, decimals: MoneyDecimals): CartLine[] {
  const lines = Array.isArray(snapshot.lines) ? snapshot.lines : [];
  return lines.filter((l) => l && typeof l === 'object').map((l) => {
    const price = readNumber(l.price);
    const quantity = roundQuantity(Number(l.quantity) || 0);
    const line: CartLine = {
      product_name: String(l.product_name ?? ''), unit_name: l.unit?.unit_name ?? l.base_unit ?? '',
      conversion_factor: Number(l.unit?.conversion_factor) || 1, quantity, price,
      total_price: moneyToNumber(lineTotal(price, quantity, decimals)), is_checked: l.is_checked === true,
    };
    if (l.product_id !== null && l.product_id !== undefined) line.product = l.product_id;
    if (l.unit?.id !== undefined) line.product_unit = l.unit.id;
    if (l.amount_adjustment !== undefined) line.amount_adjustment = readNumber(l.amount_adjustment);
    if (l.batch_number) line.batch_number = l.batch_number;
    if (l.expiry_date) line.expiry_date = l.expiry_date;
    if (typeof l.cost_price === 'number') line.cost_price = l.cost_price;
    return line;
  });
}

const FINGERPRINT_SKIP = new Set(['id', 'created_at', 'updated_at', 'client_uuid', 'server_id', 'server_seen_at', 'kind', 'base_rev', 'total']);

function canonical(value: unknown, top: boolean): string {
  if (value === undefined) return 'null';
  if (Array.isArray(value)) return '[' + value.map((v) => canonical(v, false)).join(',') + ']';
  if (value && typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>)
      .filter(([k, v]) => v !== undefined && !(top && FINGERPRINT_SKIP.has(k)))
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return '{' + entries.map(([k, v]) => JSON.stringify(k) + ':' + canonical(v, false)).join(',') + '}';
  }
  return JSON.stringify(value);
}

/** Two snapshots describe the same cart when these texts are equal. */
export function snapshotFingerprint(snapshot: object): string {
  return canonical(snapshot, true);
}

/** Lines and pieces of a snapshot, and the first three product names. */
export function snapshotSummary(snapshot: Pick<HeldSnapshot, 'lines'>): { lines: number; pieces: number; names: string } {
  const lines = Array.isArray(snapshot.lines) ? snapshot.lines : [];
  const pieces = roundQuantity(lines.reduce((s, l) => s + (Number(l.quantity) || 0), 0));
  const names = lines.slice(0, 3).map((l) => l.product_name).join('، ') + (lines.length > 3 ? '…' : '');
  return { lines: lines.length, pieces, names };
}
