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
    expect(db.db.verno).toBe(9);
    expect(db.db.tables.map((t) => t.name).sort()).toEqual([
      'accountingPeriods', 'authCredentials', 'cheques', 'clients', 'favoriteProducts', 'funds', 'heldInvoices', 'idAliases', 'inventoryTransfers',
      'kvCache', 'offlineQueue', 'products', 'purchaseReturns', 'purchases', 'queueFiles', 'stocktakeOps', 'stocktakeSessions', 'stocktakes', 'suppliers',
    ]);
    expect(db.db.table('offlineQueue').schema.indexes.map((i) => i.name)).toEqual([
      'type', 'status', 'created_at', 'client_uuid', 'entity_id', 'named_ids', 'failed_named_ids',
    ]);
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

  it('holds only the stores a transaction names, commits them together, and refuses a store outside them or unknown', async () => {
    const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    const file = { id: 'u::f', job_client_uuid: 'u', field_name: 'f', filename: 'f.png', mime_type: 'image/png', data_base64: 'AA', created_at: 1 };
    await db.putQueueFile(file);
    const id = Number(await db.offlineQueue.add({ type: 'sale', payload: {}, status: 'pending', created_at: 1, client_uuid: 'u' }));
    const scopes: string[][] = [];
    const open = db.db.transaction.bind(db.db);
    vi.spyOn(db.db, 'transaction').mockImplementation(((mode: 'rw', stores: string[], body: () => unknown) => {
      scopes.push([...stores]);
      return open(mode, stores, body);
    }) as never);
    await db.transaction(async (tx) => {
      await tx.table('offlineQueue').delete(id);
      await tx.deleteQueueFilesOfJobs(['u']);
      await tx.putIdAliases([['offline-1', '7']]);
    }, { tables: ['offlineQueue'], files: true, aliases: true });
    expect(scopes).toEqual([['offlineQueue', 'queueFiles', 'idAliases']]);
    expect([await db.offlineQueue.count(), (await db.getAllQueueFiles()).length, await db.getIdAliases()]).toEqual([0, 0, { 'offline-1': '7' }]);
    // A write outside the scope fails the whole transaction: the queue's write in it is not kept.
    await expect(db.transaction(async (tx) => {
      await tx.table('offlineQueue').add({ type: 'sale', payload: {}, status: 'pending', created_at: 2 });
      await tx.table('clients').put({ id: 'c' });
    }, { tables: ['offlineQueue'] })).rejects.toThrow();
    expect(await db.offlineQueue.count()).toBe(0);
    await expect(db.transaction(async () => undefined, { tables: ['nope'] })).rejects.toThrow('جدول غير معرّف: nope');
    await db.transaction(async (tx) => tx.table('clients').put({ id: 'c' }));
    expect(scopes.at(-1)).toHaveLength(19);
    await db.close();
  });

  // The stores each earlier version added or changed, as the pages of that version declared them.
  const EARLIER_VERSIONS: Record<string, string>[] = [
    {
      products: 'id, name, barcode, category_id', clients: 'id, name, phone', suppliers: 'id, name, phone', funds: 'id, name',
      offlineQueue: '++id, type, status, created_at', heldInvoices: '++id, client_id, updated_at',
    },
    { favoriteProducts: '++id, user_id, product_id, [user_id+product_id]' },
    {
      purchases: 'id, supplier, purchase_date, created_at', purchaseReturns: 'id, supplier, created_at',
      cheques: 'id, type, cheque_number, status, due_date', stocktakes: 'id, status, created_at',
      inventoryTransfers: 'id, from_warehouse, to_warehouse, created_at', authCredentials: 'user_id, username',
    },
    { heldInvoices: '++id, client_id, created_at, updated_at' },
    { queueFiles: 'id, job_client_uuid' },
    {
      offlineQueue: '++id, type, status, created_at, client_uuid, entity_id',
      accountingPeriods: 'id, start_date, end_date, state, updated_at', stocktakeSessions: 'id, warehouse, status, updated_at',
      stocktakeOps: '++id, session_id, seq, product, status, [session_id+seq]',
    },
    { kvCache: 'key' },
    { idAliases: 'local_id' },
  ];

  /** Each store's key and indexes, by name. */
  const layout = (db: Dexie) => Object.fromEntries(db.tables.map((t) => [t.name, [t.schema.primKey.src, ...t.schema.indexes.map((i) => i.src).sort()]]));

  /** The stores of a database laid out version by version, as the pages of each version did, up to the outbox's names. */
  async function layoutOfEveryVersion() {
    const db = new Dexie(WEB_DATABASE_NAME, { indexedDB: new IDBFactory(), IDBKeyRange });
    EARLIER_VERSIONS.forEach((stores, i) => db.version(i + 1).stores(stores));
    db.version(9).stores({ offlineQueue: '++id, type, status, created_at, client_uuid, entity_id, *named_ids, *failed_named_ids' });
    await db.open();
    const stores = layout(db);
    db.close();
    return stores;
  }

  it('lays a new database out with the stores of every version', async () => {
    const fresh = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    await fresh.db.open();
    expect(layout(fresh.db)).toEqual(await layoutOfEveryVersion());
    await fresh.close();
  });

  it.each([1, 2, 3, 4, 5, 6, 7, 8])('brings a version %i database to the stores of every version, keeping its rows', async (version) => {
    const indexedDB = new IDBFactory();
    const old = new Dexie(WEB_DATABASE_NAME, { indexedDB, IDBKeyRange });
    EARLIER_VERSIONS.slice(0, version).forEach((stores, i) => old.version(i + 1).stores(stores));
    await old.table('offlineQueue').add({ type: 'sale', payload: {}, status: 'pending', created_at: 1 });
    await old.table('heldInvoices').add({ client_id: 'c', updated_at: 2, created_at: 1 });
    old.close();
    const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB, IDBKeyRange, requestPersistence: null });
    expect(await db.offlineQueue.where('type').equals('sale').count()).toBe(1);
    expect(await db.table('heldInvoices').where('created_at').equals(1).count()).toBe(1);
    expect(db.db.verno).toBe(9);
    // What the browser holds, read back through a connection that declares nothing.
    db.db.close();
    const installed = await new Dexie(WEB_DATABASE_NAME, { indexedDB, IDBKeyRange }).open();
    expect(layout(installed)).toEqual(await layoutOfEveryVersion());
    installed.close();
  });

  it('gives the jobs of a version 8 outbox the ids they name, follows every tab\'s writes, and hands no reader the names', async () => {
    const indexedDB = new IDBFactory();
    const old = new Dexie(WEB_DATABASE_NAME, { indexedDB, IDBKeyRange });
    EARLIER_VERSIONS.forEach((stores, i) => old.version(i + 1).stores(stores));
    const queue = old.table('offlineQueue');
    await queue.add({ type: 'sale', status: 'pending', created_at: 1, payload: { id: 's-1', client: 'offline-c', items: [{ product: 7, unit: 'offline-c' }] } });
    await queue.add({ type: 'payment', status: 'failed', failure_kind: 'permanent', created_at: 2, entity_id: 'offline-e', payload: { client: 'offline-c' } });
    await queue.add({ type: 'expense', status: 'pending', created_at: 3, payload: { note: 'no ids' } });
    old.close();
    const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB, IDBKeyRange, requestPersistence: null });
    const naming = async (names: string[], failed: string[] = []) => (await db.transaction((tx) => tx.jobsNaming(names, failed), { tables: ['offlineQueue'] })).map((j) => j.id);
    const cases: [string[], string[], number[]][] = [
      [['offline-c'], [], [1, 2]],
      [['7'], [], [1]],
      [['offline-e'], [], [2]],
      // Its own id is no name of a job.
      [['s-1'], [], []],
      [[], ['offline-c'], [2]],
      [[], ['7'], []],
    ];
    for (const [names, failed, ids] of cases) expect(await naming(names, failed)).toEqual(ids);
    const [sale] = await db.offlineQueue.toArray();
    expect(sale).toEqual({ id: 1, type: 'sale', status: 'pending', created_at: 1, payload: { id: 's-1', client: 'offline-c', items: [{ product: 7, unit: 'offline-c' }] } });
    expect(Object.keys((await db.offlineQueue.get(2))!)).not.toContain('named_ids');
    expect(Object.keys((await db.offlineQueue.where('type').equals('expense').first())!)).not.toContain('named_ids');
    // Another tab rebinds the sale, adds a job and brings the payment back.
    const tab = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB, IDBKeyRange, requestPersistence: null });
    await tab.offlineQueue.put({ ...sale, payload: { client: '301' } });
    const added = Number(await tab.offlineQueue.add({ type: 'payment', status: 'pending', created_at: 4, payload: { client: 'offline-c' } }));
    await tab.offlineQueue.update(2, { status: 'pending', failure_kind: undefined });
    await tab.offlineQueue.where('type').equals('expense').modify((job) => void (job.payload = { lines: [{ client: '301' }] }));
    expect([await naming(['offline-c']), await naming(['301']), await naming([], ['offline-c'])]).toEqual([[2, added], [1, 3], []]);
    await tab.offlineQueue.delete(added);
    expect(await naming(['offline-c'])).toEqual([2]);
    await Promise.all([db.close(), tab.close()]);
  });

  it('reopens a lost connection outside a transaction and tries the operation once more; other failures stand', async () => {
    const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    await db.table('products').put({ id: 'p', name: 'شاي' });
    const table = db.db.table('products');
    const get = vi.spyOn(table, 'get').mockRejectedValueOnce(new Dexie.DatabaseClosedError('closed'));
    expect(await db.table('products').get('p')).toMatchObject({ name: 'شاي' });
    expect(get).toHaveBeenCalledTimes(2);
    vi.spyOn(table, 'toArray').mockRejectedValueOnce(new Dexie.DatabaseClosedError('closed'));
    await db.table('products').where('name').equals('شاي').modify({ name: 'قهوة' });
    expect((await db.table('products').toArray()).map((p) => p['name'])).toEqual(['قهوة']);
    vi.spyOn(table, 'put').mockRejectedValueOnce(new Dexie.ConstraintError('taken'));
    await expect(db.table('products').put({ id: 'p' })).rejects.toThrow('taken');
    get.mockRejectedValueOnce(new Dexie.DatabaseClosedError('closed'));
    await expect(db.transaction((tx) => tx.table('products').get('p'))).rejects.toThrow('closed');
    await db.close();
  });

  it('probes the connection when the page is seen again, at most every three seconds, and closes a dead one', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    await db.table('clients').put({ id: 'c' });
    const probe = vi.spyOn(db, 'probe');
    document.dispatchEvent(new Event('visibilitychange'));
    document.dispatchEvent(new Event('visibilitychange'));
    expect(probe).toHaveBeenCalledOnce();
    vi.setSystemTime(Date.now() + 3_000);
    document.dispatchEvent(new Event('visibilitychange'));
    expect(probe).toHaveBeenCalledTimes(2);
    vi.useRealTimers();
    expect(await db.probe()).toBe(true);
    db.db.backendDB().close();
    expect(await db.probe()).toBe(false);
    expect(db.db.isOpen()).toBe(false);
    expect(await db.table('clients').count()).toBe(1);
    await db.close();
  });

  it('tells the shop\'s other tabs when the queue or held invoices change, and no other shop', async () => {
    const indexedDB = new IDBFactory();
    const writer = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB, IDBKeyRange, requestPersistence: null });
    const reader = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB, IDBKeyRange, requestPersistence: null });
    const other = new WebOfflineDatabase({ tenantKey: 'other', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    const heard: unknown[] = [];
    const elsewhere: unknown[] = [];
    reader.onCrossTabChange((c) => heard.push(c));
    other.onCrossTabChange((c) => elsewhere.push(c));
    await writer.offlineQueue.add({ type: 'sale', payload: {}, status: 'pending', created_at: 1 });
    await writer.table('heldInvoices').add({ client_id: 'c' });
    await writer.table('clients').put({ id: 'c' });
    await vi.waitFor(() => expect(heard.length).toBeGreaterThanOrEqual(2));
    await new Promise((r) => setTimeout(r, 20));
    expect(heard).toEqual([
      expect.objectContaining({ type: 'queue_changed', table: 'offlineQueue', tenantKey: 'shop' }),
      expect.objectContaining({ type: 'queue_changed', table: 'heldInvoices', tenantKey: 'shop' }),
    ]);
    expect(elsewhere).toEqual([]);
    await Promise.all([writer.close(), reader.close(), other.close()]);
  });
});
