// The web first load of N products (pages of 1,000 through the delta pull
// engine into the browser mirror) against one raw IndexedDB put of the same
// rows, on the IndexedDB factory given (the browser's own, or an in-memory one in Node).
import { WebIndexedDbDriver } from '../src/app/offline/mirror-driver/web-indexeddb-driver';
import { DeltaPullEngine } from '../src/app/offline/sync/mirror/delta-pull-engine';
import { SyncTransport } from '../src/app/offline/sync/mirror/sync-transport';

export interface BootstrapFigures {
  label: string;
  ms: number;
}

const products = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ id: i + 1, product_name: `صنف ${i + 1}`, barcode: String(600000 + i), sale_price: '12.50', category: i % 40 }));

async function rawPut(factory: IDBFactory, name: string, rows: ReturnType<typeof products>): Promise<number> {
  const t = performance.now();
  await new Promise<void>((resolve, reject) => {
    const open = factory.open(name, 1);
    open.onupgradeneeded = () => open.result.createObjectStore('rows', { keyPath: ['__table', 'id'] });
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction('rows', 'readwrite');
      for (const p of rows) tx.objectStore('rows').put({ ...p, id: String(p.id), __table: 'products' });
      tx.oncomplete = () => {
        open.result.close();
        resolve();
      };
      tx.onerror = () => reject(tx.error);
    };
  });
  return performance.now() - t;
}

async function bootstrap(factory: IDBFactory, tenantKey: string, rows: ReturnType<typeof products>): Promise<number> {
  const driver = new WebIndexedDbDriver({ tenantKey, indexedDb: factory, requestPersistence: false });
  await driver.init();
  const transport = new SyncTransport({
    apiBase: () => 'http://shop/api', token: () => 'token', deviceId: () => 'web-bench', web: true,
    request: async (_m, _u, body) => {
      const b = body as { cursors: Record<string, [string, string]>; page_size: number };
      const after = Number(b.cursors['products.Product']?.[1] ?? 0);
      const page = rows.slice(after, after + b.page_size);
      const end = after + page.length;
      const entry = end < rows.length ? { rows: page, next_cursor: ['2026-03-10T00:00:00Z', String(end)] } : { rows: page, resume_cursor: ['2026-03-10T00:00:00Z', String(end)] };
      return { server_time: '2026-03-10T00:00:00Z', results: { 'products.Product': entry } };
    },
  });
  const engine = new DeltaPullEngine({ driver, transport, labels: ['products.Product'], anchors: false });
  const t = performance.now();
  const result = await engine.sync();
  const ms = performance.now() - t;
  await driver.close();
  if (result.rowsUpserted !== rows.length) throw new Error('the bootstrap missed rows');
  return ms;
}

/** Both figures for N products; `fresh` answers an empty factory (or the same one, with names not used before). */
export async function bootstrapAgainstRawPut(n: number, fresh: () => IDBFactory, prefix = 'kesto_bench'): Promise<BootstrapFigures[]> {
  const rows = products(n);
  const raw = await rawPut(fresh(), `${prefix}_raw_${n}`, rows);
  const boot = await bootstrap(fresh(), `${prefix}_${n}`, rows);
  return [
    { label: `raw IndexedDB put of ${n} rows (baseline)`, ms: Math.round(raw * 100) / 100 },
    { label: `web bootstrap of ${n} products`, ms: Math.round(boot * 100) / 100 },
  ];
}
