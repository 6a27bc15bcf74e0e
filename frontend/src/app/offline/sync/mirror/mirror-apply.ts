import { shopScopedKey } from '../../../core/session/shop-host';
import { KeyValueStore } from '../../../core/storage/web-storage';
import { itemsOf, paymentsOf } from '../../effects/effect';
import { computePendingBalanceDeltas } from '../../effects/pending-overlays';
import { MirrorDriver, MirrorRow } from '../../mirror-driver/mirror-driver';
import { OutboxJob } from '../../store/job-row';
import { Key } from '../../store/collection';
import { QUEUE_COLLECTION } from '../../store/collections';
import { OfflineDatabase } from '../../store/offline-database';
import { eachWhenIdle } from '../../store/when-idle';
import { clientFromMirror, fundFromMirror, productFromMirror, supplierFromMirror } from '../../store/mirror-documents';

type Doc = Record<string, unknown>;

/** The ids whose cached documents carry local changes the mirror must not overwrite. */
export interface PendingIds {
  clients: Set<string>;
  suppliers: Set<string>;
  funds: Set<string>;
  products: Set<string>;
  /** The outbox could not be read while jobs wait: change nothing cached. */
  unknown: boolean;
}

const FUND_FIELDS = ['fund', 'cash_fund', 'bank_fund', 'source_fund', 'dest_fund', 'from_fund', 'to_fund', 'return_fund'];
const CREATOR_TARGETS: Record<string, keyof Omit<PendingIds, 'unknown'>> = {
  client: 'clients', client_edit: 'clients', supplier: 'suppliers', supplier_edit: 'suppliers', fund: 'funds', fund_edit: 'funds', product: 'products', product_edit: 'products',
};

const text = (v: unknown) => (v === null || v === undefined || v === '' ? '' : String(v));

export function pendingIdSets(jobs: readonly OutboxJob[] | null): PendingIds {
  const out: PendingIds = { clients: new Set(), suppliers: new Set(), funds: new Set(), products: new Set(), unknown: jobs === null };
  if (!jobs) return out;
  const add = (set: Set<string>, v: unknown) => { const t = text(v); if (t) set.add(t); };
  const deltas = computePendingBalanceDeltas(jobs, { includeLastTransaction: false });
  for (const k of deltas.clients.keys()) out.clients.add(k);
  for (const k of deltas.suppliers.keys()) out.suppliers.add(k);
  for (const k of deltas.funds.keys()) out.funds.add(k);
  for (const job of jobs) {
    const p = job.payload ?? {};
    const target = CREATOR_TARGETS[job.type];
    if (target) { add(out[target], job.entity_id); add(out[target], p['id']); }
    const scan = (d: Doc) => {
      add(out.clients, d['client']);
      add(out.suppliers, d['supplier']);
      add(out.suppliers, d['clearing_supplier']);
      for (const f of FUND_FIELDS) add(out.funds, d[f]);
      add(out.products, d['product']);
    };
    scan(p);
    for (const pay of paymentsOf(p)) scan(pay);
    for (const item of itemsOf(p)) add(out.products, item['product'] ?? item['product_id']);
  }
  return out;
}

const CACHES = [
  { labels: ['products.Product', 'products.ProductUnit'], table: 'products', collection: 'products', pending: 'products' as const, balance: 'stock' },
  { labels: ['clients.Client'], table: 'clients', collection: 'clients', pending: 'clients' as const, balance: 'balance' },
  { labels: ['suppliers.Supplier'], table: 'suppliers', collection: 'suppliers', pending: 'suppliers' as const, balance: 'balance' },
  { labels: ['funds.Fund'], table: 'funds', collection: 'funds', pending: 'funds' as const, balance: 'balance' },
];

const live = (r: MirrorRow) => !(r['is_deleted'] === true || r['is_deleted'] === 1 || r['is_deleted'] === '1');

/** How many cached documents one transaction of the reconcile writes (a few milliseconds); the page gets its input and frames handled between two. */
export const RECONCILE_BATCH = 100;

/** Up to how many named rows are read one by one; more are picked from one read of their table (a first load names every row). */
export const NAMED_READS = 200;

