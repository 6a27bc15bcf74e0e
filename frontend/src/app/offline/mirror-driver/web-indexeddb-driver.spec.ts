import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { knownColumns } from '../layout';
import { isLostConnectionError } from '../store/lost-connection';
import { RAW_SQL_UNSUPPORTED_TEXT, WEB_MIRROR_NOT_READY_TEXT, WebIndexedDbDriver } from './web-indexeddb-driver';

async function opened(tenantKey = 'shop') {
  const indexedDb = new IDBFactory();
  const driver = new WebIndexedDbDriver({ tenantKey, indexedDb, requestPersistence: false });
  await driver.init();
  return { driver, indexedDb };
}

describe('WebIndexedDbDriver', () => {
  it('lays out one browser database per shop with the row, meta and attachment stores', async () => {
    const { driver, indexedDb } = await opened('');
    expect(driver.dbName).toBe('kesto_mirror_default');
    await driver.close();
    const db = await new Promise<IDBDatabase>((resolve) => {
      const r = indexedDb.open('kesto_mirror_default');
      r.onsuccess = () => resolve(r.result);
    });
    expect(db.version).toBe(3);
    expect([...db.objectStoreNames].sort()).toEqual(['blobs', 'meta', 'rows']);
    const rows = db.transaction('rows').objectStore('rows');
    expect(rows.keyPath).toEqual(['__table', 'id']);
    expect([...rows.indexNames]).toEqual(['by_table_product']);
    expect(rows.index('by_table_product').keyPath).toEqual(['__table', 'product']);
    expect(db.transaction('blobs').objectStore('blobs').index('by_job').keyPath).toBe('job_client_uuid');
  });

  it('keeps the rows of a database laid out with an index per filtered field, and answers the same reads from them', async () => {
    const indexedDb = new IDBFactory();
    // The layout before: the table and nine of its fields indexed.
    const before = await new Promise<IDBDatabase>((resolve, reject) => {
      const r = indexedDb.open('kesto_mirror_shop', 2);
      r.onupgradeneeded = () => {
        const store = r.result.createObjectStore('rows', { keyPath: ['__table', 'id'] });
        store.createIndex('by_table', '__table');
        for (const field of ['sale', 'source_id', 'client', 'product', 'local_pending', 'supplier', 'purchase', 'sale_return', 'parent_product']) {
          store.createIndex(field === 'local_pending' ? 'by_table_pending' : `by_table_${field}`, ['__table', field]);
        }
        r.result.createObjectStore('meta', { keyPath: 'key' });
        r.result.createObjectStore('blobs', { keyPath: 'id' }).createIndex('by_job', 'job_client_uuid');
      };
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    const tx = before.transaction(['rows', 'meta', 'blobs'], 'readwrite');
    const rows = tx.objectStore('rows');
    rows.put({ __table: 'sale_items', id: '1', sale: 's1', product: 'p1', quantity: 2, local_pending: 1 });
    rows.put({ __table: 'sale_items', id: '2', sale: 's1', product: 'p2', quantity: 10, local_pending: 0 });
    rows.put({ __table: 'sale_items', id: '3', sale: 's2', product: 'p1', quantity: 1 });
    rows.put({ __table: 'product_units', id: '10', product: 'p1', unit_name: 'علبة' });
    rows.put({ __table: 'product_units', id: '9', product: 'p2', unit_name: 'كرتونة' });
    rows.put({ __table: 'products', id: 'p1', product_name: 'حليب' });
    tx.objectStore('meta').put({ key: 'last_sync', value: '2026-03-10T00:00:00Z' });
    tx.objectStore('blobs').put({ id: 'm::a', job_client_uuid: 'm', field: 'a', filename: '', mime_type: '', data_base64: 'AQ==', created_at: 1 });
    await new Promise((resolve) => (tx.oncomplete = resolve));
    before.close();

    const driver = new WebIndexedDbDriver({ tenantKey: 'shop', indexedDb, requestPersistence: false });
    await driver.init();
    const ids = async (table: string, where: Record<string, unknown> = {}) => (await driver.query(table, { where, orderBy: 'id' })).map((r) => r['id']);
    expect(await ids('sale_items')).toEqual(['1', '2', '3']);
    expect(await ids('sale_items', { sale: 's1' })).toEqual(['1', '2']);
    expect(await ids('sale_items', { local_pending: true })).toEqual(['1']);
    expect(await ids('sale_items', { product: 'p1' })).toEqual(['1', '3']);
    expect(await ids('product_units', { product: 'p2' })).toEqual(['9']);
    expect(await ids('product_units')).toEqual(['10', '9']);
    expect(await ids('products')).toEqual(['p1']);
    expect(await driver.count('sale_items', { sale: 's2' })).toBe(1);
    expect(await driver.getMeta('last_sync')).toBe('2026-03-10T00:00:00Z');
    expect((await driver.getBlobsForJob('m')).map((b) => b.id)).toEqual(['m::a']);
    expect(await driver.deleteWhere('sale_items', { sale: 's1' })).toBe(2);
    await driver.upsertMany('product_units', [{ id: 11, product: 'p1', unit_name: 'قطعة' }]);
    expect(await ids('product_units', { product: 'p1' })).toEqual(['10', '11']);
    expect(await ids('sale_items')).toEqual(['3']);
    await driver.close();

    const after = await new Promise<IDBDatabase>((resolve) => {
      const r = indexedDb.open('kesto_mirror_shop');
      r.onsuccess = () => resolve(r.result);
    });
    expect(after.version).toBe(3);
    expect([...after.transaction('rows').objectStore('rows').indexNames]).toEqual(['by_table_product']);
    after.close();
  });

  it('reads a table whole, and only that table, whatever its ids and its neighbours\' names', async () => {
    const { driver } = await opened();
    // Tables whose names begin alike; ids that sort as text, including empty-looking and very high ones.
    await driver.upsertMany('sales', [{ id: 2 }, { id: 10 }, { id: 'z\uffff' }]);
    await driver.upsertMany('sale_items', [{ id: 1, sale: 2 }]);
    await driver.upsertMany('sale_returns', [{ id: 5 }]);
    expect((await driver.query('sales', { orderBy: 'id' })).map((r) => r['id'])).toEqual(['10', '2', 'z\uffff']);
    expect(await driver.count('sale_items')).toBe(1);
    expect(await driver.deleteWhere('sales', {})).toBe(3);
    expect([await driver.count('sales'), await driver.count('sale_items'), await driver.count('sale_returns')]).toEqual([0, 1, 1]);
  });

  it('refuses use before init and raw SQL always', async () => {
    const driver = new WebIndexedDbDriver({ tenantKey: 's', indexedDb: new IDBFactory(), requestPersistence: false });
    await expect(driver.get('clients', 1)).rejects.toThrow(WEB_MIRROR_NOT_READY_TEXT);
    await driver.init();
    await expect(driver.raw('SELECT 1')).rejects.toThrow(RAW_SQL_UNSUPPORTED_TEXT);
    await expect(driver.runAtomicBatch([{ sql: 'DELETE FROM clients' }])).rejects.toThrow(RAW_SQL_UNSUPPORTED_TEXT);
  });

  it('reads by index and filter, after a cursor, in order with ties by id, limited', async () => {
    const { driver } = await opened();
    await driver.upsertMany('sale_items', [
      { id: 1, sale: 's1', product: 'p1', updated_at: '2026-01-01', quantity: 2, local_pending: true },
      { id: 2, sale: 's1', product: 'p2', updated_at: '2026-01-02', quantity: 10, local_pending: false },
      { id: 3, sale: 's1', product: 'p3', updated_at: '2026-01-02', quantity: 9, unknown_field: 'x' },
      { id: 4, sale: 's2', product: 'p1', updated_at: '2026-01-03', quantity: 1 },
    ]);
    await driver.upsertMany('sales', [{ id: 1, amount: '5' }]);
    expect(await driver.count('sale_items')).toBe(4);
    expect((await driver.query('sale_items', { where: { sale: 's1' } })).map((r) => r['id'])).toEqual(['1', '2', '3']);
    expect((await driver.query('sale_items', { where: { local_pending: true } })).map((r) => r['id'])).toEqual(['1']);
    expect((await driver.query('sale_items', { cursorAfter: ['2026-01-02', '2'] })).map((r) => r['id'])).toEqual(['3', '4']);
    expect((await driver.query('sale_items', { orderBy: 'updated_at DESC', limit: 3 })).map((r) => r['id'])).toEqual(['4', '3', '2']);
    expect((await driver.query('sale_items', { orderBy: 'quantity' })).map((r) => r['quantity'])).toEqual([1, 2, 9, 10]);
    expect(await driver.get('sale_items', 3)).toEqual({ id: '3', sale: 's1', product: 'p3', updated_at: '2026-01-02', quantity: 9 });
    expect(await driver.get('sale_items', 1)).toMatchObject({ local_pending: 1 });
    expect(await driver.deleteWhere('sale_items', { product: 'p1' })).toBe(2);
    expect(await driver.count('sale_items')).toBe(2);
  });

  it('finds a row named by its id by its key, with the other terms still applied', async () => {
    const { driver } = await opened();
    await driver.upsertMany('sale_items', [{ id: 1, sale: 's1' }, { id: 2, sale: 's1' }, { id: 3, sale: 's2' }]);
    const cases: [Record<string, unknown>, string[]][] = [
      [{ id: '2' }, ['2']], [{ id: 2 }, []], [{ id: '2', sale: 's2' }, []], [{ id: '3', sale: 's2' }, ['3']], [{ id: 'nowhere' }, []],
    ];
    for (const [where, ids] of cases) {
      expect((await driver.query('sale_items', { where })).map((r) => r['id'])).toEqual(ids);
      expect(await driver.count('sale_items', where)).toBe(ids.length);
    }
    expect(await driver.deleteWhere('sale_items', { id: 2 })).toBe(0);
    expect(await driver.deleteWhere('sale_items', { id: '2' })).toBe(1);
    expect((await driver.query('sale_items', { orderBy: 'id' })).map((r) => r['id'])).toEqual(['1', '3']);
  });

  it('lands a write batch whole or not at all, with exact sums', async () => {
    const { driver } = await opened();
    await driver.upsertMany('funds', [{ id: 1, fund_name: 'الصندوق', balance: '10.000', updated_at: 'a' }, { id: 2, fund_name: 'البنك', balance: 0.1 }]);
    await driver.runWriteBatch([
      { type: 'adjustNumeric', table: 'funds', id: 1, column: 'balance', delta: 0.125, decimals: 3, updatedAt: 'b' },
      { type: 'adjustNumeric', table: 'funds', id: 2, column: 'balance', delta: 0.2 },
      { type: 'updateColumns', table: 'funds', id: 2, patch: { fund_name: 'بنك فلسطين', nope: 1 } },
    ]);
    expect(await driver.get('funds', 1)).toMatchObject({ balance: '10.125', updated_at: 'b' });
    expect(await driver.get('funds', 2)).toMatchObject({ balance: 0.3, fund_name: 'بنك فلسطين' });
    await expect(driver.runWriteBatch([
      { type: 'deleteWhere', table: 'funds', where: { id: '1' } },
      { type: 'upsertMany', table: 'funds', rows: [{ id: 3, fund_name: () => 'not storable' }] },
    ])).rejects.toThrow();
    expect(await driver.count('funds')).toBe(2);
  });

  it('replaces a row given with every column and merges one given in part, as an upsert of those columns does', async () => {
    const { driver } = await opened();
    const whole = (over: Record<string, unknown>) => Object.fromEntries(knownColumns('sale_items').map((c) => [c, c in over ? over[c] : null]));
    await driver.upsertMany('sale_items', [whole({ id: 1, sale: 's1', product: 'p1', quantity: 6, local_pending: 0 })]);
    await driver.upsertMany('sale_items', [{ id: 1, quantity: 7, price: undefined }, { id: 2, sale: 's2', nope: 1 }]);
    expect(await driver.get('sale_items', 1)).toEqual(whole({ id: '1', sale: 's1', product: 'p1', quantity: 7, local_pending: 0 }));
    expect(await driver.get('sale_items', 2)).toEqual({ id: '2', sale: 's2' });
    await driver.upsertMany('sale_items', [whole({ id: 1, sale: 's9', local_pending: true }), whole({ id: 2, quantity: 1 })]);
    expect(await driver.get('sale_items', 1)).toEqual(whole({ id: '1', sale: 's9', local_pending: 1 }));
    expect(await driver.get('sale_items', 2)).toEqual(whole({ id: '2', quantity: 1 }));
    expect((await driver.query('sale_items', { where: { sale: 's9' } })).map((r) => r['id'])).toEqual(['1']);
    expect(await driver.count('sale_items', { product: 'p1' })).toBe(0);
    // A whole row the browser cannot store takes the rest of its batch with it.
    await expect(driver.runWriteBatch([
      { type: 'deleteWhere', table: 'sale_items', where: { id: '2' } },
      { type: 'upsertMany', table: 'sale_items', rows: [whole({ id: 3, product: () => 'not storable' })] },
    ])).rejects.toThrow();
    expect(await driver.count('sale_items')).toBe(2);
  });

  it('reopens a connection the browser closed and repeats the operation', async () => {
    const { driver } = await opened();
    await driver.setMeta('k', 'v1');
    (driver as unknown as { db: IDBDatabase }).db.close();
    expect(await driver.getMeta('k')).toBe('v1');
    await driver.setMeta('k', 'v2');
    expect(await driver.getMeta('k')).toBe('v2');
  });

  it('keeps attachments by job and tells other tabs what changed', async () => {
    const { driver } = await opened('tabs');
    const heard: unknown[] = [];
    const listener = new BroadcastChannel('kesto_mirror_sync_tabs');
    listener.onmessage = (e) => heard.push(e.data);
    await driver.putBlob({ id: 'm::a', job_client_uuid: 'm', field: 'a', data_base64: 'AQ==', created_at: 2 });
    await driver.putBlob({ id: 'm::b', job_client_uuid: 'm', field: 'b', filename: 'b.pdf', data_base64: 'Ag==', created_at: 1 });
    expect((await driver.getBlobsForJob('m')).map((b) => [b.id, b.filename])).toEqual([['m::b', 'b.pdf'], ['m::a', 'a']]);
    expect(await driver.deleteBlobsForJob('m')).toBe(2);
    await driver.upsertMany('clients', [{ id: 1, client_name: 'x' }]);
    await driver.wipeAll();
    expect(await driver.count('clients')).toBe(0);
    await new Promise((r) => setTimeout(r, 20));
    listener.close();
    expect(heard).toEqual(expect.arrayContaining([
      expect.objectContaining({ type: 'blob_changed', jobClientUuid: 'm', tenantKey: 'tabs' }),
      expect.objectContaining({ type: 'table_changed', table: 'clients' }),
    ]));
  });
});

describe('lost connections', () => {
  it.each<[string, unknown, boolean]>([
    ['a closed database', { name: 'DatabaseClosedError' }, true],
    ['an inactive transaction', { name: 'TransactionInactiveError' }, true],
    ['a vague error about the connection', { name: 'InvalidStateError', message: 'The database connection is closing.' }, true],
    ['a vague error about something else', { name: 'UnknownError', message: 'Internal error' }, false],
    ['a lost connection wrapped twice', { name: 'AbortError', inner: { cause: { name: 'DatabaseClosedError' } } }, true],
    ['a bulk failure with one lost item', { name: 'BulkError', failures: [{ name: 'ConstraintError' }, { name: 'TransactionInactiveError' }] }, true],
    ['a full disk', { name: 'QuotaExceededError', message: 'transaction' }, false],
    ['a wrong key', { name: 'DataError', inner: { name: 'DatabaseClosedError' } }, false],
  ])('%s', (_, error, lost) => {
    expect(isLostConnectionError(error)).toBe(lost);
  });
});
