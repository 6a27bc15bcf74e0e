import { todayIn } from '../../core/regional/date-format';
import { daysBetween, shopDayOf } from '../expenses/expense-days';

/** One batch (lot) of a medicine in a warehouse. */
export interface Batch {
  id: number | string;
  product: number | string;
  product_name: string;
  warehouse: number | string | null;
  warehouse_name: string;
  batch_number: string;
  /** A date text; a full time is read as its day in the shop's zone. */
  expiry_date: string | null;
  quantity: string;
  purchase_price?: string;
  sale_price?: string;
  is_active: boolean;
  is_expired: boolean;
  notes?: string;
}

export type BatchTab = 'all' | 'near-expiry' | 'expired';
export const BATCH_TABS: readonly BatchTab[] = ['all', 'near-expiry', 'expired'];

/** Days counted for a batch without an expiry date. */
export const NO_EXPIRY_DAYS = 999;
/** Up to this many days left a batch is urgent. */
export const URGENT_DAYS = 30;

/**
 * Calendar days from the shop's today to the batch's expiry date: 0 on the
 * day it expires, whatever the device's own zone. A date is never read as
 * UTC midnight, which after midnight in a zone east of UTC would still give
 * a batch expiring today a day left.
 */
export function daysLeft(expiry: string | null | undefined, zone: string, now: number = Date.now()): number {
  const day = shopDayOf(expiry, zone || 'UTC');
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return NO_EXPIRY_DAYS;
  return daysBetween(todayIn(zone || 'UTC', now), day);
}

/** Expired when the server says so or no day is left (it expires today or did before). */
export function isExpired(b: Pick<Batch, 'is_expired' | 'expiry_date'>, zone: string, now: number = Date.now()): boolean {
  return b.is_expired === true || daysLeft(b.expiry_date, zone, now) <= 0;
}

export type BatchState = 'expired' | 'urgent' | 'near' | 'ok';

export interface BatchStatus {
  days: number;
  state: BatchState;
  label: string;
}

/** The batch's days left, its state and its label, with the near-expiry threshold in days. */
export function batchStatus(b: Pick<Batch, 'is_expired' | 'expiry_date'>, threshold: number, zone: string, now: number = Date.now()): BatchStatus {
  const days = daysLeft(b.expiry_date, zone, now);
  if (isExpired(b, zone, now)) return { days, state: 'expired', label: 'منتهية الصلاحية' };
  if (days <= URGENT_DAYS) return { days, state: 'urgent', label: `ينتهي خلال ${days} يوماً (عاجل)` };
  if (days <= threshold) return { days, state: 'near', label: `ينتهي خلال ${days} يوماً` };
  return { days, state: 'ok', label: `صالحة (${days} يوماً)` };
}

/** Not expired, with 1 to `threshold` days left. */
export function isNearExpiry(b: Pick<Batch, 'is_expired' | 'expiry_date'>, threshold: number, zone: string, now: number = Date.now()): boolean {
  const days = daysLeft(b.expiry_date, zone, now);
  return !isExpired(b, zone, now) && days >= 1 && days <= threshold;
}

/** The batches of a tab, computed from a full list (the device's when offline). */
export function batchesOfTab(list: readonly Batch[], tab: BatchTab, threshold: number, zone: string, now: number = Date.now()): Batch[] {
  if (tab === 'expired') return list.filter((b) => isExpired(b, zone, now));
  if (tab === 'near-expiry') return list.filter((b) => isNearExpiry(b, threshold, zone, now));
  return [...list];
}

/** The search over product name and batch number. */
export function matchesBatch(b: Batch, text: string): boolean {
  const q = text.trim().toLowerCase();
  return !q || b.product_name.toLowerCase().includes(q) || b.batch_number.toLowerCase().includes(q);
}

/** The counters over a list: its near-expiry and its expired batches. */
export function batchCounters(list: readonly Batch[], threshold: number, zone: string, now: number = Date.now()): { near: number; expired: number } {
  let near = 0;
  let expired = 0;
  for (const b of list) {
    if (isExpired(b, zone, now)) expired++;
    else if (isNearExpiry(b, threshold, zone, now)) near++;
  }
  return { near, expired };
}

const truthy = (v: unknown) => v === true || v === 1 || v === '1' || v === 'true';

/** A batch row from the server, the mirror (untyped columns) or the device's copy. */
export function batchOf(row: Record<string, unknown>): Batch {
  const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  return {
    id: row['id'] as number | string, product: row['product'] as number | string, product_name: text(row['product_name']),
    warehouse: (row['warehouse'] ?? null) as number | string | null, warehouse_name: text(row['warehouse_name']), batch_number: text(row['batch_number']),
    expiry_date: row['expiry_date'] ? text(row['expiry_date']) : null, quantity: text(row['quantity'] ?? '0'), purchase_price: text(row['purchase_price']),
    sale_price: text(row['sale_price']), is_active: row['is_active'] === undefined || row['is_active'] === null ? true : truthy(row['is_active']),
    is_expired: truthy(row['is_expired']), notes: text(row['notes']),
  };
}
