import { ExpiryState, expiryOf } from '../../domain/purchases/purchase-rows';

type Row = Record<string, unknown>;

export const EXPIRY_STATUSES: readonly [string, string][] = [['attention', 'تحتاج انتباهاً'], ['expired', 'منتهية'], ['near', 'قريبة الانتهاء'], ['all', 'الكل']];

/** A received lot as the expiry tab shows it: days and phrase in the shop's days, and whether part of it has left the shelf. */
export interface ExpiryLot {
  row: Row;
  days: number;
  state: ExpiryState;
  phrase: string;
  partial: boolean;
}

export function expiryLot(row: Row, today: string, alertDays: number): ExpiryLot {
  const e = expiryOf(String(row['expiry_date'] ?? '').slice(0, 10), today, alertDays);
  const bought = Number(row['quantity']);
  const left = Number(row['remaining_quantity']);
  return { row, ...e, partial: Number.isFinite(left) && Number.isFinite(bought) && row['remaining_quantity'] !== undefined && left < bought };
}

/** The search over product, purchase, supplier and warehouse. */
export function matchesLot(row: Row, text: string): boolean {
  const q = text.trim().toLowerCase();
  return !q || ['product_name', 'purchase_serial', 'supplier_name', 'warehouse_name'].some((k) => String(row[k] ?? '').toLowerCase().includes(q));
}
