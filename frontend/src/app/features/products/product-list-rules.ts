import { Thousandths, toThousandthsOr } from '../../core/money';
import { CatalogProduct, additionalBarcodes, productUnits } from '../../domain/catalog/catalog-product';

export type SortPreset = 'newest' | 'updated' | 'last_purchase' | 'last_sale' | 'best_selling' | 'name' | 'price_desc' | 'price_asc' | 'stock_asc' | 'stock_desc';
export type StockFilter = 'all' | 'available' | 'low' | 'out';
export type ProductFlag = 'stale' | 'never_purchased' | 'below_cost' | 'no_cost' | 'no_barcode' | 'no_image' | 'has_units' | 'groups' | 'pending_sync';

export const SORT_PRESETS: readonly { id: SortPreset; label: string; inventory?: boolean }[] = [
  { id: 'newest', label: 'الأحدث إضافة' }, { id: 'updated', label: 'آخر تعديل' }, { id: 'last_purchase', label: 'آخر شراء' }, { id: 'last_sale', label: 'آخر بيع' },
  { id: 'best_selling', label: 'الأكثر مبيعاً' }, { id: 'name', label: 'الاسم' }, { id: 'price_desc', label: 'الأعلى سعراً' }, { id: 'price_asc', label: 'الأقل سعراً' },
  { id: 'stock_asc', label: 'الأقل رصيداً', inventory: true }, { id: 'stock_desc', label: 'الأعلى رصيداً', inventory: true },
];

export const PRODUCT_TYPES: readonly { id: string; label: string }[] = [
  { id: 'standard', label: 'عادي' }, { id: 'weighted', label: 'وزني' }, { id: 'service', label: 'خدمة' }, { id: 'raw_material', label: 'مادة خام' }, { id: 'manufactured', label: 'مصنّع' },
];

export const FLAG_LABELS: Readonly<Record<ProductFlag, string>> = {
  stale: 'راكد 30 يوماً', never_purchased: 'لم يُشترَ قط', below_cost: 'بيع أقل من التكلفة', no_cost: 'بلا تكلفة', no_barcode: 'بلا باركود',
  no_image: 'بلا صورة', has_units: 'له وحدات', groups: 'مجموعات', pending_sync: 'بانتظار المزامنة',
};

export interface ProductActivityFigures {
  last_sale?: string | null;
  last_purchase?: string | null;
  sold_qty?: number;
}

export interface ProductListFilter {
  q: string;
  category: string;
  type: string;
  stock: StockFilter;
  flags: readonly ProductFlag[];
  priceMin: string;
  priceMax: string;
  visible: '' | 'yes' | 'no';
}

const num = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

export const isPending = (p: CatalogProduct) => p['is_pending_sync'] === true || p['is_offline'] === true;

/** The cost the list shows: `effective_cost`, else a positive average cost, else the recipe estimate of a manufactured product, else the purchase price. */
export function effectiveCost(p: CatalogProduct): Thousandths {
  const effective = toThousandthsOr(p['effective_cost'], 0);
  if (effective > 0) return effective;
  const average = toThousandthsOr(p['average_cost'], 0);
  if (average > 0) return Math.round(average / 10) * 10;
  const recipe = toThousandthsOr(p['recipe_estimated_cost'], 0);
  if (p.product_type === 'manufactured' && recipe > 0) return recipe;
  return toThousandthsOr(p['purchase_price'], 0);
}

/** Stock of a product as the list judges it (a variant parent: the total of its variants). */
export function stockOf(p: CatalogProduct): number {
  return num(p.is_variant_parent === true ? p['variants_stock_total'] : p.stock_quantity);
}

export function stockState(p: CatalogProduct): 'available' | 'low' | 'out' {
  if (p.track_stock === false || p.product_type === 'service') return 'available';
  const stock = stockOf(p);
  const alert = num(p['min_stock_alert']);
  if (stock <= 0) return 'out';
  return alert > 0 && stock <= alert ? 'low' : 'available';
}

