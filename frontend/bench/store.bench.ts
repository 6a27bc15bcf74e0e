// The local store against the raw layers beneath it, in the same run: bulkPut
// and an indexed where over 50,000 documents (web mode: Dexie on an in-memory
// IndexedDB; desktop: the storage engine against one raw db_upsert_bulk, on
// SQLite through the database commands' shapes); queueing 1,000 jobs; and the
// pending-balance overlay over 5,000 rows with 1,000 jobs.
import Dexie from 'dexie';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { withPendingBalances } from '../src/app/offline/effects/pending-overlays';
import { OutboxJob } from '../src/app/offline/store/job-row';
import { WebOfflineDatabase } from '../src/app/offline/store/web-offline-database';
import { createSqliteInvoke } from '../src/testing/sqlite-invoke';
import { BenchResult, benchDocs, desktopStoreCases, queueingCase, time } from './desktop-store-cases';

const N = Number(process.env.KESTO_BENCH_DOCS ?? 50_000);
const docs = benchDocs(N);

const results: BenchResult[] = [];
console.error('store benchmarks: start');

// Web mode.
{
  const raw = new Dexie('raw', { indexedDB: new IDBFactory(), IDBKeyRange });
  raw.version(1).stores({ products: 'id, name, barcode, category_id' });
  results.push(await time(`web: raw Dexie bulkPut ${N} (baseline)`, () => raw.table('products').bulkPut(docs)));
  results.push(await time('web: raw Dexie where(category_id) (baseline)', () => raw.table('products').where('category_id').equals('7').toArray()));
  const web = new WebOfflineDatabase({ tenantKey: 'bench', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  results.push(await time(`web: store bulkPut ${N}`, () => web.table('products').bulkPut(docs)));
  results.push(await time('web: store where(category_id)', () => web.table('products').where('category_id').equals('7').toArray()));
  await web.close();
  const queue = new WebOfflineDatabase({ tenantKey: 'q', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  results.push(await queueingCase('web: queue 1k jobs', queue));
  // Open broadcast channels would keep Node running.
  await queue.close();
}

// Desktop mode, on SQLite through the command shapes (the window's real bridge: bench/window-store.bench.ts).
results.push(...await desktopStoreCases('desktop', (await createSqliteInvoke()).invoke, docs));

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

console.log(JSON.stringify({ documents: N, results }, null, 2));
