import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { WebOfflineDatabase } from '../store/web-offline-database';
import { CACHE_BATCH, cacheProducts } from './local-products';

type Row = Record<string, unknown>;

const products = (n: number, price: string) => Array.from({ length: n }, (_, i) => ({ id: i + 1, product_name: `صنف ${i}`, sale_price: price, stock_quantity: i }));

describe('the device\'s copy of the catalogue', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('is written a batch per transaction, each once the page is idle, and a later list lands after an earlier one', async () => {
    const db = new WebOfflineDatabase({ tenantKey: 't', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    const order: string[] = [];
    vi.stubGlobal('requestIdleCallback', (cb: IdleRequestCallback) => {
      order.push('idle');
      return setTimeout(() => cb({ didTimeout: false, timeRemaining: () => 10 }), 0) as unknown as number;
    });
    const table = db.table('products');
    const bulkPut = table.bulkPut.bind(table);
    vi.spyOn(db, 'table').mockReturnValue({ ...table, bulkPut: (docs: Row[]) => (order.push(`put ${docs.length}`), bulkPut(docs)) } as typeof table);
    const rest = Math.floor(CACHE_BATCH / 2);
    const n = 2 * CACHE_BATCH + rest;
    const first = cacheProducts(db, [...products(n, '1.00'), { product_name: 'بلا رقم' }]);
    const second = cacheProducts(db, products(n, '2.00'));
    await Promise.all([first, second]);
    const batch = ['idle', `put ${CACHE_BATCH}`, 'idle', `put ${CACHE_BATCH}`, 'idle', `put ${rest}`];
    expect(order).toEqual([...batch, ...batch]);
    vi.mocked(db.table).mockRestore();
    const rows = (await db.table('products').toArray()) as Row[];
    expect(rows.length).toBe(n);
    expect(new Set(rows.map((r) => r['price']))).toEqual(new Set(['2.00']));
    expect(rows.find((r) => r['id'] === 3)).toMatchObject({ name: 'صنف 2', stock: 2, raw: { id: 3, sale_price: '2.00' } });
  });
});