/** The named rows of a table that exist. */
async function namedRows(driver: MirrorDriver, table: string, ids: readonly string[]): Promise<MirrorRow[]> {
  if (ids.length <= NAMED_READS) return (await Promise.all(ids.map((id) => driver.get(table, id)))).filter((r): r is MirrorRow => !!r);
  const wanted = new Set(ids);
  return (await driver.query(table, { orderBy: 'id' })).filter((r) => wanted.has(String(r['id'])));
}

/** The live units of each product, by the product's id; one read of the whole table, or one per named product when they are few. */
async function unitsByProduct(driver: MirrorDriver, productIds: readonly unknown[] | null): Promise<Map<string, MirrorRow[]>> {
  const named = productIds && new Set(productIds.map(String));
  const units = named === null || named.size > NAMED_READS
    ? (await driver.query('product_units', { orderBy: 'id' })).filter((u) => named === null || named.has(String(u['product'])))
    : (await Promise.all([...named].map((id) => driver.query('product_units', { where: { product: id }, orderBy: 'id' })))).flat();
  const out = new Map<string, MirrorRow[]>();
  for (const u of units) {
    if (!live(u)) continue;
    const key = String(u['product']);
    const list = out.get(key);
    if (list) list.push(u);
    else out.set(key, [u]);
  }
  return out;
}

function documentOf(table: string, row: MirrorRow, units: Map<string, MirrorRow[]>): Doc {
  if (table === 'products') return productFromMirror(row, units.get(String(row['id'])) ?? []);
  if (table === 'clients') return clientFromMirror(row);
  if (table === 'suppliers') return supplierFromMirror(row);
  return fundFromMirror(row);
}

type Cache = (typeof CACHES)[number];

/**
 * One transaction: each document replaces its cached one where they differ
 * (a pending one keeps its cached stock or balance), then the stale go,
 * except those a job queued since the reconcile began now names (a document
 * created offline meanwhile is not the mirror's to remove).
 */
async function writeBatch(db: OfflineDatabase, cache: Cache, keep: Set<string>, docs: readonly Doc[], stale: readonly Key[]): Promise<void> {
  const { collection, balance } = cache;
  await db.transaction(async (tx) => {
    const named = stale.length ? pendingIdSets((await tx.table(QUEUE_COLLECTION).toArray()) as OutboxJob[])[cache.pending] : null;
    const gone = stale.filter((id) => !named?.has(String(id)));
    const t = tx.table(collection);
    const cached = (await Promise.all(docs.map((d) => t.get(d['id'] as string)))) as (Doc | undefined)[];
    const changed: Doc[] = [];
    docs.forEach((doc, i) => {
      const old = cached[i];
      if (old && keep.has(String(doc['id'])) && balance in old) doc[balance] = old[balance];
      if (!old || JSON.stringify(old) !== JSON.stringify(doc)) changed.push(doc);
    });
    if (changed.length) await t.bulkPut(changed);
    if (gone.length) await t.bulkDelete(gone);
  });
}

/** The documents written and the stale removed, a batch per transaction, in the page's idle time. */
async function writeInBatches(db: OfflineDatabase, cache: Cache, keep: Set<string>, docs: readonly Doc[], stale: readonly Key[]): Promise<void> {
  const batches: [readonly Doc[], readonly Key[]][] = [];
  for (let i = 0; i < docs.length; i += RECONCILE_BATCH) batches.push([docs.slice(i, i + RECONCILE_BATCH), []]);
  for (let i = 0; i < stale.length; i += RECONCILE_BATCH) batches.push([[], stale.slice(i, i + RECONCILE_BATCH)]);
  await eachWhenIdle(batches, ([d, s]) => writeBatch(db, cache, keep, d, s));
}

/**
 * Web mode: the cached products, clients, suppliers and funds follow the
 * mirror. Named ids are read and put; without ids every row is compared
 * with its cached document. A document with pending effects keeps its
 * cached stock or balance. The writes go in batches, one transaction each,
 * each when the page is idle, so that a long reconcile never holds the till.
 */
