import { describe, expect, it } from 'vitest';
import { SqliteInvoke, createSqliteInvoke } from '../../../testing/sqlite-invoke';
import { NativeInvoke } from '../../core/platform/native-invoke';
import { BAD_ORDER_TEXT, UNKNOWN_TABLE_TEXT } from './mirror-sql';
import { DRIVER_NOT_READY_TEXT, DRIVER_OPTIONS_TEXT, NativeSqliteDriver, createDriver, createNativeMirrorDriverOp } from './native-sqlite-driver';

const DB = 'sqlite:kesto_web_shop.db';

async function opened(options: Parameters<typeof createDriver>[3] = {}) {
  const stand = await createSqliteInvoke();
  const driver = createDriver(DB, 'shop', stand.invoke, options);
  await driver.init();
  stand.calls.length = 0;
  return { stand, driver };
}
const commands = (stand: SqliteInvoke) => stand.calls.map((c) => c.cmd);

describe('NativeSqliteDriver', () => {
  it('needs a way to reach the database and an open before any use', async () => {
    expect(() => new NativeSqliteDriver({ dbName: DB })).toThrow(DRIVER_OPTIONS_TEXT);
    const stand = await createSqliteInvoke();
    const driver = createDriver(DB, 'shop', stand.invoke);
    await expect(driver.query('clients')).rejects.toThrow(DRIVER_NOT_READY_TEXT);
    await expect(driver.setMeta('k', 'v')).rejects.toThrow(DRIVER_NOT_READY_TEXT);
  });

  it('writes only the columns a table has, in one bulk call, and reads them back by query', async () => {
    const { stand, driver } = await opened();
    await driver.upsertMany('clients', []);
    await driver.upsertMany('clients', [
      { id: 1, client_name: 'أحمد', balance: '5.00', updated_at: '2026-01-01', colour: 'red' },
      { id: 2, client_name: 'سلمى', balance: '7.50', updated_at: '2026-01-02', is_active: true },
      { nickname: 'not a column' },
      { id: 3, client_name: 'ليلى', balance: '1.00', updated_at: '2026-01-02' },
    ]);
    expect(commands(stand)).toEqual(['db_upsert_bulk']);
    expect(stand.calls[0].args['columns']).toEqual(['id', 'client_name', 'balance', 'updated_at', 'is_active']);
    expect(await driver.count('clients')).toBe(3);
    expect(await driver.get('clients', 2)).toMatchObject({ client_name: 'سلمى', is_active: 1 });
    const page = await driver.query('clients', { cursorAfter: ['2026-01-01', 1], orderBy: 'id DESC', limit: 1 });
    expect(page.map((r) => r['id'])).toEqual(['3']);
    expect((await driver.query('clients', { where: { balance: '5.00' } })).map((r) => r['id'])).toEqual(['1']);
  });

  it('cuts statements at the parameter limit into one native transaction when no bulk call is offered', async () => {
    const { stand, driver } = await opened({ upsertBulk: undefined, maxBindParams: 7 });
    await driver.upsertMany('funds', [1, 2, 3, 4, 5].map((id) => ({ id, fund_name: `f${id}`, balance: '0' })));
    expect(commands(stand)).toEqual(['execute_sqlite_batch_tx']);
    const statements = stand.calls[0].args['statements'] as { sql: string; params: unknown[] }[];
    expect(statements.map((s) => s.params.length)).toEqual([6, 6, 3]);
    expect(statements[0].sql).toBe('INSERT INTO "funds" ("id", "fund_name", "balance") VALUES ($1, $2, $3), ($4, $5, $6) ON CONFLICT("id") DO UPDATE SET "fund_name" = excluded."fund_name", "balance" = excluded."balance"');
    await driver.upsertMany('funds', [{ id: 9 }]);
    expect((stand.calls[1].args['statements'] as { sql: string }[])[0].sql).toMatch(/^INSERT OR IGNORE INTO "funds" \("id"\) VALUES \(\$1\)$/);
    expect(await driver.count('funds')).toBe(6);
  });

  it('refuses names the layout does not hold and orders it cannot read', async () => {
    const { driver } = await opened();
    await expect(driver.query('clients; DROP TABLE clients')).rejects.toThrow(UNKNOWN_TABLE_TEXT);
    await expect(driver.query('clients', { where: { 'x" OR 1=1 --': 1 } })).rejects.toThrow(UNKNOWN_TABLE_TEXT);
    await expect(driver.query('clients', { orderBy: 'id; DELETE FROM clients' })).rejects.toThrow(BAD_ORDER_TEXT);
    await expect(driver.query('clients', { orderBy: 'nope' })).rejects.toThrow(BAD_ORDER_TEXT);
  });

  it('lands a write batch together, or nothing of it when one statement fails', async () => {
    const { stand, driver } = await opened();
    await driver.upsertMany('funds', [{ id: 1, fund_name: 'الصندوق', balance: '10.000', updated_at: 'a' }, { id: 2, fund_name: 'البنك', balance: '1' }]);
    await driver.runWriteBatch([
      { type: 'adjustNumeric', table: 'funds', id: 1, column: 'balance', delta: 0.125, decimals: 3, updatedAt: 'b' },
      { type: 'updateColumns', table: 'funds', id: 2, patch: { fund_name: 'بنك فلسطين', unknown: 1 } },
      { type: 'deleteWhere', table: 'funds', where: { id: 3 } },
      { type: 'adjustNumeric', table: 'funds', id: 1, column: 'no_such', delta: 1 },
    ]);
    expect(await driver.get('funds', 1)).toMatchObject({ balance: '10.125', updated_at: 'b' });
    expect(await driver.get('funds', 2)).toMatchObject({ fund_name: 'بنك فلسطين' });
    stand.failNext('execute_sqlite_batch_tx', 'disk I/O error');
    await expect(driver.runWriteBatch([
      { type: 'deleteWhere', table: 'funds', where: { id: 2 } },
      { type: 'upsertMany', table: 'clients', rows: [{ id: 5, client_name: 'x' }] },
    ])).rejects.toThrow('disk I/O error');
    expect(await driver.count('funds')).toBe(2);
    expect(await driver.count('clients')).toBe(0);
  });

  it('keeps meta, attachments through the blob commands or its own table, and wipes it all', async () => {
    for (const useBlobBridge of [true, false]) {
      const { stand, driver } = await opened({ useBlobBridge });
      await driver.setMeta('cursor:clients', 'c-1');
      await driver.setMeta('cursor:clients', 'c-2');
      expect(await driver.getMeta('cursor:clients')).toBe('c-2');
      expect(await driver.getMeta('none')).toBeNull();
      await driver.putBlob({ id: 'm::receipt', job_client_uuid: 'm', field: 'receipt', filename: '', mime_type: '', data_base64: 'AQID', created_at: 1 });
      expect(await driver.getBlob('m::receipt')).toMatchObject({ filename: 'receipt', mime_type: 'application/octet-stream', data_base64: 'AQID' });
      expect((await driver.getBlobsForJob('m')).length).toBe(1);
      expect(commands(stand).some((c) => c.startsWith('blob_'))).toBe(useBlobBridge);
      await driver.upsertMany('clients', [{ id: 1, client_name: 'x' }]);
      await driver.wipeAll();
      expect([await driver.count('clients'), await driver.getMeta('cursor:clients')]).toEqual([0, null]);
      expect(await driver.deleteBlobsForJob('m')).toBe(useBlobBridge ? 1 : 0);
    }
  });

  it('opens the mirror only after the local store has opened the file', async () => {
    const stand = await createSqliteInvoke();
    const order: string[] = [];
    const invoke: NativeInvoke = (cmd, args) => (order.push(cmd), stand.invoke(cmd, args));
    const made = await createNativeMirrorDriverOp('shop', invoke, { ensureDesktopDbReady: async () => order.push('store ready') });
    expect(order[0]).toBe('store ready');
    expect(made.dbName).toBe(DB);
    await made.driver.setMeta('k', 'v');
    expect(await made.driver.getMeta('k')).toBe('v');
  });
});