function hasFlag(p: CatalogProduct, flag: ProductFlag, activity: ReadonlyMap<string, ProductActivityFigures> | null, now: number): boolean {
  const sale = toThousandthsOr(p.sale_price, 0);
  const cost = effectiveCost(p);
  const figures = activity?.get(String(p.id));
  switch (flag) {
    case 'stale': return !!activity && (!figures?.last_sale || now - Date.parse(figures.last_sale) > 30 * 86_400_000);
    case 'never_purchased': return !!activity && !figures?.last_purchase;
    case 'below_cost': return cost > 0 && sale < cost;
    case 'no_cost': return toThousandthsOr(p['purchase_price'], 0) <= 0 && p.product_type !== 'service';
    case 'no_barcode': return !String(p.barcode ?? '').trim() && !additionalBarcodes(p).length;
    case 'no_image': return !p['image'];
    case 'has_units': return productUnits(p).length > 0;
    case 'groups': return p.is_variant_parent === true || (p.parent_product !== null && p.parent_product !== undefined);
    case 'pending_sync': return isPending(p);
  }
}

export function filterProducts(list: readonly CatalogProduct[], f: ProductListFilter, activity: ReadonlyMap<string, ProductActivityFigures> | null = null, now = Date.now()): CatalogProduct[] {
  const min = f.priceMin === '' ? null : toThousandthsOr(f.priceMin, 0);
  const max = f.priceMax === '' ? null : toThousandthsOr(f.priceMax, 0);
  return list.filter((p) => {
    if (f.category === 'none' ? !!p.category : f.category !== '' && String(p.category ?? '') !== f.category) return false;
    if (f.type !== '' && (p.product_type || 'standard') !== f.type) return false;
    if (f.stock !== 'all' && stockState(p) !== f.stock) return false;
    if (min !== null || max !== null) {
      const price = toThousandthsOr(p.sale_price, 0);
      if ((min !== null && price < min) || (max !== null && price > max)) return false;
    }
    if (f.visible !== '' && (p.is_pos_visible !== false) !== (f.visible === 'yes')) return false;
    return f.flags.every((flag) => hasFlag(p, flag, activity, now));
  });
}

/**
 * The list in a sort preset: keys descend (price and stock ascending by a
 * negated key); under "updated" the pending products come first, under
 * "newest" those pending without a creation time; missing keys last; ties by
 * name in Arabic order.
 */
export function sortProducts(list: readonly CatalogProduct[], preset: SortPreset, activity: ReadonlyMap<string, ProductActivityFigures> | null = null): CatalogProduct[] {
  const collator = new Intl.Collator('ar');
  const time = (v: unknown) => {
    const t = typeof v === 'string' ? Date.parse(v) : NaN;
    return Number.isFinite(t) ? t : null;
  };
  const key = (p: CatalogProduct): number | null => {
    switch (preset) {
      case 'newest': return isPending(p) && time(p['created_at']) === null ? Number.MAX_SAFE_INTEGER : time(p['created_at']);
      case 'updated': return isPending(p) ? Number.MAX_SAFE_INTEGER : time(p['updated_at']);
      case 'last_purchase': return time(activity?.get(String(p.id))?.last_purchase);
      case 'last_sale': return time(activity?.get(String(p.id))?.last_sale);
      case 'best_selling': return activity?.get(String(p.id))?.sold_qty ?? null;
      case 'name': return null;
      case 'price_desc': return toThousandthsOr(p.sale_price, 0);
      case 'price_asc': return -toThousandthsOr(p.sale_price, 0);
      case 'stock_desc': return stockOf(p);
      case 'stock_asc': return -stockOf(p);
    }
  };
  const keyed = list.map((p, at) => ({ p, k: key(p), name: String(p.product_name ?? ''), at }));
  const byKey = (a: Keyed, b: Keyed) => {
    if (a.k === b.k) return 0;
    if (a.k === null) return 1;
    if (b.k === null) return -1;
    return b.k - a.k;
  };
  return inNameOrder(keyed, byKey, collator).map((x) => x.p);
}

interface Keyed {
  p: CatalogProduct;
  k: number | null;
  name: string;
  /** The product's place in the list given: equal products keep it. */
  at: number;
}

