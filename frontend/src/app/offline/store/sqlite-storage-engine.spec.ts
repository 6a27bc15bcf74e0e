import { beforeEach, describe, expect, it } from 'vitest';
import { SqliteInvoke, createSqliteInvoke } from '../../../testing/sqlite-invoke';
import { SqliteStorageEngine } from './sqlite-storage-engine';

const DB = 'sqlite:kesto_web_shop.db';
let stand: SqliteInvoke;

function engine(options: ConstructorParameters<typeof SqliteStorageEngine>[1] = {}) {
  return new SqliteStorageEngine(null, { tenantKey: 'shop', invokeFn: stand.invoke, now: () => 1_700_000_000_000, ...options });
}

const cmds = (from = 0) => stand.calls.slice(from).map((c) => c.cmd);
const rows = (sql: string, params?: unknown[]) => stand.rows(DB, sql, params);

beforeEach(async () => {
  stand = await createSqliteInvoke();
});

describe('SqliteStorageEngine open', () => {
  it('creates the layout, the outbox with its journal and the document tables, and turns the mirror on', async () => {
    const e = engine();
    await e.ready();
    const tables = rows("SELECT name FROM sqlite_master WHERE type = 'table'").map((r) => r['name']);
    expect(tables).toEqual(expect.arrayContaining(['offline_queue', 'offline_queue_journal', 'queue_files', 'web_cache_products', 'heldInvoices', 'stocktakeOps', 'sales']));
    expect(e.isMirrorSchemaActive()).toBe(true);
    expect(e.dbName).toBe(DB);
  });

  it('backs up an old products document table once and moves it to web_cache_products', async () => {
    const db = stand.database(DB);
    db.run('CREATE TABLE "products" (id TEXT PRIMARY KEY, barcode TEXT, category_id TEXT, name TEXT, doc_json TEXT NOT NULL)');
    db.run('CREATE INDEX "idx_products_barcode" ON "products" (barcode)');
    db.run(`INSERT INTO "products" VALUES ('7', '111', NULL, 'شاي', '{"id":"7","name":"شاي"}')`);
    const e = engine();
    await e.ready();
    expect(stand.backups).toEqual(['pre_unified_1700000000000.db']);
    expect(await e.table('products').get('7')).toEqual({ id: '7', name: 'شاي' });
    expect(rows('PRAGMA table_info("products")').map((r) => r['name'])).toContain('product_name');
    await e.closeCleanly();
    await engine().ready();
    expect(stand.backups).toHaveLength(1);
  });

  it.each([['through the blob commands', undefined], ['into its own table without them', null]] as const)(
    'moves the old outbox and its attachments %s, skipping what cannot be read, and drops the old tables', async (_, blobBridge) => {
      const db = stand.database(DB);
      db.run('CREATE TABLE "offlineQueue" (id INTEGER PRIMARY KEY, doc_json TEXT)');
      db.run(`INSERT INTO "offlineQueue" VALUES (5, '{"id":5,"type":"sale","payload":{"amount":"3"},"status":"pending","created_at":10,"client_uuid":"m5"}')`);
      db.run(`INSERT INTO "offlineQueue" VALUES (6, '{"type":"sale","payload":{}}'), (7, 'not json')`);
      db.run('CREATE TABLE "queueFiles" (id TEXT, job_client_uuid TEXT, field_name TEXT, filename TEXT, mime_type TEXT, data_base64 TEXT, created_at INTEGER)');
      db.run(`INSERT INTO "queueFiles" VALUES ('m5::receipt', 'm5', 'receipt', 'r.png', 'image/png', 'AQID', 1), ('lost', NULL, 'x', NULL, NULL, 'AA==', 1)`);
      const e = engine({ blobBridge });
      await e.ready();
      expect((await e.offlineQueue.toArray()).map((j) => [j.id, j.type, j.payload, j.client_uuid])).toEqual([[5, 'sale', { amount: '3' }, 'm5']]);
      expect(await e.getQueueFiles('m5')).toEqual([expect.objectContaining({ id: 'm5::receipt', field_name: 'receipt', data_base64: 'AQID' })]);
      expect(stand.blobs.has('m5::receipt')).toBe(blobBridge === undefined);
      const left = rows("SELECT name FROM sqlite_master WHERE name IN ('offlineQueue', 'queueFiles')");
      expect(left).toEqual([]);
    });

  it('fails outside the desktop with its own text, and opens on the next try', async () => {
    const e = new SqliteStorageEngine(null, { tenantKey: 'shop', invokeFn: null });
    await expect(e.ready()).rejects.toThrow('محرك SQLite المحلي غير متاح خارج تطبيق سطح المكتب.');
    stand.failNext('db_open', 'failed to open SQLite write pool: disk');
    const e2 = engine();
    await expect(e2.ready()).rejects.toBe('failed to open SQLite write pool: disk');
    await expect(e2.ready()).resolves.toBeTruthy();
  });

  it('once told the database is damaged, reads and writes nothing of it; another shop\'s database still opens', async () => {
    const e = engine();
    await e.table('clients').put({ id: 'c1', name: 'x' });
    e.refuse('نسخة تالفة');
    const from = stand.calls.length;
    await expect(e.table('clients').get('c1')).rejects.toThrow('نسخة تالفة');
    await expect(e.table('clients').put({ id: 'c2', name: 'y' })).rejects.toThrow('نسخة تالفة');
    await expect(e.offlineQueue.toArray()).rejects.toThrow('نسخة تالفة');
    expect(cmds(from).filter((c) => c !== 'db_close')).toEqual([]);
    await e.switchTenant('other');
    await expect(e.table('clients').get('c1')).resolves.toBeUndefined();
  });

  it('names unknown collections and missing keys in its own words', async () => {
    const e = engine();
    expect(() => e.table('nope')).toThrow('جدول SQLite غير معرّف: nope');
    await expect(e.table('clients').put({ name: 'x' })).rejects.toThrow('المفتاح الرئيس (id) مفقود في جدول clients.');
    await expect(e.table('clients').add({ name: 'x' })).rejects.toThrow('المفتاح الرئيس (id) مفقود عند الإضافة إلى clients.');
  });
});

