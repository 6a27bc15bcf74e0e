import { describe, expect, it } from 'vitest';
import { createSqliteInvoke } from '../../../testing/sqlite-invoke';
import { createNativeOfflineBridge } from '../native/native-bridge';
import { knownColumns, mirrorTable, primaryKeyOf, SCHEMA_VERSION, SYNC_LABELS } from './local-layout';
import { migrate } from './migrate';
import { allLayoutStatements } from './statements';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

describe('local layout', () => {
  it('writes the statement texts of the native half', () => {
    // schema/local_database.sql is what offline/src/db/layout.cpp builds (its test reads the same file).
    const native = readFileSync(resolve('../schema/local_database.sql'), 'utf8');
    expect(allLayoutStatements()).toEqual(native.split('\n').filter((l: string) => l.length > 0));
  });

  it('knows columns and keys of mirror, local and unknown tables', () => {
    expect(SYNC_LABELS).toHaveLength(39);
    expect(knownColumns('products')).toEqual(['id', ...mirrorTable('products')!.columns]);
    expect(knownColumns('local_meta')).toEqual(['key', 'value']);
    expect(knownColumns('nope')).toEqual(['id']);
    expect(primaryKeyOf('local_meta')).toBe('key');
    expect(primaryKeyOf('offline_queue_journal')).toBe('job_id');
    expect(primaryKeyOf('sales')).toBe('id');
  });

  it('names every label in Arabic for the loading screen', () => {
    expect(SYNC_LABELS.filter((l) => !/^[\u0600-\u06FF ]+$/.test(l.display_name))).toEqual([]);
    expect([mirrorTable('products')!.display_name, mirrorTable('clients')!.display_name]).toEqual(['المنتجات', 'الزبائن']);
  });

  it('migrates an empty and an older database to the current version, and leaves a current one alone', async () => {
    const stand = await createSqliteInvoke();
    const handle = createNativeOfflineBridge(stand.invoke).createHandle('db');
    stand.database('db').run('CREATE TABLE "clients" (id TEXT PRIMARY KEY, "client_name")');
    stand.database('db').run('CREATE TABLE "kv_cache" (key TEXT PRIMARY KEY, value TEXT)');
    await migrate(handle);
    expect(stand.rows('db', 'PRAGMA user_version')[0]['user_version']).toBe(SCHEMA_VERSION);
    const cols = stand.rows('db', 'PRAGMA table_info("clients")').map((r) => r['name']);
    expect(cols.sort()).toEqual([...knownColumns('clients')].sort());
    expect(stand.rows('db', 'PRAGMA table_info("kv_cache")').map((r) => r['name']).sort()).toEqual([...knownColumns('kv_cache')].sort());
    const tables = stand.rows('db', "SELECT name FROM sqlite_master WHERE type='table'").map((r) => r['name']);
    expect(tables).toEqual(expect.arrayContaining(['sales', 'offline_queue', 'offline_queue_journal', 'queue_files', 'local_meta']));
    const before = stand.calls.length;
    await migrate(handle);
    expect(stand.calls.length - before).toBe(1);
  });
});