export async function reconcileWebCaches(db: OfflineDatabase, driver: MirrorDriver, labels: readonly string[], changedIds: Record<string, string[]> = {}, deletedIds: Record<string, string[]> = {}, pending: PendingIds): Promise<void> {
  if (pending.unknown) return;
  for (const c of CACHES) {
    if (!c.labels.some((l) => labels.includes(l))) continue;
    const keep = pending[c.pending];
    const mainLabel = c.labels[0];
    const named = c.table === 'products' && labels.includes('products.ProductUnit') ? null : changedIds[mainLabel];
    const gone = deletedIds[mainLabel] ?? [];
    if (named || gone.length) {
      const rows = (await namedRows(driver, c.table, named ?? [])).filter(live);
      const units = c.table === 'products' ? await unitsByProduct(driver, rows.map((r) => r['id'])) : new Map<string, MirrorRow[]>();
      await writeInBatches(db, c, keep, rows.map((r) => documentOf(c.table, r, units)), gone.filter((id) => !keep.has(id)));
      continue;
    }
    const rows = (await driver.query(c.table, { orderBy: 'id' })).filter(live);
    const units = c.table === 'products' ? await unitsByProduct(driver, null) : new Map<string, MirrorRow[]>();
    const ids = new Set(rows.map((r) => String(r['id'])));
    const stale = ((await db.table(c.collection).toArray()) as Doc[]).map((d) => d['id'] as Key).filter((id) => !ids.has(String(id)) && !keep.has(String(id)));
    await writeInBatches(db, c, keep, rows.map((r) => documentOf(c.table, r, units)), stale);
  }
}

/**
 * Desktop: cached documents are overrides over the mirror; the overrides of
 * rows the mirror changed go (except those with pending effects), and a full
 * load with nothing pending clears them all.
 */
export async function reconcileDesktopOverrides(db: OfflineDatabase, labels: readonly string[], mode: string, changedIds: Record<string, string[]> = {}, deletedIds: Record<string, string[]> = {}, pending: PendingIds): Promise<void> {
  if (pending.unknown) return;
  for (const c of CACHES) {
    const touched = c.labels.filter((l) => labels.includes(l));
    if (!touched.length) continue;
    const keep = pending[c.pending];
    const ids = touched.flatMap((l) => [...(changedIds[l] ?? []), ...(deletedIds[l] ?? [])]);
    const collection = db.table(c.collection);
    if (ids.length) {
      for (const id of ids) if (!keep.has(id)) await collection.delete(id).catch(() => undefined);
    } else if ((mode === 'bootstrap' || mode === 'rebootstrap') && keep.size === 0) {
      await collection.clear();
    }
  }
}

/** The small lists the screens read from local storage, and the accounting periods the write path checks. */
export async function writeSideLists(db: OfflineDatabase, driver: MirrorDriver, labels: readonly string[], store: KeyValueStore): Promise<void> {
  const rows = async (table: string) => (await driver.query(table, { orderBy: 'id' })).filter(live);
  const save = (key: string, value: unknown) => store.set(shopScopedKey(key, store), JSON.stringify(value));
  if (labels.includes('products.Category')) {
    save('kesto_product_categories', (await rows('products_category')).map((r) => ({ id: r['id'], name: r['name'], is_active: r['is_active'] })));
  }
  if (labels.includes('expenses.ExpenseCategory')) {
    const list = (await rows('expense_categories')).map((r) => ({ id: r['id'], name: r['name'], icon: r['icon'], color: r['color'], sort_order: r['sort_order'], is_active: r['is_active'] }));
    save('kesto_expense_categories', list.sort((a, b) => Number(a.sort_order ?? 0) - Number(b.sort_order ?? 0)));
  }
  if (labels.includes('inventory.Warehouse')) {
    save('kesto_warehouses', (await rows('warehouses')).map((r) => ({ id: r['id'], name: r['name'], warehouse_type: r['warehouse_type'], is_default: r['is_default'], is_active: r['is_active'], note: r['note'], created_at: r['created_at'] })));
  }
  if (labels.includes('ledger.AccountingPeriod')) {
    const periods = (await rows('accounting_periods')).map((r) => ({
      id: r['id'], start_date: r['start_date'], end_date: r['end_date'], state: r['state'] ?? 'open', closed_at: r['closed_at'], closed_by: r['closed_by'], updated_at: r['updated_at'], is_deleted: false,
    }));
    const table = db.table('accountingPeriods');
    await table.clear();
    if (periods.length) await table.bulkPut(periods);
  }
}
