import Dexie from 'dexie';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { OFFLINE_BACKENDS } from '../../../testing/offline-backends';
import { createSqliteInvoke } from '../../../testing/sqlite-invoke';
import { desktopDbName } from '../native/db-name';
import { ALIAS_MAP_KEY } from '../store/alias-rows';
import { WEB_DATABASE_NAME } from '../store/dexie-schema';
import { DesktopOfflineDatabase } from '../store/desktop-offline-database';
import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { SqliteStorageEngine } from '../store/sqlite-storage-engine';
import { WebOfflineDatabase } from '../store/web-offline-database';
import { aliasOf, loadAliases, saveAlias, saveAliases, storedAliasesUsedBy } from './aliases';
import { handleJobSuccessOp } from './job-outcomes';

type Doc = Record<string, unknown>;

/** Records the pairs each write of aliases stored. */
function recordingWrites(db: OfflineDatabase): (readonly (readonly [string, string])[])[] {
  const writes: (readonly (readonly [string, string])[])[] = [];
  let inTransaction = false;
  const put = db.putIdAliases.bind(db);
  db.putIdAliases = async (pairs) => {
    if (!inTransaction) writes.push(pairs);
    return put(pairs);
  };
  // Also the writes made with a transaction's other writes (once each).
  const transaction = db.transaction.bind(db);
  db.transaction = (fn) => transaction((tx) => fn({
    ...tx,
    putIdAliases: async (pairs) => {
      writes.push(pairs);
      inTransaction = true;
      try {
        return await tx.putIdAliases(pairs);
      } finally {
        inTransaction = false;
      }
    },
  }));
  return writes;
}

describe.each(OFFLINE_BACKENDS)('the id aliases (%s)', (_, make) => {
  it('takes local forms only, the last pair of one local id winning, and finds them one by one', async () => {
    const db = await make();
    const pairs = [['offline-1', 301], ['offline-p-1', '301'], ['55', '9'], ['offline-2', ''], ['offline-3', 'offline-3'], ['offline-7', 'a"b\\c'], ['offline-1', '302']] as const;
    expect(await saveAliases(db, pairs)).toBe(4);
    expect(await saveAlias(db, 'offline-p-1', '311')).toBe(true);
    expect(await loadAliases(db)).toEqual({ 'offline-1': '302', 'offline-p-1': '311', 'offline-7': 'a"b\\c' });
    expect(await aliasOf(db, 'offline-7')).toBe('a"b\\c');
    expect(await aliasOf(db, 'offline-9')).toBeNull();
    const named = [{ id: 1, type: 'sale', status: 'pending', created_at: 1, payload: { client: 'offline-1', lines: [{ product: 'p' }] }, entity_id: 'offline-7' }] as OutboxJob[];
    expect(await storedAliasesUsedBy(db, named)).toEqual({ 'offline-1': '302', 'offline-7': 'a"b\\c' });
  });

  it('stores only the new pairs when a sale is sent, however many aliases the device holds', async () => {
    const db = await make();
    await saveAliases(db, Array.from({ length: 600 }, (_, i) => [`offline-${10_000 + i}`, String(i)] as const));
    const sale = { type: 'sale', status: 'pending', created_at: 1, client_uuid: '6f1c1f0e-8a4b-4c1d-9e2f-0a1b2c3d4e5f', payload: { id: 'offline-s' } } as OutboxJob & Doc;
    sale.id = Number(await db.offlineQueue.add(sale));
    const writes = recordingWrites(db);
    await handleJobSuccessOp(db, sale, { id: 77 });
    expect(writes).toHaveLength(1);
    expect(writes[0].map(([local]) => local).sort()).toEqual(
      ['offline-s', `offline-${sale.id}`, `offline-p-${sale.id}`, `offline-ret-${sale.id}`, `offline-pr-${sale.id}`, `offline-p-${sale.client_uuid}`].sort());
    expect(Object.keys(await loadAliases(db))).toHaveLength(606);
    // Looked up by more ids than one statement binds.
    const asked = [...Array.from({ length: 600 }, (_, i) => `offline-${10_000 + i}`), 'offline-unknown'];
    expect(Object.keys(await db.getIdAliases(asked))).toHaveLength(600);
  });
});

/** A browser database left by the version that kept every alias in one key-value entry. */
async function webStoreWithMap(value: string): Promise<() => OfflineDatabase> {
  const indexedDB = new IDBFactory();
  const old = new Dexie(WEB_DATABASE_NAME, { indexedDB, IDBKeyRange });
  old.version(7).stores({ offlineQueue: '++id, type, status, created_at, client_uuid, entity_id', kvCache: 'key' });
  await old.table('kvCache').put({ key: ALIAS_MAP_KEY, value, updated_at: 1 });
  old.close();
  return () => new WebOfflineDatabase({ tenantKey: 'shop', indexedDB, IDBKeyRange, requestPersistence: null });
}

/** A desktop file at the current layout whose `kv_cache` still holds the aliases as one value. */
async function desktopFileWithMap(value: string): Promise<() => OfflineDatabase> {
  const stand = await createSqliteInvoke();
  const first = new DesktopOfflineDatabase(new SqliteStorageEngine(null, { tenantKey: 'shop', invokeFn: stand.invoke }));
  await first.ensureDesktopDbReady();
  stand.database(desktopDbName('shop')).run('INSERT INTO kv_cache (key, value) VALUES (?, ?)', [ALIAS_MAP_KEY, value]);
  await first.close();
  return () => new DesktopOfflineDatabase(new SqliteStorageEngine(null, { tenantKey: 'shop', invokeFn: stand.invoke }));
}

describe.each([
  ['web', webStoreWithMap],
  ['desktop', desktopFileWithMap],
] as const)('aliases kept as one stored value, opened again (%s)', (_, stored) => {
  it.each([
    ['every pair, numbers as text', '{"offline-9":"909","offline-p-9":909,"6f1c1f0e-8a4b-4c1d-9e2f-0a1b2c3d4e5f":"12"}',
      { 'offline-9': '909', 'offline-p-9': '909', '6f1c1f0e-8a4b-4c1d-9e2f-0a1b2c3d4e5f': '12' }],
    ['ids with quotes, a backslash and Arabic', '{ "offline-7": "a\\"b\\\\c", "offline-8": "زبون-3" }\n', { 'offline-7': 'a"b\\c', 'offline-8': 'زبون-3' }],
    ['empty, equal and nested values left out', '{"offline-1":"","offline-2":"offline-2","offline-3":{"id":1},"offline-4":null,"offline-5":"5"}', { 'offline-5': '5' }],
    ['an empty map', '{ }', {}],
    ['an unreadable value', '{"offline-9":', {}],
    ['an array', '["offline-9"]', {}],
  ])('moves %s into rows once', async (_case, value, expected) => {
    const open = await stored(value);
    const db = open();
    expect(await loadAliases(db)).toEqual(expected);
    expect(await db.kvGet(ALIAS_MAP_KEY)).toBeNull();
    await saveAlias(db, 'offline-last', '999');
    await db.close();
    expect(await loadAliases(open())).toEqual({ ...expected, 'offline-last': '999' });
  });
});
