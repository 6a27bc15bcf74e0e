import * as fs from 'node:fs';
import * as path from 'node:path';
import initSqlJs from 'sql.js';
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { WebIndexedDbDriver } from '../mirror-driver/web-indexeddb-driver';
import { WebOfflineDatabase } from './web-offline-database';
import { WebMirrorReader, tablesOf } from './web-mirror-reader';

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));
const sqlite = () => initSqlJs({ wasmBinary: fs.readFileSync(path.resolve('node_modules/sql.js/dist/sql-wasm.wasm')) });

describe('the browser reads its copy of the mirror with the desktop\'s SQL', () => {
  it('names the tables a statement reads', () => {
    expect(tablesOf('SELECT i.* FROM "sale_return_items" i JOIN "sale_returns" r ON 1 WHERE x IN (SELECT id FROM sales)')).toEqual(['sale_return_items', 'sale_returns', 'sales']);
  });

  it('answers joins, casts and filters on the rows the mirror holds, and sees the mirror\'s next write', async () => {
    const indexedDB = new IDBFactory();
    const writer = new WebIndexedDbDriver({ tenantKey: 'shop_test', indexedDb: indexedDB, requestPersistence: false });
    await writer.init();
    await writer.upsertMany('sales', [{ id: 7, client_uuid: 'u-7', sale_date: '2026-03-10T10:00:00Z', is_cancelled: false, amount: '18.00' }]);
    await writer.upsertMany('sale_items', [
      { id: 'L1', sale: 7, product: 2, quantity: '3', price: '6.00', sort_order: 0 },
      { id: 'L2', sale: 7, product: 4, quantity: '1', price: '10.00', sort_order: 1, is_deleted: true },
    ]);
    await writer.upsertMany('sale_returns', [{ id: 30, sale: 7, is_cancelled: false }]);
    await writer.upsertMany('sale_return_items', [{ id: 31, sale_return: 30, sale_item: 'L1', quantity: '1' }]);
    const db = new WebOfflineDatabase({ tenantKey: 'shop_test', indexedDB, requestPersistence: null, sqlite });

    const [sale] = await db.mirrorRows('SELECT * FROM "sales" WHERE CAST("id" AS TEXT) = ? OR "client_uuid" = ?', ['7', '7']);
    expect(sale).toMatchObject({ id: '7', client_uuid: 'u-7', is_cancelled: 0, amount: '18.00' });
    const items = await db.mirrorRows('SELECT * FROM "sale_items" WHERE CAST("sale" AS TEXT) = ? AND ("is_deleted" IS NULL OR "is_deleted" = 0) ORDER BY "sort_order"', ['7']);
    expect(items.map((i) => i['id'])).toEqual(['L1']);
    const returned = await db.mirrorRows('SELECT i.* FROM "sale_return_items" i JOIN "sale_returns" r ON CAST(i."sale_return" AS TEXT) = CAST(r."id" AS TEXT) '
      + 'WHERE CAST(r."sale" AS TEXT) = ? AND (r."is_cancelled" IS NULL OR r."is_cancelled" = 0)', ['7']);
    expect(returned).toEqual([expect.objectContaining({ sale_item: 'L1', quantity: '1' })]);

    // The mirror writes again: the next read sees it.
    await writer.upsertMany('sale_returns', [{ id: 30, sale: 7, is_cancelled: true }]);
    await settle();
    expect(await db.mirrorRows('SELECT COUNT(*) AS n FROM "sale_returns" WHERE "is_cancelled" = 0')).toEqual([{ n: 0 }]);
    await db.close();
    await writer.close();
  });

  it('has nothing to read before the mirror was ever loaded', async () => {
    const db = new WebOfflineDatabase({ tenantKey: 'empty', indexedDB: new IDBFactory(), requestPersistence: null, sqlite });
    expect(await db.mirrorRows('SELECT * FROM "expenses" ORDER BY "expense_date" DESC')).toEqual([]);
    await db.close();
  });
  it('does not keep a copy read while a write was announced', async () => {
    const indexedDB = new IDBFactory();
    const writer = new WebIndexedDbDriver({ tenantKey: 'shop_race', indexedDb: indexedDB, requestPersistence: false });
    await writer.init();
    await writer.upsertMany('purchases', [{ id: 1, serial: 'P-1' }]);
    const driver = new WebIndexedDbDriver({ tenantKey: 'shop_race', indexedDb: indexedDB, requestPersistence: false });
    // The first read of the table takes the rows as they stand, then a page of the download lands and is announced before the copy ends.
    let first = true;
    const query = driver.query.bind(driver);
    driver.query = async (table, q) => {
      const rows = await query(table, q);
      if (first) {
        first = false;
        await writer.upsertMany('purchases', [{ id: 2, serial: 'P-2' }]);
        await settle();
      }
      return rows;
    };
    const reader = new WebMirrorReader(driver, 'shop_race', sqlite);
    expect(await reader.select('SELECT "id" FROM "purchases" ORDER BY "id"')).toEqual([{ id: '1' }]);
    expect(await reader.select('SELECT "id" FROM "purchases" ORDER BY "id"')).toEqual([{ id: '1' }, { id: '2' }]);
    reader.close();
    await writer.close();
  });
});