describe('SqliteStorageEngine outbox names', () => {
  /** The ids of the jobs the outbox's names say name one of `names` (or, failed for good, one of `failed`). */
  const naming = async (e: SqliteStorageEngine, names: string[], failed: string[] = []) =>
    (await e.runTransaction((tx) => tx.jobsNaming(names, failed))).map((j) => j.id);

  it('names the jobs of a file from before it, and follows every writer of the file, the native ones too', async () => {
    // A file an earlier version left: its outbox, and no names.
    const e0 = engine();
    await e0.ready();
    await e0.closeCleanly();
    const db = stand.database(DB);
    db.run('DROP TRIGGER "offline_queue_names_insert"; DROP TRIGGER "offline_queue_names_update"; DROP TRIGGER "offline_queue_names_delete"; DROP TABLE "offline_queue_names"');
    const add = (id: number, payload: unknown, more = '') => db.run(
      `INSERT INTO "offline_queue" (id, type, status, payload_json, created_at${more ? ', entity_id, failure_kind' : ''}) VALUES (${id}, 'sale', `
      + `'${more ? 'failed' : 'pending'}', '${JSON.stringify(payload)}', ${id}${more ? `, ${more}` : ''})`);
    add(1, { id: 's-1', client: 'offline-c', items: [{ product: 7, unit: 'offline-c' }] });
    add(2, { client: 'offline-c', amount: '5.00' }, `'offline-e', 'permanent'`);
    add(3, { note: 'no ids' });
    db.run('INSERT INTO "offline_queue" (id, type, status, payload_json, created_at) VALUES (4, \'sale\', \'pending\', \'not json\', 4)');
    const e = engine();
    await e.ready();
    const cases: [string[], string[], number[]][] = [
      [['offline-c'], [], [1, 2]],
      [['7'], [], [1]],
      [['offline-e'], [], [2]],
      [[], ['offline-c'], [2]],
      [[], ['7'], []],
      [['nothing'], [], []],
    ];
    for (const [names, failed, ids] of cases) expect(await naming(e, names, failed)).toEqual(ids);
    // The page's writes, and writes straight into the file as the native push and its remap make them.
    await e.offlineQueue.put({ id: 1, type: 'sale', status: 'pending', created_at: 1, payload: { client: '301' } });
    const added = Number(await e.offlineQueue.add({ type: 'payment', status: 'pending', created_at: 5, payload: { client: 'offline-c' } }));
    db.run('UPDATE "offline_queue" SET status = \'pending\', failure_kind = NULL WHERE id = 2');
    db.run('INSERT INTO "offline_queue" (id, type, status, payload_json, created_at) VALUES (9, \'sale\', \'pending\', \'{"client":"offline-c"}\', 9)');
    db.run('UPDATE "offline_queue" SET payload_json = \'{"lines":[{"client":"301"}]}\' WHERE id = 3');
    expect([await naming(e, ['offline-c']), await naming(e, ['301']), await naming(e, [], ['offline-c'])]).toEqual([[2, added, 9], [1, 3], []]);
    // A claim before a send leaves the names as they are; failing for good marks them.
    db.run('UPDATE "offline_queue" SET status = \'sending\' WHERE id = 3');
    db.run('UPDATE "offline_queue" SET status = \'failed\', failure_kind = \'permanent\' WHERE id = 1');
    expect([await naming(e, ['301']), await naming(e, [], ['301'])]).toEqual([[1, 3], [1]]);
    await e.offlineQueue.delete(added);
    db.run('DELETE FROM "offline_queue" WHERE id = 9');
    expect(await naming(e, ['offline-c'])).toEqual([2]);
    expect(rows('SELECT DISTINCT job_id FROM "offline_queue_names" ORDER BY job_id').map((r) => r['job_id'])).toEqual([1, 2, 3]);
    // Opened again, nothing is written twice.
    await e.closeCleanly();
    const count = rows('SELECT COUNT(*) AS n FROM "offline_queue_names"')[0]['n'];
    await engine().ready();
    expect(rows('SELECT COUNT(*) AS n FROM "offline_queue_names"')[0]['n']).toBe(count);
  });
});

