// The web first load of N products (pages of 1,000 through the delta pull
// engine into the browser mirror) against two baselines in the same run, on
// the IndexedDB factory given (the browser's own, or an in-memory one in
// Node): one raw IndexedDB put of the same rows into a bare store, and a
// plain loop that fetches the same pages from the same server and puts each
// page's rows raw, in one transaction a page, into a store laid out as the mirror's.
// The server answers a product as the shop's server does, with every column
// of the table (those it has no value for empty), which is what the mirror
// keeps; the raw put of only the product's own six fields, the baseline
// before, is printed beside them.
import { knownColumns } from '../src/app/offline/layout';
import { WebIndexedDbDriver } from '../src/app/offline/mirror-driver/web-indexeddb-driver';
import { DeltaPullEngine } from '../src/app/offline/sync/mirror/delta-pull-engine';
import { SyncTransport, TransportDeps } from '../src/app/offline/sync/mirror/sync-transport';

/** A time in milliseconds, or the ratio of two of them. */
export type BootstrapFigures = { label: string; ms: number } | { label: string; ratio: number };

type Product = Record<string, unknown> & { id: number };
type Cursor = [string, string];
interface PageAnswer {
  server_time: string;
  results: { 'products.Product': { rows: Product[]; next_cursor?: Cursor; resume_cursor?: Cursor } };
}

const products = (n: number): Product[] =>
  Array.from({ length: n }, (_, i) => ({ id: i + 1, product_name: `صنف ${i + 1}`, barcode: String(600000 + i), sale_price: '12.50', category: i % 40 }));

/** The products as the server's pages carry them: every column of the table, a live row, the rest empty. */
const answered = (own: readonly Product[]): Product[] => {
  const columns = knownColumns('products');
  return own.map((p) => {
    const row: Product = { id: p.id };
    for (const c of columns) row[c] = c in p ? p[c] : c === 'is_deleted' ? false : null;
    return row;
  });
};

/** The shop server's product pages after a cursor, answered at once. */
const server = (rows: readonly Product[]): TransportDeps['request'] => async (_m, _u, body) => {
  const { cursors, page_size: size } = body as { cursors: Record<string, Cursor>; page_size: number };
  const after = Number(cursors['products.Product']?.[1] ?? 0);
  const page = rows.slice(after, after + size);
  const end = after + page.length;
  const cursor: Cursor = ['2026-03-10T00:00:00Z', String(end)];
  const entry = end < rows.length ? { rows: page, next_cursor: cursor } : { rows: page, resume_cursor: cursor };
  const answer: PageAnswer = { server_time: '2026-03-10T00:00:00Z', results: { 'products.Product': entry } };
  return answer;
};

const opened = (factory: IDBFactory, name: string, version?: number, upgrade?: (db: IDBDatabase) => void) => new Promise<IDBDatabase>((resolve, reject) => {
  const open = factory.open(name, version);
  if (upgrade) open.onupgradeneeded = () => upgrade(open.result);
  open.onerror = () => reject(open.error);
  open.onsuccess = () => resolve(open.result);
});

const putAll = (db: IDBDatabase, rows: readonly Product[]) => new Promise<void>((resolve, reject) => {
  const tx = db.transaction('rows', 'readwrite');
  const store = tx.objectStore('rows');
  for (const p of rows) store.put({ ...p, id: String(p.id), __table: 'products' });
  tx.oncomplete = () => resolve();
  tx.onerror = () => reject(tx.error);
});

async function rawPut(factory: IDBFactory, name: string, rows: readonly Product[]): Promise<number> {
  const t = performance.now();
  const db = await opened(factory, name, 1, (d) => d.createObjectStore('rows', { keyPath: ['__table', 'id'] }));
  await putAll(db, rows);
  db.close();
  return performance.now() - t;
}

async function pagesPutRaw(factory: IDBFactory, tenantKey: string, rows: readonly Product[]): Promise<number> {
  // The mirror's own layout, made by its driver; the loop then writes to it bare.
  const layout = new WebIndexedDbDriver({ tenantKey, indexedDb: factory, requestPersistence: false });
  await layout.init();
  await layout.close();
  const db = await opened(factory, layout.dbName);
  const request = server(rows);
  const t = performance.now();
  let cursors: Record<string, Cursor> = {};
  for (;;) {
    const answer = (await request('POST', 'http://shop/api/v2/mobile-sync/bootstrap/', { cursors, page_size: 1000 }, {})) as PageAnswer;
    const entry = answer.results['products.Product'];
    await putAll(db, entry.rows);
    if (!entry.next_cursor) break;
    cursors = { 'products.Product': entry.next_cursor };
  }
  const ms = performance.now() - t;
  db.close();
  return ms;
}

async function bootstrap(factory: IDBFactory, tenantKey: string, rows: readonly Product[]): Promise<number> {
  const driver = new WebIndexedDbDriver({ tenantKey, indexedDb: factory, requestPersistence: false });
  await driver.init();
  const transport = new SyncTransport({ apiBase: () => 'http://shop/api', token: () => 'token', deviceId: () => 'web-bench', web: true, request: server(rows) });
  const engine = new DeltaPullEngine({ driver, transport, labels: ['products.Product'], anchors: false });
  const t = performance.now();
  const result = await engine.sync();
  const ms = performance.now() - t;
  await driver.close();
  if (result.rowsUpserted !== rows.length) throw new Error('the bootstrap missed rows');
  return ms;
}

/** The figures for N products; `fresh` answers an empty factory (or the same one, with names not used before). */
export async function bootstrapAgainstRawPut(n: number, fresh: () => IDBFactory, prefix = 'kesto_bench'): Promise<BootstrapFigures[]> {
  const own = products(n);
  const rows = answered(own);
  const raw = await rawPut(fresh(), `${prefix}_raw_${n}`, rows);
  const rawOwn = await rawPut(fresh(), `${prefix}_raw_own_${n}`, own);
  const loop = await pagesPutRaw(fresh(), `${prefix}_loop_${n}`, rows);
  const boot = await bootstrap(fresh(), `${prefix}_${n}`, rows);
  const ms = (v: number) => Math.round(v * 100) / 100;
  const ratio = (v: number, base: number) => Math.round((v / base) * 100) / 100;
  return [
    { label: `raw IndexedDB put of the same ${n} rows, every column (baseline)`, ms: ms(raw) },
    { label: `raw IndexedDB put of ${n} rows of six fields (the former baseline)`, ms: ms(rawOwn) },
    { label: `plain loop fetching the same pages and putting them raw into the mirror's store (baseline)`, ms: ms(loop) },
    { label: `web bootstrap of ${n} products`, ms: ms(boot) },
    { label: `web bootstrap of ${n} products against the raw put`, ratio: ratio(boot, raw) },
    { label: `web bootstrap of ${n} products against the raw put of six fields (the former baseline)`, ratio: ratio(boot, rawOwn) },
    { label: `web bootstrap of ${n} products against the plain loop`, ratio: ratio(boot, loop) },
  ];
}
