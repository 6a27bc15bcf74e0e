import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { memoryStore } from '../../../core/storage/web-storage';
import { MemoryMirrorDriver } from '../../../../testing/memory-mirror-driver';
import { OutboxJob } from '../../store/job-row';
import { WebOfflineDatabase } from '../../store/web-offline-database';
import { pendingIdSets, reconcileWebCaches, writeSideLists } from './mirror-apply';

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
});
