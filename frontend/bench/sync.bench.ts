// The outbox drain against a plain loop of the same requests, in the same
// run: N sale jobs in the browser database (Dexie on an in-memory IndexedDB)
// drained in batches and one by one through a server that answers at once,
// beside a loop that only builds and "sends" the same requests. Jobs per
// second for N = 250, 1,000 and 5,000 (KESTO_BENCH_JOBS for others) show how the drain grows with N.
// Then the web first load of 20,000 products (KESTO_BENCH_PRODUCTS) against a
// raw IndexedDB put of the same rows.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { prepareJobRequest } from '../src/app/offline/effects/job-request';
import { OutboxJob } from '../src/app/offline/store/job-row';
import { WebOfflineDatabase } from '../src/app/offline/store/web-offline-database';
import { DrainRequest, OutboxDrain } from '../src/app/offline/sync/drain/outbox-drain';
import { WebIndexedDbDriver } from '../src/app/offline/mirror-driver/web-indexeddb-driver';
import { DeltaPullEngine } from '../src/app/offline/sync/mirror/delta-pull-engine';
import { SyncTransport } from '../src/app/offline/sync/mirror/sync-transport';

type Doc = Record<string, unknown>;
const SIZES = (process.env.KESTO_BENCH_JOBS ?? '250,1000,5000').split(',').map(Number);
const results: Doc[] = [];
let nextId = 1;

function jobs(n: number): OutboxJob[] {
  return Array.from({ length: n }, (_, i) => ({
    type: 'sale', status: 'pending', retry_count: 0, created_at: i, next_attempt_at: 0, client_uuid: `m-${i}`,
    payload: { client_uuid: `m-${i}`, client: 7, amount: '5.00', fund: 1, sale_date: '2026-03-10', items: [{ product: 1, quantity: 1, price: '5.00' }] },
  }));
}

/** A server that takes every request at once (batches answered per operation). */
async function answer(r: DrainRequest): Promise<unknown> {
  if (r.url.endsWith('/push-batch/')) {
    const ops = (r.body as Doc)['operations'] as Doc[];
    return { results: ops.map(() => ({ status_code: 201, data: { id: nextId++ } })) };
  }
  return { id: nextId++ };
}

async function drained(n: number, batched: boolean): Promise<number> {
  const db = new WebOfflineDatabase({ tenantKey: `b${n}${batched}`, indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  for (const j of jobs(n)) await db.offlineQueue.add(j as OutboxJob & Doc);
  const drain = new OutboxDrain({
    db, apiBase: () => 'http://shop/api', isOnline: () => true, userId: () => '1', token: () => 'token', deviceId: () => undefined,
    shopDecimals: () => 2, locks: null, store: null,
    send: async (r) => (!batched && r.url.endsWith('/push-batch/') ? Promise.reject({ status: 404 }) : answer(r)),
  });
  const t = performance.now();
  const result = await drain.drain({ ignoreBackoff: true });
  const ms = performance.now() - t;
  if (result.size !== n || (await db.offlineQueue.count()) !== 0) throw new Error(`drain of ${n} left jobs`);
  await db.close();
  return ms;
}

function plainLoop(n: number): number {
  const list = jobs(n).map((j, i) => ({ ...j, id: i + 1 }));
  const t = performance.now();
  return (async () => {
    for (const j of list) {
      const r = prepareJobRequest(j, 'http://shop/api');
      await answer({ method: r.method, url: r.url!, headers: r.headers, body: r.body });
    }
    return performance.now() - t;
  })() as unknown as number;
}

for (const n of SIZES) {
  const loop = await plainLoop(n);
  const batched = await drained(n, true);
  const single = await drained(n, false);
  for (const [label, ms] of [['plain loop of the same requests (baseline)', loop], ['drain, batched', batched], ['drain, one by one', single]] as const) {
    const perSecond = Math.round(n / (ms / 1000));
    console.error(`${n} jobs, ${label}: ${ms.toFixed(1)} ms, ${perSecond} jobs/s`);
    results.push({ label: `${n} jobs, ${label}`, jobs: n, ms: Math.round(ms * 100) / 100, jobs_per_second: perSecond });
  }
}
// The web first load of N products (pages of 1,000) against one raw put of the same rows.
const PRODUCTS = Number(process.env.KESTO_BENCH_PRODUCTS ?? 20_000);
const products = Array.from({ length: PRODUCTS }, (_, i) => ({ id: i + 1, product_name: `صنف ${i + 1}`, barcode: String(600000 + i), sale_price: '12.50', category: i % 40 }));
{
  const factory = new IDBFactory();
  const t = performance.now();
  await new Promise<void>((resolve, reject) => {
    const open = factory.open('raw', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('rows', { keyPath: ['__table', 'id'] });
    open.onsuccess = () => {
      const tx = open.result.transaction('rows', 'readwrite');
      for (const p of products) tx.objectStore('rows').put({ ...p, id: String(p.id), __table: 'products' });
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
    };
  });
  const raw = performance.now() - t;
  const driver = new WebIndexedDbDriver({ tenantKey: 'bench', indexedDb: new IDBFactory(), requestPersistence: false });
  await driver.init();
  const transport = new SyncTransport({
    apiBase: () => 'http://shop/api', token: () => 'token', deviceId: () => 'web-bench', web: true,
    request: async (_m, _u, body) => {
      const b = body as { cursors: Record<string, [string, string]>; page_size: number };
      const after = Number(b.cursors['products.Product']?.[1] ?? 0);
      const rows = products.slice(after, after + b.page_size);
      const end = after + rows.length;
      const entry = end < products.length ? { rows, next_cursor: ['2026-03-10T00:00:00Z', String(end)] } : { rows, resume_cursor: ['2026-03-10T00:00:00Z', String(end)] };
      return { server_time: '2026-03-10T00:00:00Z', results: { 'products.Product': entry } };
    },
  });
  const engine = new DeltaPullEngine({ driver, transport, labels: ['products.Product'], anchors: false });
  const t2 = performance.now();
  const result = await engine.sync();
  const boot = performance.now() - t2;
  if (result.rowsUpserted !== PRODUCTS) throw new Error('the bootstrap missed rows');
  await driver.close();
  for (const [label, ms] of [[`raw IndexedDB put of ${PRODUCTS} rows (baseline)`, raw], [`web bootstrap of ${PRODUCTS} products`, boot]] as const) {
    console.error(`${label}: ${ms.toFixed(1)} ms`);
    results.push({ label, ms: Math.round(ms * 100) / 100 });
  }
}
console.log(JSON.stringify({ results }, null, 2));
