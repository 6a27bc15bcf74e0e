import { SHOP_HOST_KEY, shopKeyFor } from '../../core/session/shop-host';
import { KeyValueStore, local } from '../../core/storage/web-storage';

/** The desktop database of a shop. */
export function desktopDbName(tenantKey: string): string {
  return `sqlite:kesto_web_${tenantKey}.db`;
}

/** The current shop's key ("unset" without a chosen shop). */
export function currentTenantKey(store: KeyValueStore = local): string {
  return shopKeyFor(store.get(SHOP_HOST_KEY));
}
