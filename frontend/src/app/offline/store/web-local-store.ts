import type { LocalStoreKind } from './local-database';
import { WebOfflineDatabase } from './web-offline-database';

/** The browser's store: one browser database per shop. */
export const WEB_STORE: LocalStoreKind = {
  open: (_invokeFn, tenantKey) => new WebOfflineDatabase({ tenantKey }),
};
