import { CatalogProduct } from './catalog-product';

/** A product's sales figures: when it was last sold and bought, and how much was sold. */
export interface ProductActivity {
  lastSale: number | null;
  lastPurchase: number | null;
  soldQty: number | null;
}

export type ActivitySort = 'best_selling' | 'last_sale' | 'last_purchase';

export function isActivitySort(sort: string): sort is ActivitySort {
  return sort === 'best_selling' || sort === 'last_sale' || sort === 'last_purchase';
}

type Row = Record<string, unknown>;
const isRecord = (v: unknown): v is Row => typeof v === 'object' && v !== null && !Array.isArray(v);

const time = (v: unknown): number | null => {
  if (typeof v !== 'string' || v.trim() === '') return null;
  const t = Date.parse(v);
  return Number.isFinite(t) ? t : null;
};

const quantity = (v: unknown): number | null => {
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

/**
 * The figures by product id, from a list of rows with `product` (or a page of
 * them under `results`) or from an object keyed by product id. Unreadable
 * values count as missing.
 */
export function parseActivity(reply: unknown): Map<string, ProductActivity> {
  const figures = new Map<string, ProductActivity>();
  const read = (r: Row): ProductActivity => ({ lastSale: time(r['last_sale']), lastPurchase: time(r['last_purchase']), soldQty: quantity(r['sold_qty']) });
  const list = Array.isArray(reply) ? reply : isRecord(reply) && Array.isArray(reply['results']) ? reply['results'] : null;
  if (list) {
    for (const r of list) {
      const id = isRecord(r) ? (r['product'] ?? r['product_id'] ?? r['id']) : undefined;
      if (isRecord(r) && id !== undefined && id !== null) figures.set(String(id), read(r));
    }
  } else if (isRecord(reply)) {
    for (const [id, r] of Object.entries(reply)) if (isRecord(r)) figures.set(id, read(r));
  }
  return figures;
}

const KEY: Record<ActivitySort, keyof ProductActivity> = { best_selling: 'soldQty', last_sale: 'lastSale', last_purchase: 'lastPurchase' };

/** Orders by the sort's key, highest first; products without the key come last. Ties keep their order (the sort is stable). */
export function activityComparator(sort: ActivitySort, figures: ReadonlyMap<string, ProductActivity>): (a: CatalogProduct, b: CatalogProduct) => number {
  const key = (p: CatalogProduct) => figures.get(String(p.id))?.[KEY[sort]] ?? null;
  return (a, b) => {
    const x = key(a);
    const y = key(b);
    if (x === null || y === null) return x === y ? 0 : x === null ? 1 : -1;
    return y - x;
  };
}
