// The desktop store against one raw native call, in the same run, over any
// invoke function: the database commands' stand-in in Node or the window's
// real bridge.
import { createNativeOfflineBridge } from '../src/app/offline/native/native-bridge';
import { NativeInvoke } from '../src/app/core/platform/native-invoke';
import { OfflineWriter } from '../src/app/offline/queue/offline-writer';
import { DesktopOfflineDatabase } from '../src/app/offline/store/desktop-offline-database';
import { OfflineDatabase } from '../src/app/offline/store/offline-database';
import { SqliteStorageEngine } from '../src/app/offline/store/sqlite-storage-engine';

export interface BenchResult {
  label: string;
  ms: number;
}

export type BenchDoc = { id: string; name: string; barcode: string; category_id: string; price: string };

export const benchDocs = (n: number): BenchDoc[] =>
  Array.from({ length: n }, (_, i) => ({ id: `p${i}`, name: `صنف ${i}`, barcode: String(600000 + i), category_id: String(i % 40), price: '12.50' }));

export async function time(label: string, fn: () => Promise<unknown>): Promise<BenchResult> {
  const t = performance.now();
  await fn();
  const ms = Math.round((performance.now() - t) * 100) / 100;
  console.error(`${label}: ${ms} ms`);
  return { label, ms };
}

export const JOBS = 1_000;

/** Queueing 1,000 payments offline through the write path. */
export async function queueingCase(label: string, db: OfflineDatabase): Promise<BenchResult> {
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
  return { ...r, label: `${label} (${(r.ms / JOBS).toFixed(3)} ms per job)` };
}

/** bulkPut and an indexed where against one raw db_upsert_bulk and one raw db_query; then queueing. */
export async function desktopStoreCases(prefix: string, invoke: NativeInvoke, docs: readonly BenchDoc[], tenantKey = 'bench'): Promise<BenchResult[]> {
  const results: BenchResult[] = [];
  const bridge = createNativeOfflineBridge(invoke);
  const engine = new SqliteStorageEngine(null, { tenantKey, invokeFn: invoke });
  await engine.ready();
  await bridge.dbExec(engine.dbName, 'DELETE FROM web_cache_products');
  const rows = docs.map((d) => [d.id, d.barcode, d.category_id, d.name, JSON.stringify(d)]);
  results.push(await time(`${prefix}: one raw db_upsert_bulk of ${docs.length} (baseline)`, () =>
    bridge.dbUpsertBulk(engine.dbName, 'web_cache_products', ['id', 'barcode', 'category_id', 'name', 'doc_json'], rows, 'id')));
  await bridge.dbExec(engine.dbName, 'DELETE FROM web_cache_products');
  results.push(await time(`${prefix}: store bulkPut ${docs.length}`, () => engine.table('products').bulkPut([...docs])));
  results.push(await time(`${prefix}: raw db_query by category (baseline)`, () =>
    bridge.dbQuery(engine.dbName, 'SELECT doc_json FROM "web_cache_products" WHERE "category_id" = $1', ['7'])));
  results.push(await time(`${prefix}: store where(category_id)`, () => engine.table('products').where('category_id').equals('7').toArray()));
  const db = new DesktopOfflineDatabase(new SqliteStorageEngine(null, { tenantKey: `${tenantKey}_queue`, invokeFn: invoke }));
  results.push(await queueingCase(`${prefix}: queue 1k jobs`, db));
  await db.close();
  await engine.closeCleanly();
  return results;
}
