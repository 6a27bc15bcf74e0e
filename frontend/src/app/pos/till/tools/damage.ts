import { CatalogProduct, isVariantParent } from '../../catalog/catalog-product';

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
