import { describe, expect, it, vi } from 'vitest';
import { base64ToBytes, bytesToBase64, createNativeBlobBridge } from './blob-bridge';
import { createNativeOfflineBridge } from './native-bridge';
import { NATIVE_OFFLINE_COMMANDS, NATIVE_OFFLINE_EVENTS } from '../../core/platform/native-commands';
import { NativeInvoke } from '../../core/platform/native-invoke';
import { encodeSqlParam, normalizeDbExecResult } from './sql-params';

function recorder(answer: unknown = null) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    return answer;
  }) as unknown as NativeInvoke;
  return { calls, invoke };
}

type Bridge = ReturnType<typeof createNativeOfflineBridge>;

describe('native command table', () => {
  it('maps 35 methods to distinct snake_case commands, printing and shell commands excluded', () => {
    const commands: string[] = Object.values(NATIVE_OFFLINE_COMMANDS);
    expect(commands).toHaveLength(35);
    expect(new Set(commands).size).toBe(35);
    expect(commands.every((c) => /^[a-z0-9]+(_[a-z0-9]+)*$/.test(c))).toBe(true);
    expect(commands.some((c) => c.startsWith('print_') || c === 'list_system_printers')).toBe(false);
    expect(NATIVE_OFFLINE_EVENTS).toEqual({
      syncProgress: 'kesto:sync-progress', mirrorChanged: 'kesto:mirror-changed', outboxUpdated: 'kesto:outbox-updated',
    });
  });
});

describe('SQL parameter encoding', () => {
  it.each<[unknown, unknown]>([
    [true, 1], [false, 0], [undefined, null], [null, null], [0, 0], ['', ''], ['نص', 'نص'],
    [{ a: 1 }, '{"a":1}'], [[1, 'x'], '[1,"x"]'], [12.5, 12.5],
  ])('%j -> %j', (value, encoded) => {
    expect(encodeSqlParam(value)).toEqual(encoded);
  });

  it.each<[unknown, unknown]>([
    ['text', { rowsAffected: 0 }],
    [null, { rowsAffected: 0 }],
    [{ rows_affected: 3, last_insert_id: 9 }, { rowsAffected: 3, lastInsertId: 9 }],
    [{ rowsAffected: '2', lastInsertId: '4' }, { rowsAffected: 2, lastInsertId: 4 }],
    [{ rows_affected: 1, last_insert_id: null }, { rowsAffected: 1 }],
    [{}, { rowsAffected: 0 }],
  ])('exec answer %j', (answer, result) => {
    expect(normalizeDbExecResult(answer)).toEqual(result);
  });
});

