import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLocalDatabase, localDatabaseSwitch, localStoreKindFor } from './local-database';
import { OfflineDatabase } from './offline-database';

const g = globalThis as Record<string, unknown>;

describe('the local store of the application', () => {
  afterEach(() => {
    delete g['__KESTO_FORCE_DESKTOP__'];
    vi.restoreAllMocks();
  });

  it('keeps the browser database on a page told it is on the desktop but without the bridge, and the store with an invoke', async () => {
    g['__KESTO_FORCE_DESKTOP__'] = true;
    expect(localStoreKindFor(null)).toBe('web');
    expect(createLocalDatabase(null).mode).toBe('web');
    expect(localStoreKindFor(async () => null as never)).toBe('desktop');
    expect(createLocalDatabase(async () => null as never).mode).toBe('desktop');
  });

  it('never stops a shop switch when the new database does not open', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const db = { switchDesktopTenant: async () => { throw new Error('محرك SQLite المحلي غير متاح خارج تطبيق سطح المكتب.'); } } as unknown as OfflineDatabase;
    await expect(localDatabaseSwitch(db).switchDatabase!()).resolves.toBeUndefined();
  });
});
