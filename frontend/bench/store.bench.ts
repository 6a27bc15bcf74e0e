// The local store against the raw layers beneath it, in the same run: bulkPut
// and an indexed where over 50,000 documents (web mode: Dexie on an in-memory
// IndexedDB; desktop: the storage engine against one raw db_upsert_bulk, on
// SQLite through the database commands' shapes); queueing 1,000 jobs; and the
// pending-balance overlay over 5,000 rows with 1,000 jobs.
import Dexie from 'dexie';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { withPendingBalances } from '../src/app/offline/effects/pending-overlays';
import { createNativeOfflineBridge } from '../src/app/offline/native/native-bridge';
import { OfflineWriter } from '../src/app/offline/queue/offline-writer';
import { DesktopOfflineDatabase } from '../src/app/offline/store/desktop-offline-database';
import { OfflineDatabase } from '../src/app/offline/store/offline-database';
import { OutboxJob } from '../src/app/offline/store/job-row';
import { SqliteStorageEngine } from '../src/app/offline/store/sqlite-storage-engine';
import { WebOfflineDatabase } from '../src/app/offline/store/web-offline-database';
import { createSqliteInvoke } from '../src/testing/sqlite-invoke';

const N = Number(process.env.KESTO_BENCH_DOCS ?? 50_000);
const docs = Array.from({ length: N }, (_, i) => ({ id: `p${i}`, name: `صنف ${i}`, barcode: String(600000 + i), category_id: String(i % 40), price: '12.50' }));

async function time(label: string, fn: () => Promise<unknown>, extra: Record<string, number> = {}): Promise<{ label: string; ms: number }> {
  const t = performance.now();
  await fn();
  const ms = Math.round((performance.now() - t) * 100) / 100;
  console.error(`${label}: ${ms} ms`);
  return { label, ms, ...extra };
}

const results: { label: string; ms: number }[] = [];
const opened: OfflineDatabase[] = [];
console.error('store benchmarks: start');

// Web mode.
{
  const raw = new Dexie('raw', { indexedDB: new IDBFactory(), IDBKeyRange });
  raw.version(1).stores({ products: 'id, name, barcode, category_id' });
  results.push(await time(`web: raw Dexie bulkPut ${N} (baseline)`, () => raw.table('products').bulkPut(docs)));
  results.push(await time('web: raw Dexie where(category_id) (baseline)', () => raw.table('products').where('category_id').equals('7').toArray()));
  const web = new WebOfflineDatabase({ tenantKey: 'bench', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  opened.push(web);
  results.push(await time(`web: store bulkPut ${N}`, () => web.table('products').bulkPut(docs)));
  results.push(await time('web: store where(category_id)', () => web.table('products').where('category_id').equals('7').toArray()));
}

// Desktop mode, on SQLite through the command shapes.
{
  const stand = await createSqliteInvoke();
  const bridge = createNativeOfflineBridge(stand.invoke);
  const engine = new SqliteStorageEngine(null, { tenantKey: 'bench', invokeFn: stand.invoke });
  await engine.ready();
  const rows = docs.map((d) => [d.id, d.barcode, d.category_id, d.name, JSON.stringify(d)]);
  results.push(await time(`desktop: one raw db_upsert_bulk of ${N} (baseline)`, () =>
    bridge.dbUpsertBulk(engine.dbName, 'web_cache_products', ['id', 'barcode', 'category_id', 'name', 'doc_json'], rows, 'id')));
  await stand.invoke('db_exec', { dbName: engine.dbName, sql: 'DELETE FROM web_cache_products', params: [] });
  results.push(await time(`desktop: store bulkPut ${N}`, () => engine.table('products').bulkPut(docs)));
  results.push(await time('desktop: raw db_query by category (baseline)', () =>
    bridge.dbQuery(engine.dbName, 'SELECT doc_json FROM "web_cache_products" WHERE "category_id" = $1', ['7'])));
  results.push(await time('desktop: store where(category_id)', () => engine.table('products').where('category_id').equals('7').toArray()));
}

// Queueing 1,000 jobs, offline, in both modes.
const JOBS = 1_000;
async function queueing(label: string, db: OfflineDatabase): Promise<void> {
  opened.push(db);
  await db.table('clients').put({ id: 'c1', balance: '0.00' });
  const writer = new OfflineWriter({
    db, isOnline: () => false, policy: () => null, decimals: () => 2, timeZone: () => 'Asia/Hebron', can: () => true,
    userId: () => '1', send: async () => undefined,
  });
  const r = await time(label, async () => {
    for (let i = 0; i < JOBS; i++) {
      await writer.executeCreate({ url: '/api/payments/', jobType: 'payment', payload: { client: 'c1', amount: '1.00', fund: 'f', payment_date: '2026-03-10' } });
    }
  });
  results.push({ ...r, label: `${label} (${(r.ms / JOBS).toFixed(3)} ms per job)` });
}
await queueing('web: queue 1k jobs', new WebOfflineDatabase({ tenantKey: 'q', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null }));
{
  const stand = await createSqliteInvoke();
  await queueing('desktop: queue 1k jobs', new DesktopOfflineDatabase(new SqliteStorageEngine(null, { tenantKey: 'q', invokeFn: stand.invoke })));
}

// The overlay.
{
  const rows = Array.from({ length: 5_000 }, (_, i) => ({ id: `c${i}`, balance: '100.00' }));
  const jobs: OutboxJob[] = Array.from({ length: 1_000 }, (_, i) => ({
    id: i + 1, type: i % 2 ? 'sale' : 'payment', created_at: i, status: 'pending',
    payload: { client: `c${i % 5_000}`, amount: '10.00', payment_type: 'credit', fund: 'f', sale_date: '2026-03-10' },
  }));
  results.push(await time('overlay: plain copy of 5k rows (baseline)', async () => rows.map((r) => ({ ...r }))));
  results.push(await time('overlay: withPendingBalances 5k rows, 1k jobs', async () => withPendingBalances(rows, jobs, 'client', { balanceFormat: 'api' })));
}

// Open broadcast channels would keep Node running.
for (const db of opened) await db.close();
console.log(JSON.stringify({ documents: N, results }, null, 2));
