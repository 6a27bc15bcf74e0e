import { roundQuantity } from '../../domain/cart/cart-line';
import { HeldSnapshot } from '../drafts/held-snapshot';

export const WALK_IN_NAME = 'زبون نقدي';

/** Lines and pieces of a snapshot, and the first three product names. */
export function snapshotSummary(snapshot: Pick<HeldSnapshot, 'lines'>): { lines: number; pieces: number; names: string } {
  const lines = Array.isArray(snapshot.lines) ? snapshot.lines : [];
  const pieces = roundQuantity(lines.reduce((s, l) => s + (Number(l.quantity) || 0), 0));
  const names = lines.slice(0, 3).map((l) => l.product_name).join('، ') + (lines.length > 3 ? '…' : '');
  return { lines: lines.length, pieces, names };
}
