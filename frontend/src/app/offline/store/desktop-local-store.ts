import { DesktopOfflineDatabase } from './desktop-offline-database';
import type { LocalStoreKind } from './local-database';
import { SqliteStorageEngine } from './sqlite-storage-engine';

/** The desktop's store: the shop's SQLite file through the database commands. */
export const DESKTOP_STORE: LocalStoreKind = {
  open: (invokeFn) => new DesktopOfflineDatabase(new SqliteStorageEngine(null, { invokeFn })),
};
