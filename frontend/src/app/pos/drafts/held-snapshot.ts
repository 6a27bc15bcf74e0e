/** One line of a held snapshot. */
export interface HeldLine {
  product_id: string | number | null;
  product_name: string;
  quantity: number;
  /** Text at the invoice's decimals. */
  price: string;
  cost_price?: number | null;
  total: string;
  amount_adjustment?: string;
  unit?: { id: string | number | null; unit_name: string; conversion_factor: number };
  base_unit?: string;
  batch_number?: string;
  expiry_date?: string;
  is_checked?: true;
}

/** The document of a held invoice and the `payload` of a shared draft. */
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
  [key: string]: unknown;
}

/** Keys that say where or when a snapshot was kept, not what the cart holds. */
const NOT_CONTENT = new Set(['id', 'created_at', 'updated_at', 'client_uuid', 'server_id', 'server_seen_at', 'kind', 'base_rev', 'total']);

function canonical(value: unknown, top: boolean): string {
  if (value === undefined) return 'null';
  if (value === null || typeof value !== 'object') return JSON.stringify(value) ?? 'null';
  if (Array.isArray(value)) return `[${value.map((v) => canonical(v, false)).join(',')}]`;
  const entries = Object.keys(value)
    .filter((k) => (value as Record<string, unknown>)[k] !== undefined && !(top && NOT_CONTENT.has(k)))
    .sort()
    .map((k) => `${JSON.stringify(k)}:${canonical((value as Record<string, unknown>)[k], false)}`);
  return `{${entries.join(',')}}`;
}

/**
 * The text two snapshots are compared by: the snapshot without its ids,
 * stamps, kind, base revision and total, undefined values left out, object
 * keys sorted (arrays keep their order; an undefined inside one is null).
 */
export function snapshotFingerprint(snapshot: object | null | undefined): string {
  return canonical(snapshot ?? {}, true);
}

/** Whether two snapshots describe the same cart. */
export const sameCart = (a: object | null | undefined, b: object | null | undefined): boolean => snapshotFingerprint(a) === snapshotFingerprint(b);
