import Dexie from 'dexie';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import { WEB_DATABASE_NAME } from './dexie-schema';
import { WebOfflineDatabase } from './web-offline-database';

describe('WebOfflineDatabase', () => {
  it('asks for durable storage when the database first opens, and holds the stores of every version', async () => {
    const persist = vi.fn(async () => true);
    const indexedDB = new IDBFactory();
    const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB, IDBKeyRange, requestPersistence: persist });
    expect(persist).not.toHaveBeenCalled();
    await db.table('clients').put({ id: 'c', name: 'x' });
    expect(persist).toHaveBeenCalledOnce();
    await db.offlineQueue.count();
    expect(persist).toHaveBeenCalledOnce();
    expect(db.db.verno).toBe(7);
    expect(db.db.tables.map((t) => t.name).sort()).toEqual([
      'accountingPeriods', 'authCredentials', 'cheques', 'clients', 'favoriteProducts', 'funds', 'heldInvoices', 'inventoryTransfers',
      'kvCache', 'offlineQueue', 'products', 'purchaseReturns', 'purchases', 'queueFiles', 'stocktakeOps', 'stocktakeSessions', 'stocktakes', 'suppliers',
    ]);
    expect(db.db.table('offlineQueue').schema.indexes.map((i) => i.name)).toEqual(['type', 'status', 'created_at', 'client_uuid', 'entity_id']);
    await db.close();
  });

  it('upgrades a version 1 database without losing its queue', async () => {
    const indexedDB = new IDBFactory();
    const old = new Dexie(WEB_DATABASE_NAME, { indexedDB, IDBKeyRange });
    old.version(1).stores({ offlineQueue: '++id, type, status, created_at', products: 'id, name, barcode, category_id' });
    await old.table('offlineQueue').add({ type: 'sale', payload: {}, status: 'pending', created_at: 1 });
    old.close();
    const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB, IDBKeyRange, requestPersistence: null });
    expect(await db.offlineQueue.where('type').equals('sale').count()).toBe(1);
    expect(() => db.table('nope')).toThrow('جدول غير معرّف: nope');
    expect(() => db.table('clients').where({ name: 'x' }).equals('y')).toThrow('equals() غير مدعوم مع معيار الكائن المركّب.');
    await db.close();
  });
});
