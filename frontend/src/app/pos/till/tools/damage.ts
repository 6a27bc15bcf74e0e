import { Warehouse } from '../../../domain/inventory/warehouse.service';
import { CatalogProduct, isVariantParent } from '../../../domain/catalog/catalog-product';
import { Shift } from '../../../domain/shifts/shift-types';

/** Products whose damage the till records: they keep stock, and are neither a variant parent nor a service. */
export const damageable = (p: CatalogProduct): boolean => p.track_stock !== false && !isVariantParent(p) && p.product_type !== 'service';

const FIELDS = ['detail', 'error', 'product', 'quantity_delta', 'warehouse', 'non_field_errors'];

/** The server's reason for refusing a damage: the first of its known fields (a list gives its first text), else the default. */
export function damageErrorText(error: unknown): string {
  const body = (error as { error?: unknown })?.error;
  if (body && typeof body === 'object') {
    for (const f of FIELDS) {
      const v = (body as Record<string, unknown>)[f];
      const t = Array.isArray(v) ? v[0] : v;
      if (typeof t === 'string' && t.trim()) return t;
    }
  }
  if (error instanceof Error && error.name === 'OfflineWriteError' && error.message) return error.message;
  return 'فشل تسجيل التالف';
}

/**
 * The warehouse a damage starts on: the open shift's, else the shop's default
 * (the list comes default first); a shift whose warehouse the list lacks still
 * names it, so the damage leaves the shelf the cashier sells from.
 */
export function damageWarehouse(list: readonly Warehouse[], shift: Shift | null): string {
  const own = shift?.status === 'open' ? shift.warehouse : null;
  if (own !== null && own !== undefined && own !== '') return String(own);
  return list.length ? String(list[0].id) : '';
}