describe('SqliteStorageEngine documents', () => {
  it('queries indexed fields by SQL and others in memory, and merges updates', async () => {
    const e = engine();
    const clients = e.table('clients');
    await clients.put({ id: 1, name: 'أحمد', phone: '0599', city: 'الخليل' });
    await clients.put({ id: '2', name: 'سارة', phone: null, city: 'نابلس' });
    expect(await clients.where('phone').equals('0599').toArray()).toEqual([{ id: 1, name: 'أحمد', phone: '0599', city: 'الخليل' }]);
    expect((await clients.where('city').equals('نابلس').first())?.['id']).toBe('2');
    expect(await clients.where({ name: 'سارة', city: 'نابلس' }).count()).toBe(1);
    expect(() => clients.where({ name: 'x' }).equals('y')).toThrow('equals() غير مدعوم مع معيار الكائن المركّب.');
    expect(await clients.update('1', { phone: undefined, balance: '5.00' })).toBe(1);
    expect(await clients.get('1')).toEqual({ id: 1, name: 'أحمد', city: 'الخليل', balance: '5.00' });
    expect(await clients.update('9', { x: 1 })).toBe(0);
    expect(await clients.filter((c) => c['city'] === 'الخليل').modify((c) => { c['seen'] = true; })).toBe(1);
    expect(await clients.where('name').equals('سارة').delete()).toBe(1);
    expect(await clients.count()).toBe(1);
  });

  it('sends a bulkPut outside a transaction as one db_upsert_bulk, and an empty one not at all', async () => {
    const e = engine();
    await e.ready();
    const from = stand.calls.length;
    expect(await e.table('products').bulkPut([])).toBe('');
    expect(await e.table('products').bulkPut([{ id: 'a', name: 'A' }, { id: 'b', barcode: 5 }])).toBe('b');
    expect(cmds(from)).toEqual(['db_upsert_bulk']);
    expect(stand.calls.at(-1)!.args['rows']).toEqual([['a', null, null, 'A', '{"id":"a","name":"A"}'], ['b', '5', null, null, '{"id":"b","barcode":5}']]);
  });

  it('keeps each bulk statement within 800 parameters', async () => {
    const e = engine({ upsertBulk: null });
    await e.ready();
    const docs = Array.from({ length: 450 }, (_, i) => ({ id: `p${i}`, name: `صنف ${i}`, barcode: String(i) }));
    const from = stand.calls.length;
    await e.runTransaction(async (tx) => void (await tx.table('products').bulkPut(docs)));
    const batch = stand.calls.slice(from).filter((c) => c.cmd === 'execute_sqlite_batch_tx');
    expect(batch).toHaveLength(1);
    const statements = batch[0].args['statements'] as { params: unknown[] }[];
    expect(statements.map((s) => s.params.length)).toEqual([800, 800, 650]);
    expect(await e.table('products').count()).toBe(450);
  });

  it('falls back to the mirror row for a product only while the mirror is active', async () => {
    const e = engine();
    await e.ready();
    stand.database(DB).run(`INSERT INTO "products" (id, product_name, sale_price, stock_quantity, category, is_active) VALUES ('9', 'سكر', '4.50', '12', 3, 0)`);
    stand.database(DB).run(`INSERT INTO "product_units" (id, product, unit_name) VALUES ('u1', '9', 'كرتونة')`);
    const doc = await e.table('products').get('9');
    expect(doc).toMatchObject({ id: '9', name: 'سكر', price: '4.50', purchase_price: '0', stock: 12, category_id: '3', unit: 'قطعة', is_active: false });
    expect((doc!['raw'] as Record<string, unknown>)['units']).toHaveLength(1);
    expect(await e.table('products').toArray()).toEqual([]);
    const off = engine({ skipMirrorMigration: true, dbName: DB });
    expect(await off.table('products').get('9')).toBeUndefined();
  });
});