describe('createNativeOfflineBridge', () => {
  it.each<[string, (b: Bridge) => Promise<unknown>, string, Record<string, unknown>]>([
    ['query encodes its parameters', (b) => b.dbQuery('db', 'SELECT ?', [true, { a: 1 }, undefined]), 'db_query', { dbName: 'db', sql: 'SELECT ?', params: [1, '{"a":1}', null] }],
    ['query without parameters sends an empty list', (b) => b.dbQuery('db', 'SELECT 1'), 'db_query', { dbName: 'db', sql: 'SELECT 1', params: [] }],
    ['batch encodes each statement', (b) => b.executeBatchTx('db', [{ sql: 'A', params: [false] }, { sql: 'B' }]), 'execute_sqlite_batch_tx', { dbName: 'db', statements: [{ sql: 'A', params: [0] }, { sql: 'B', params: [] }] }],
    ['bulk upsert with an empty conflict column leaves the key out', (b) => b.dbUpsertBulk('db', 't', ['id', 'on'], [[1, true]], ''), 'db_upsert_bulk', { dbName: 'db', table: 't', columns: ['id', 'on'], rows: [[1, 1]] }],
    ['bulk upsert with a conflict column', (b) => b.dbUpsertBulk('db', 't', ['id'], [[1]], 'uuid'), 'db_upsert_bulk', { dbName: 'db', table: 't', columns: ['id'], rows: [[1]], conflictColumn: 'uuid' }],
    ['checkpoint without a mode', (b) => b.dbWalCheckpoint('db'), 'db_wal_checkpoint', { dbName: 'db' }],
    ['truncating checkpoint', (b) => b.dbWalCheckpoint('db', true), 'db_wal_checkpoint', { dbName: 'db', truncate: true }],
    ['backup with a file name', (b) => b.dbBackup('db', 'x.db'), 'db_backup', { dbName: 'db', destFilename: 'x.db' }],
    ['PBKDF2 defaults to 32 bytes', (b) => b.pbkdf2Sha256('pw', 'salt', 1000), 'native_pbkdf2_sha256', { password: 'pw', salt: 'salt', iterations: 1000, dkLen: 32 }],
    ['client search sends only given options', (b) => b.searchClients('db', 'sam', { limit: 5 }), 'search_clients', { dbName: 'db', query: 'sam', limit: 5 }],
    ['fund statement', (b) => b.localFundStatement('db', 7, { page: 2, startDate: '2026-01-01' }), 'local_fund_statement', { dbName: 'db', fundId: 7, page: 2, startDate: '2026-01-01' }],
    ['dashboard summary', (b) => b.localDashboardSummary('db', { todayIso: '2026-12-21', baseIncludesPendingCreates: false }), 'local_dashboard_summary', { dbName: 'db', todayIso: '2026-12-21', baseIncludesPendingCreates: false }],
    ['operations default to empty parameters', (b) => b.localOperations('db'), 'local_operations', { dbName: 'db', params: {} }],
    ['FIFO without fallback cost', (b) => b.fifoQuoteAndPop('[]', '2'), 'native_fifo_quote_and_pop', { layersJson: '[]', baseQty: '2' }],
    ['amount in words', (b) => b.tafqeet('12.5', 'ILS'), 'native_tafqeet', { amount: '12.5', currency: 'ILS' }],
    ['search invalidation of everything', (b) => b.searchInvalidate('db'), 'search_invalidate', { dbName: 'db' }],
    ['breadcrumb', (b) => b.recordNavBreadcrumb('/sync'), 'record_nav_breadcrumb', { route: '/sync' }],
    ['session state', (b) => b.markSessionState(false), 'mark_session_state', { inBackground: false }],
    ['pending crash records', (b) => b.takePendingCrashReports(), 'take_pending_crash_reports', {}],
    ['sync push', (b) => b.syncPushOutbox({ db_name: 'db' }), 'sync_push_outbox', { config: { db_name: 'db' } }],
  ])('%s', async (_n, call, cmd, args) => {
    const { calls, invoke } = recorder();
    await call(createNativeOfflineBridge(invoke));
    expect(calls).toEqual([[cmd, args]]);
  });

  it('passes a command\'s rejection on unchanged', async () => {
    const invoke = (async () => { throw 'SQLite query failed: no such table: x'; }) as unknown as NativeInvoke;
    await expect(createNativeOfflineBridge(invoke).dbQuery('db', 'SELECT * FROM x')).rejects.toBe('SQLite query failed: no such table: x');
  });

  it('normalises exec answers and offers handles', async () => {
    const { calls, invoke } = recorder({ rows_affected: 2, last_insert_id: 11 });
    const handle = createNativeOfflineBridge(invoke).createHandle('db');
    expect(await handle.execute('UPDATE t SET a = ?', [true])).toEqual({ rowsAffected: 2, lastInsertId: 11 });
    await handle.close();
    expect(calls.map(([c]) => c)).toEqual(['db_exec', 'db_close']);
  });

  it('adapts PBKDF2 with exactly four keys', async () => {
    const { calls, invoke } = recorder('ab');
    await createNativeOfflineBridge(invoke).createPbkdf2Adapter()('pw', 's', 10, 64);
    expect(calls).toEqual([['native_pbkdf2_sha256', { password: 'pw', salt: 's', iterations: 10, dkLen: 64 }]]);
  });
});

describe('createNativeBlobBridge', () => {
  it('sends the bytes as Base64 when the record has no text form', async () => {
    const { calls, invoke } = recorder();
    await createNativeBlobBridge('db', 'shop_1', invoke).putBlob({ id: 'f1', job_client_uuid: 'j', field: 'image', data: new Uint8Array([0, 255, 16]) });
    expect(calls[0]).toEqual(['blob_put', {
      dbName: 'db', tenantKey: 'shop_1',
      blob: { id: 'f1', job_client_uuid: 'j', field: 'image', filename: undefined, mime_type: undefined, data_base64: 'AP8Q', created_at: undefined },
    }]);
  });

  it('reads queued files with their defaults', async () => {
    const { invoke } = recorder([{ id: 'f1', job_client_uuid: 'j', field: 'image', filename: '', mime_type: '', data_base64: 'AP8Q' }]);
    const [file] = await createNativeBlobBridge('db', 'k', invoke).getBlobsForJob('j');
    expect(file).toMatchObject({ filename: 'image', mime_type: 'application/octet-stream', created_at: 0 });
    expect([...file.data]).toEqual([0, 255, 16]);
  });

  it('gives undefined for a missing file', async () => {
    expect(await createNativeBlobBridge('db', 'k', recorder(null).invoke).getBlob('x')).toBeUndefined();
    expect((await createNativeBlobBridge('db', 'k', recorder({ id: 7, field: 'f' }).invoke).getBlob('x'))?.id).toBe('7');
  });

  it('lists nothing for an answer that is not a list and counts deletions', async () => {
    expect(await createNativeBlobBridge('db', 'k', recorder({ oops: 1 }).invoke).getBlobsForJob('j')).toEqual([]);
    expect(await createNativeBlobBridge('db', 'k', recorder(null).invoke).deleteBlobsForJob('j')).toBe(0);
    expect(await createNativeBlobBridge('db', 'k', recorder(3).invoke).deleteBlobsForJob('j')).toBe(3);
  });

  it('round-trips Base64 of large buffers', () => {
    const bytes = Uint8Array.from({ length: 100_000 }, (_, i) => i % 256);
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
  });
});
