import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import { memoryStore } from '../../../core/storage/web-storage';
import { MemoryMirrorDriver } from '../../../../testing/memory-mirror-driver';
import { OutboxJob } from '../../store/job-row';
import { WebOfflineDatabase } from '../../store/web-offline-database';
import { MirrorDriver, MirrorRow } from '../../mirror-driver/mirror-driver';
import { Key } from '../../store/collection';
import { OfflineDatabase, OfflineTransaction } from '../../store/offline-database';
import { clientFromMirror, productFromMirror } from '../../store/mirror-documents';
import { NAMED_READS, PendingIds, RECONCILE_BATCH, pendingIdSets, reconcileWebCaches, writeSideLists } from './mirror-apply';

type Doc = Record<string, unknown>;

async function setUp() {
  const db = new WebOfflineDatabase({ tenantKey: 't', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  const driver = new MemoryMirrorDriver();
  await driver.upsertMany('products', [{ id: '1', product_name: 'حليب', stock_quantity: 10, is_deleted: false }, { id: '2', product_name: 'قهوة', stock_quantity: 4, is_deleted: false }]);
  await driver.upsertMany('product_units', [{ id: 'u1', product: '1', unit_name: 'كرتونة', conversion_factor: 12, is_deleted: false }]);
  return { db, driver };
}

describe('the mirror\'s change handling', () => {
  it('collects the ids with pending effects from payloads, payments and items', () => {
    const jobs: OutboxJob[] = [
      { id: 1, type: 'sale', status: 'pending', created_at: 1, payload: { client: 'c1', fund: 'f1', amount: '5', payment_type: 'credit', items: [{ product_id: 'p9', quantity: 1 }], payments: [{ fund: 'f2', amount: '1' }] } },
      { id: 2, type: 'supplier_edit', status: 'failed', created_at: 2, entity_id: 's4', payload: { supplier_name: 'x' } },
    ];
    const p = pendingIdSets(jobs);
    expect([...p.clients]).toContain('c1');
    expect([...p.funds].sort()).toEqual(['f1', 'f2']);
    expect([...p.products]).toEqual(['p9']);
    expect([...p.suppliers]).toEqual(['s4']);
    expect(pendingIdSets(null).unknown).toBe(true);
  });

  it('rebuilds cached products from the mirror with their units, keeps a pending one\'s stock and drops the gone', async () => {
    const { db, driver } = await setUp();
    await db.table('products').put({ id: '2', name: 'قهوة', stock: 1 });
    await db.table('products').put({ id: '3', name: 'محذوف' });
    await reconcileWebCaches(db, driver, ['products.Product'], {}, {}, { ...pendingIdSets([]), products: new Set(['2']) });
    const docs = (await db.table('products').toArray()) as Doc[];
    expect(docs.map((d) => [d['id'], d['name'], d['stock']])).toEqual([['1', 'حليب', 10], ['2', 'قهوة', 1]]);
    expect(((docs[0]['raw'] as Doc)['units'] as Doc[]).map((u) => u['unit_name'])).toEqual(['كرتونة']);
  });

  it('keeps a document that a job queued after the pending ids were read names', async () => {
    const { db, driver } = await setUp();
    // Created offline while the reconcile was under way: its job is not among the ids handed in.
    await db.table('products').put({ id: 'offline-7', name: 'زعتر بلدي' });
    await db.offlineQueue.put({ type: 'product', status: 'pending', created_at: 1, entity_id: 'offline-7', payload: { product_name: 'زعتر بلدي' } });
    await db.table('clients').put({ id: 'c9', name: 'قديم' });
    await db.offlineQueue.put({ type: 'client_edit', status: 'pending', created_at: 2, entity_id: 'c9', payload: {} });
    await reconcileWebCaches(db, driver, ['products.Product', 'clients.Client'], {}, { 'clients.Client': ['c9'] }, pendingIdSets([]));
    expect(((await db.table('products').toArray()) as Doc[]).map((d) => d['id'])).toEqual(['1', '2', 'offline-7']);
    expect(((await db.table('clients').toArray()) as Doc[]).map((d) => d['id'])).toEqual(['c9']);
    await db.offlineQueue.clear();
    await reconcileWebCaches(db, driver, ['products.Product'], {}, {}, pendingIdSets([]));
    expect(((await db.table('products').toArray()) as Doc[]).map((d) => d['id'])).toEqual(['1', '2']);
  });

  it('with named ids touches only those, and a removed row stays while it is pending', async () => {
    const { db, driver } = await setUp();
    await db.table('clients').put({ id: 'c1', name: 'قديم', balance: '3.00' });
    await db.table('clients').put({ id: 'c2', name: 'باقٍ' });
    await driver.upsertMany('clients', [{ id: 'c1', client_name: 'أحمد', balance: '9.00', is_deleted: false }]);
    await reconcileWebCaches(db, driver, ['clients.Client'], { 'clients.Client': ['c1'] }, { 'clients.Client': ['c2'] }, { ...pendingIdSets([]), clients: new Set(['c1', 'c2']) });
    const docs = (await db.table('clients').toArray()) as Doc[];
    expect(docs.map((d) => [d['id'], d['name'], d['balance']])).toEqual([['c1', 'أحمد', '3.00'], ['c2', 'باقٍ', undefined]]);
  });

  it('writes the side lists and the accounting periods', async () => {
    const { db, driver } = await setUp();
    const store = memoryStore();
    await driver.upsertMany('expense_categories', [{ id: 'e2', name: 'كهرباء', sort_order: 2, is_deleted: false }, { id: 'e1', name: 'إيجار', sort_order: 1, is_deleted: false }]);
    await driver.upsertMany('accounting_periods', [{ id: 'p1', start_date: '2026-01-01', end_date: '2026-01-31', state: 'closed', is_deleted: false }]);
    await writeSideLists(db, driver, ['expenses.ExpenseCategory', 'ledger.AccountingPeriod'], store);
    expect(JSON.parse(store.get('kesto_expense_categories')!).map((c: Doc) => c['name'])).toEqual(['إيجار', 'كهرباء']);
    expect(await db.table('accountingPeriods').toArray()).toMatchObject([{ id: 'p1', state: 'closed', is_deleted: false }]);
  });

  // Row by row, each read and write on its own: what the batches must come to.
  const live = (r: MirrorRow) => r['is_deleted'] !== true;
  async function rowByRow(db: OfflineDatabase, driver: MirrorDriver, table: 'products' | 'clients', balance: string, named: string[] | null, gone: string[], keep: Set<string>) {
    const collection = db.table(table);
    const put = async (row: MirrorRow) => {
      const doc = table === 'products'
        ? productFromMirror(row, (await driver.query('product_units', { where: { product: row['id'] }, orderBy: 'id' })).filter(live))
        : clientFromMirror(row);
      const cached = (await collection.get(doc['id'] as string)) as Doc | undefined;
      if (cached && keep.has(String(doc['id'])) && balance in cached) doc[balance] = cached[balance];
      if (!cached || JSON.stringify(cached) !== JSON.stringify(doc)) await collection.put(doc);
    };
    if (named || gone.length) {
      for (const id of named ?? []) {
        const row = await driver.get(table, id);
        if (row && live(row)) await put(row);
      }
      for (const id of gone) if (!keep.has(id)) await collection.delete(id);
      return;
    }
    const rows = (await driver.query(table, { orderBy: 'id' })).filter(live);
    const ids = new Set(rows.map((r) => String(r['id'])));
    for (const row of rows) await put(row);
    for (const doc of (await collection.toArray()) as Doc[]) if (!ids.has(String(doc['id'])) && !keep.has(String(doc['id']))) await collection.delete(doc['id'] as string);
  }

  // A mirror of 320 products (every seventh deleted, every third with two units) and 320 clients; a
  // cache holding some of them changed, some equal, and 260 the mirror no longer has.
  async function bigShop() {
    const db = new WebOfflineDatabase({ tenantKey: 't', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    const driver = new MemoryMirrorDriver();
    const n = 320;
    const id = (i: number) => `p${String(i).padStart(4, '0')}`;
    await driver.upsertMany('products', Array.from({ length: n }, (_, i) => ({ id: id(i), product_name: `صنف ${i}`, stock_quantity: i, selling_price: `${i}.50`, is_deleted: i % 7 === 6 })));
    await driver.upsertMany('product_units', Array.from({ length: n }, (_, i) => i).filter((i) => i % 3 === 0)
      .flatMap((i) => [{ id: `u${i}b`, product: id(i), unit_name: 'كرتونة', conversion_factor: 12, is_deleted: false }, { id: `u${i}a`, product: id(i), unit_name: 'علبة', conversion_factor: 6, is_deleted: i % 2 === 0 }]));
    await driver.upsertMany('clients', Array.from({ length: n }, (_, i) => ({ id: `c${i}`, client_name: `زبون ${i}`, balance: `${i}.00`, is_deleted: false })));
    const equalProducts = await driver.query('products', { orderBy: 'id' });
    const allUnits = (await driver.query('product_units', { orderBy: 'id' })).filter(live);
    const cachedProducts: Doc[] = [];
    for (let i = 0; i < n; i += 2) {
      const doc = productFromMirror(equalProducts[i], allUnits.filter((u) => u['product'] === id(i)));
      cachedProducts.push(i % 4 === 0 ? { ...doc, name: 'قديم', stock: -1 } : doc);
    }
    for (let i = 0; i < 260; i++) cachedProducts.push({ id: `gone${i}`, name: 'لم يعد', stock: 3 });
    await db.table('products').bulkPut(cachedProducts);
    await db.table('clients').bulkPut(Array.from({ length: 200 }, (_, i) => ({ id: i < 150 ? `c${i * 2}` : `old${i}`, name: 'قديم', balance: '1.00' })));
    return { db, driver, n, id };
  }

  const keepSets = { products: new Set(['p0004', 'p0008', 'gone5', 'gone7']), clients: new Set(['c10', 'old160']) };
  const cases: { name: string; labels: string[]; changed: Record<string, string[]>; deleted: Record<string, string[]> }[] = [
    { name: 'a full compare of products and clients', labels: ['products.Product', 'clients.Client'], changed: {}, deleted: {} },
    { name: 'units changed: every product compared', labels: ['products.ProductUnit'], changed: { 'products.Product': ['p0000'] }, deleted: {} },
    { name: 'named and removed ids', labels: ['products.Product', 'clients.Client'],
      changed: { 'products.Product': ['p0000', 'p0004', 'p0006', 'p0013', 'nowhere'], 'clients.Client': ['c10', 'c11'] },
      deleted: { 'products.Product': ['gone1', 'gone5', 'p0002'], 'clients.Client': ['old151', 'old160'] } },
    { name: 'a first load naming every row', labels: ['products.Product', 'clients.Client'],
      changed: { 'products.Product': [...Array.from({ length: 320 }, (_, i) => `p${String(i).padStart(4, '0')}`), 'nowhere'], 'clients.Client': Array.from({ length: 320 }, (_, i) => `c${i}`) },
      deleted: {} },
  ];

  it.each(cases)('in batches comes to what a row-by-row reconcile comes to: $name', async ({ labels, changed, deleted }) => {
    const pending: PendingIds = { ...pendingIdSets([]), ...keepSets };
    const batched = await bigShop();
    const transactions = vi.spyOn(batched.db, 'transaction');
    await reconcileWebCaches(batched.db, batched.driver, labels, changed, deleted, pending);
    const reference = await bigShop();
    const productsCompared = labels.includes('products.ProductUnit') ? null : changed['products.Product'];
    if (labels.some((l) => l.startsWith('products.'))) await rowByRow(reference.db, reference.driver, 'products', 'stock', productsCompared ?? null, productsCompared ? (deleted['products.Product'] ?? []) : [], keepSets.products);
    if (labels.includes('clients.Client')) await rowByRow(reference.db, reference.driver, 'clients', 'balance', changed['clients.Client'] ?? null, deleted['clients.Client'] ?? [], keepSets.clients);
    for (const table of ['products', 'clients']) {
      expect(await batched.db.table(table).toArray()).toEqual(await reference.db.table(table).toArray());
    }
    expect(transactions.mock.calls.length).toBeLessThanOrEqual(2 * Math.ceil(600 / RECONCILE_BATCH) + 2);
  }, 30_000);

  it('reads many named rows and their units in one pass over each table, few one by one', async () => {
    const { db, driver, n, id } = await bigShop();
    const gets = vi.spyOn(driver, 'get');
    const queries = vi.spyOn(driver, 'query');
    // Every product named, as a first load names them: more live ones than are read one by one.
    const all = Array.from({ length: n }, (_, i) => id(i));
    expect(Math.floor((n * 6) / 7)).toBeGreaterThan(NAMED_READS);
    await reconcileWebCaches(db, driver, ['products.Product'], { 'products.Product': all }, {}, pendingIdSets([]));
    expect(gets).not.toHaveBeenCalled();
    expect(queries.mock.calls.map(([table]) => table)).toEqual(['products', 'product_units']);
    gets.mockClear();
    queries.mockClear();
    await reconcileWebCaches(db, driver, ['products.Product'], { 'products.Product': all.slice(0, 3) }, {}, pendingIdSets([]));
    expect(gets).toHaveBeenCalledTimes(3);
    expect(queries).toHaveBeenCalledTimes(3);
  });

  it('a full compare writes in batches of its size, one transaction each', async () => {
    const { db, driver } = await bigShop();
    const sizes: number[] = [];
    const real = db.transaction.bind(db);
    vi.spyOn(db, 'transaction').mockImplementation((fn) => real((tx) => {
      const t = tx.table('products');
      const bulkPut = t.bulkPut.bind(t);
      const bulkDelete = t.bulkDelete.bind(t);
      const counted = { ...t, bulkPut: (docs: Doc[]) => (sizes.push(docs.length), bulkPut(docs)), bulkDelete: (keys: Key[]) => (sizes.push(-keys.length), bulkDelete(keys)) };
      return fn({ ...tx, table: ((name: string) => (name === 'products' ? counted : tx.table(name))) as OfflineTransaction['table'] });
    }));
    await reconcileWebCaches(db, driver, ['products.Product'], {}, {}, pendingIdSets([]));
    // 275 live rows compared; 283 stale removed (260 the mirror never had, 23 it holds deleted); at most a batch per transaction.
    expect(db.transaction).toHaveBeenCalledTimes(Math.ceil(275 / RECONCILE_BATCH) + Math.ceil(283 / RECONCILE_BATCH));
    expect(Math.max(...sizes.map(Math.abs))).toBeLessThanOrEqual(RECONCILE_BATCH);
    expect(sizes.filter((s) => s < 0).reduce((a, b) => a - b, 0)).toBe(283);
  });

  it('starts each batch only once the page is idle', async () => {
    const { db, driver } = await bigShop();
    const order: string[] = [];
    const idle = vi.fn((cb: IdleRequestCallback, options?: IdleRequestOptions) => {
      order.push(`idle ${options?.timeout}`);
      return setTimeout(() => cb({ didTimeout: false, timeRemaining: () => 10 }), 0) as unknown as number;
    });
    vi.stubGlobal('requestIdleCallback', idle);
    const real = db.transaction.bind(db);
    vi.spyOn(db, 'transaction').mockImplementation((fn) => (order.push('batch'), real(fn)));
    try {
      await reconcileWebCaches(db, driver, ['products.Product'], {}, {}, pendingIdSets([]));
    } finally {
      vi.unstubAllGlobals();
    }
    const batches = Math.ceil(275 / RECONCILE_BATCH) + Math.ceil(283 / RECONCILE_BATCH);
    expect(order).toEqual(Array.from({ length: batches }, () => ['idle 1000', 'batch']).flat());
  });
});
