import { MoneyDecimals, Thousandths, quantize } from '../../core/money';

/** A sale line as far as returning it goes. */
export interface SoldLine {
  /** The sale line's id (null for a line the device only knows by product). */
  id: string | null;
  product: string | null;
  /** Quantity sold, in the sale's unit of factor `factor`. */
  quantity: number;
  factor: number;
  /** Highest refund per sale unit (`refundable_unit_price`, else the price), in thousandths. */
  refundable: Thousandths;
  /** Already returned, in the sale's unit. */
  returned: number;
}

export interface ReturnLimits {
  /** Base units still returnable. */
  baseAvailable: number;
  /** Refund per base unit, in thousandths (not rounded). */
  baseCeiling: number;
  /** Highest quantity in the chosen unit, 3 decimals, rounded down. */
  available: number;
  /** Highest refund per chosen unit, at the sale's decimals. */
  ceiling: Thousandths;
}

const factorOf = (f: number) => (Number.isFinite(f) && f > 0 ? f : 1);

/**
 * What may still come back of a sale line in a unit of factor `unitFactor`:
 * the base quantity left (less what queued returns take, plus the own
 * quantity of a return being edited), and the refund ceiling at the sale's
 * decimals (a JOD line of 0.335 keeps 0.335).
 */
export function returnLimits(line: SoldLine, unitFactor: number, decimals: MoneyDecimals, extra: { pendingBase?: number; ownBase?: number } = {}): ReturnLimits {
  const f = factorOf(line.factor);
  const c = factorOf(unitFactor);
  const baseAvailable = Math.max(0, (line.quantity - line.returned) * f - (extra.pendingBase ?? 0)) + (extra.ownBase ?? 0);
  const baseCeiling = line.refundable / f;
  return {
    baseAvailable,
    baseCeiling,
    available: Math.floor((baseAvailable / c) * 1000 + 0.000001) / 1000,
    ceiling: quantize(Math.round(baseCeiling * c), decimals),
  };
}

/** Base quantity of each sale line (by line id, else "p:" + product) that queued returns of one sale take. */
export function pendingReturnedBase(
  jobs: readonly { type: string; status?: string; payload: Record<string, unknown> }[],
  sale: { id: string | null; clientUuid: string | null },
  skipClientUuid: string | null = null,
): Map<string, number> {
  const out = new Map<string, number>();
  for (const job of jobs) {
    if (job.type !== 'sale_return' || job.status === 'failed') continue;
    const p = job.payload ?? {};
    if (skipClientUuid && p['client_uuid'] === skipClientUuid) continue;
    const bySale = sale.id !== null && p['sale'] !== null && p['sale'] !== undefined && String(p['sale']) === sale.id;
    const byUuid = !!sale.clientUuid && p['sale_client_uuid'] === sale.clientUuid;
    if (!bySale && !byUuid) continue;
    for (const item of Array.isArray(p['items']) ? (p['items'] as Record<string, unknown>[]) : []) {
      const key = item['sale_item'] !== null && item['sale_item'] !== undefined && item['sale_item'] !== '' ? String(item['sale_item']) : `p:${String(item['product'] ?? '')}`;
      const base = Number(item['quantity'] ?? 0) * factorOf(Number(item['conversion_factor'] ?? 1));
      if (Number.isFinite(base)) out.set(key, (out.get(key) ?? 0) + base);
    }
  }
  return out;
}

/** A sale line's key in `pendingReturnedBase`'s map. */
export function soldKey(line: Pick<SoldLine, 'id' | 'product'>): string {
  return line.id !== null ? line.id : `p:${line.product ?? ''}`;
}
