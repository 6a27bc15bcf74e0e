import { Doc } from '../store/collection';
import { OfflineDatabase } from '../store/offline-database';
import { asBool } from '../store/coerce';
import { eachWhenIdle } from '../store/when-idle';
import { WriteChain } from '../store/write-chain';
import { offlineProductRecord, productRecord } from './records';

type Row = Record<string, unknown>;

const PRODUCTS_SQL = 'SELECT * FROM products WHERE COALESCE(is_deleted, 0) = 0';
const UNITS_SQL = 'SELECT * FROM product_units WHERE COALESCE(is_deleted, 0) = 0';
const CATEGORIES_SQL = 'SELECT id, name FROM products_category';

/** A browser's mirror, read a table at a time (the desktop's is read by SQL). */
export interface MirrorTables {
  /** Whether a loaded mirror is there to read, once it is open. */
  openForReading(): Promise<boolean>;
  readTable(table: string): Promise<Row[]>;
}

const live = (r: Row) => !asBool(r['is_deleted'], false);

async function mirrorProducts(db: OfflineDatabase, mirror?: MirrorTables): Promise<[Row[], Row[], Row[]]> {
  if (db.isDesktopSqliteActive()) {
    return Promise.all([
      db.mirrorRows(PRODUCTS_SQL).catch(() => []),
      db.mirrorRows(UNITS_SQL).catch(() => []),
      db.mirrorRows(CATEGORIES_SQL).catch(() => []),
    ]);
  }
  if (!mirror || !(await mirror.openForReading().catch(() => false))) return [[], [], []];
  const [rows, units, categories] = await Promise.all(['products', 'product_units', 'products_category'].map((t) => mirror.readTable(t).catch(() => [] as Row[])));
  return [rows.filter(live), units.filter(live), categories];
}

/**
 * The device's own product list: the mirror's rows (the desktop's database,
 * or the browser's mirror when given) completed from the cached documents,
 * plus products created offline; without mirror rows the cached documents
 * alone.
 */
export async function loadLocalProducts(db: OfflineDatabase, mirror?: MirrorTables): Promise<Row[]> {
  return (await readLocalProducts(db, mirror, false))!;
}

/** The mirror's products as `loadLocalProducts` reads them; null when the mirror holds none. */
export function loadMirrorProducts(db: OfflineDatabase, mirror?: MirrorTables): Promise<Row[] | null> {
  return readLocalProducts(db, mirror, true);
}

async function readLocalProducts(db: OfflineDatabase, mirror: MirrorTables | undefined, mirrorOnly: boolean): Promise<Row[] | null> {
  const cached = (await db.table('products').toArray().catch(() => [] as Doc[])) as Row[];
  const cachedById = new Map(cached.map((d) => [String(d['id']), d]));
  const [rows, units, categories] = await mirrorProducts(db, mirror);
  if (!rows.length) return mirrorOnly ? null : cached.map((d) => (d['raw'] ? productRecord(null, d) : offlineProductRecord(d)));
  const unitsByProduct = new Map<string, Row[]>();
  for (const u of units) {
    const key = String(u['product']);
    unitsByProduct.set(key, [...(unitsByProduct.get(key) ?? []), u]);
  }
  const categoryName = new Map(categories.map((c) => [String(c['id']), String(c['name'] ?? '')]));
  const seen = new Set<string>();
  const out = rows.map((row) => {
    const id = String(row['id']);
    seen.add(id);
    return productRecord(row, cachedById.get(id), unitsByProduct.get(id), categoryName.get(String(row['category'])) ?? null);
  });
  for (const d of cached) if (!seen.has(String(d['id'])) && !d['raw']) out.push(offlineProductRecord(d));
  return out;
}

/** How many products one transaction of the device's copy writes: a few milliseconds of the page's time. */
export const CACHE_BATCH = 50;

/** The copy being written per database: a later list is written after an earlier one, never between its batches. */
const writing = new WeakMap<OfflineDatabase, WriteChain>();

const cachedDocument = (p: Row): Doc => ({
  id: p['id'],
  name: p['product_name'],
  barcode: p['barcode'] ?? null,
  price: p['sale_price'] ?? '0',
  purchase_price: p['purchase_price'] ?? '0',
  category_id: p['category'] === null || p['category'] === undefined ? null : String(p['category']),
  unit: p['unit'] ?? 'قطعة',
  is_active: p['is_active'] !== false,
  parent_product: p['parent_product'] ?? null,
  is_variant_parent: p['is_variant_parent'] === true,
  ...(p['stock_quantity'] !== undefined && p['stock_quantity'] !== null ? { stock: Number(p['stock_quantity']) } : {}),
  raw: p,
});

/**
 * The server's products kept as cached documents, for the next offline
 * start: a batch per transaction, in the page's idle time (at 50,000
 * products one write would hold the page for seconds).
 */
export function cacheProducts(db: OfflineDatabase, products: readonly Row[]): Promise<void> {
  const starts = Array.from({ length: Math.ceil(products.length / CACHE_BATCH) }, (_, n) => n * CACHE_BATCH);
  const write = () => eachWhenIdle(starts, async (i) => {
    const docs = products.slice(i, i + CACHE_BATCH).filter((p) => p['id'] !== undefined && p['id'] !== null).map(cachedDocument);
    if (docs.length) await db.table('products').bulkPut(docs);
  });
  let chain = writing.get(db);
  if (!chain) writing.set(db, (chain = new WriteChain()));
  return chain.run(write);
}
