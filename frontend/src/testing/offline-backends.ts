import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { DesktopOfflineDatabase } from '../app/offline/store/desktop-offline-database';
import { OfflineDatabase } from '../app/offline/store/offline-database';
import { SqliteStorageEngine } from '../app/offline/store/sqlite-storage-engine';
import { WebOfflineDatabase } from '../app/offline/store/web-offline-database';
import { createSqliteInvoke } from './sqlite-invoke';

/** Both local stores, fresh for each call: the browser database on fake-indexeddb, the desktop engine on SQLite in Node. */
export const OFFLINE_BACKENDS: [string, (tenant?: string) => Promise<OfflineDatabase>][] = [
  ['web', async (tenant = 'shop') => new WebOfflineDatabase({ tenantKey: tenant, indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null })],
  ['desktop', async (tenant = 'shop') => {
    const stand = await createSqliteInvoke();
    return new DesktopOfflineDatabase(new SqliteStorageEngine(null, { tenantKey: tenant, invokeFn: stand.invoke }));
  }],
];