/**
 * The rows by `byKey`, ties by name in the collator's order, equal names in
 * the order given. Names mostly sort by their code units as the collator
 * sorts them, and comparing code units is many times cheaper: the rows are
 * sorted so, then each two neighbours of one key are checked with the
 * collator (the one before strictly first, or the very same name). Only
 * when a pair fails is the whole list sorted through the collator. Either
 * way the order is the collator's, exactly.
 */
function inNameOrder(rows: Keyed[], byKey: (a: Keyed, b: Keyed) => number, collator: Intl.Collator): Keyed[] {
  rows.sort((a, b) => byKey(a, b) || (a.name < b.name ? -1 : a.name > b.name ? 1 : a.at - b.at));
  for (let i = 1; i < rows.length; i++) {
    const [a, b] = [rows[i - 1], rows[i]];
    if (byKey(a, b) !== 0 || a.name === b.name || collator.compare(a.name, b.name) < 0) continue;
    return rows.sort((x, y) => byKey(x, y) || collator.compare(x.name, y.name) || x.at - y.at);
  }
  return rows;
}

/** The list's sortable columns and the value each sorts by. */
export type ProductColumn = 'name' | 'barcode' | 'category' | 'price' | 'cost' | 'stock';
const COLUMN_VALUE: Record<ProductColumn, (p: CatalogProduct) => string | number> = {
  name: (p) => String(p.product_name ?? ''),
  barcode: (p) => String(p.barcode ?? ''),
  category: (p) => String(p.category_name ?? ''),
  price: (p) => toThousandthsOr(p.sale_price, 0),
  cost: (p) => effectiveCost(p),
  stock: (p) => stockOf(p),
};

/** The list by one column's values (texts in Arabic order), ties by name; empty texts last either way. */
export function sortByColumn(list: readonly CatalogProduct[], column: ProductColumn, dir: 'asc' | 'desc'): CatalogProduct[] {
  const collator = new Intl.Collator('ar', { numeric: true });
  const value = COLUMN_VALUE[column];
  const sign = dir === 'asc' ? 1 : -1;
  const keyed = list.map((p) => ({ p, v: value(p), name: String(p.product_name ?? '') }));
  keyed.sort((a, b) => {
    if (typeof a.v === 'string' && typeof b.v === 'string') {
      if ((a.v === '') !== (b.v === '')) return a.v === '' ? 1 : -1;
      return sign * collator.compare(a.v, b.v) || collator.compare(a.name, b.name);
    }
    return sign * (Number(a.v) - Number(b.v)) || collator.compare(a.name, b.name);
  });
  return keyed.map((x) => x.p);
}

/** A row of the grouped view: a variant's depth is 1 under its parent. */
export type GroupedRow = CatalogProduct & { group_depth?: 0 | 1 };

/**
 * The grouped view: each variant parent followed by its variants (in their
 * order), the parent's stock the sum of theirs; a variant whose parent is
 * not in the list stays where it is.
 */
export function groupedRows(list: readonly CatalogProduct[]): GroupedRow[] {
  const present = new Set(list.filter((p) => p.is_variant_parent === true).map((p) => String(p.id)));
  const children = new Map<string, CatalogProduct[]>();
  for (const p of list) {
    const parent = p.parent_product === null || p.parent_product === undefined ? '' : String(p.parent_product);
    if (parent && present.has(parent)) children.set(parent, [...(children.get(parent) ?? []), p]);
  }
  const rows: GroupedRow[] = [];
  for (const p of list) {
    const parent = p.parent_product === null || p.parent_product === undefined ? '' : String(p.parent_product);
    if (parent && present.has(parent)) continue;
    if (p.is_variant_parent !== true) {
      rows.push(p);
      continue;
    }
    const kids = (children.get(String(p.id)) ?? []).slice().sort((a, b) => num(a['variant_sort_order']) - num(b['variant_sort_order']));
    const total = Math.round(kids.reduce((s, k) => s + num(k.stock_quantity), 0) * 1000) / 1000;
    rows.push({ ...p, variants_stock_total: total, group_depth: 0 });
    for (const k of kids) rows.push({ ...k, group_depth: 1 });
  }
  return rows;
}