describe('SqliteStorageEngine transactions', () => {
  it('reads its own writes, sends them as one batch, and allocates auto-increment keys', async () => {
    const e = engine();
    await e.table('heldInvoices').add({ client_id: 'c1' });
    const from = stand.calls.length;
    const seen = await e.runTransaction(async (tx) => {
      const held = tx.table('heldInvoices');
      const key = await held.add({ client_id: 'c2' });
      await tx.table('clients').put({ id: 'c2', name: 'x' });
      await tx.table('clients').delete('c2');
      return { key, inside: await held.get(key), all: await held.count(), client: await tx.table('clients').get('c2') };
    });
    expect(seen).toEqual({ key: 2, inside: { client_id: 'c2', id: 2 }, all: 2, client: undefined });
    expect(cmds(from).filter((c) => c !== 'db_query')).toEqual(['execute_sqlite_batch_tx']);
    expect(await e.table('heldInvoices').count()).toBe(2);
  });

  it('writes nothing when the function throws, or when the batch fails', async () => {
    const e = engine();
    await expect(e.runTransaction(async (tx) => {
      await tx.table('clients').put({ id: '1', name: 'x' });
      throw new Error('stop');
    })).rejects.toThrow('stop');
    stand.failNext('execute_sqlite_batch_tx', 'SQLite batch failed: constraint');
    await expect(e.runTransaction(async (tx) => {
      await tx.table('clients').put({ id: '1', name: 'x' });
      await tx.table('clients').put({ id: '2', name: 'y' });
    })).rejects.toBe('SQLite batch failed: constraint');
    expect(await e.table('clients').count()).toBe(0);
  });

  it.each([['through the blob commands', undefined], ['in their own table without them', null]] as const)(
    'drops the attachments of the jobs it names %s once the batch commits, and keeps them when it fails', async (_, blobBridge) => {
      const e = engine({ blobBridge });
      const file = (job: string) => ({ id: `${job}::receipt`, job_client_uuid: job, field_name: 'receipt', filename: 'r.png', mime_type: 'image/png', data_base64: 'AQID', created_at: 1 });
      for (const job of ['m1', 'm2', 'm3']) await e.putQueueFile(file(job));
      const kept = async () => (await e.getAllQueueFiles()).map((f) => f.job_client_uuid).sort();
      stand.failNext('execute_sqlite_batch_tx', 'SQLite batch failed: disk I/O');
      await expect(e.runTransaction(async (tx) => {
        await tx.table('clients').put({ id: '1', name: 'x' });
        await tx.table('clients').put({ id: '2', name: 'y' });
        await tx.deleteQueueFilesOfJobs(['m1', 'm2']);
      })).rejects.toBe('SQLite batch failed: disk I/O');
      expect(await kept()).toEqual(['m1', 'm2', 'm3']);
      await e.runTransaction(async (tx) => {
        await tx.table('clients').put({ id: '1', name: 'x' });
        await tx.deleteQueueFilesOfJobs(['m1', 'm2']);
      });
      expect(await kept()).toEqual(['m3']);
      expect([...stand.blobs.keys()]).toEqual(blobBridge === undefined ? ['m3::receipt'] : []);
    });

  it('does not capture a write made elsewhere while it runs: that write waits for the batch', async () => {
    const e = engine();
    await e.ready();
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const tx = e.runTransaction(async (t) => {
      await t.table('clients').put({ id: 'in', name: 'x' });
      await gate;
      throw new Error('rolled back');
    });
    const outside = e.table('clients').put({ id: 'out', name: 'y' });
    await Promise.resolve();
    release();
    await expect(tx).rejects.toThrow('rolled back');
    await outside;
    expect((await e.table('clients').toArray()).map((d) => d['id'])).toEqual(['out']);
  });
});
