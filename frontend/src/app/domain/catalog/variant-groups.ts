import { CatalogProduct } from './catalog-product';

export interface VariantGroup {
  parent: CatalogProduct;
  children: CatalogProduct[];
  /** The children's total stock (3 decimals). */
  totalStock: number;
  anyNegative: boolean;
  minPrice: number | null;
  maxPrice: number | null;
}

const collator = new Intl.Collator('ar');
const label = (p: CatalogProduct) => {
  if (typeof p['variant_label'] === 'string' && p['variant_label'] !== '') return p['variant_label'] as string;
  const attrs = p['variant_attributes'];
  if (attrs && typeof attrs === 'object') return Object.values(attrs as Record<string, unknown>).join(' / ');
  return String(p.product_name ?? '');
};

/** The axes' values in the parent's order, else in the order the children show them. */
function axisOrder(parent: CatalogProduct, children: CatalogProduct[]): Map<string, string[]> {
  const order = new Map<string, string[]>();
  const axes = parent['variant_axes'];
  if (Array.isArray(axes)) {
    for (const a of axes as { name?: unknown; values?: unknown }[]) {
      if (a && typeof a.name === 'string' && Array.isArray(a.values)) order.set(a.name, a.values.map(String));
    }
  }
  for (const c of children) {
    const attrs = (c['variant_attributes'] ?? {}) as Record<string, unknown>;
    for (const [k, v] of Object.entries(attrs)) {
      const list = order.get(k) ?? [];
      if (!list.includes(String(v))) list.push(String(v));
      order.set(k, list);
    }
  }
  return order;
}

/** Active variant children grouped under their parents, ordered by axis values, label and id. */
export function buildVariantGroups(products: readonly CatalogProduct[]): Map<string, VariantGroup> {
  const parents = new Map(products.filter((p) => p.is_variant_parent === true).map((p) => [String(p.id), p]));
  const kids = new Map<string, CatalogProduct[]>();
  for (const p of products) {
    if (p.is_active === false || p.parent_product === null || p.parent_product === undefined) continue;
    const key = String(p.parent_product);
    if (!parents.has(key)) continue;
    kids.set(key, [...(kids.get(key) ?? []), p]);
  }
  const groups = new Map<string, VariantGroup>();
  for (const [key, children] of kids) {
    const parent = parents.get(key)!;
    const axes = axisOrder(parent, children);
    const rank = (c: CatalogProduct) => [...axes].map(([name, values]) => {
      const v = ((c['variant_attributes'] ?? {}) as Record<string, unknown>)[name];
      const i = v === undefined ? -1 : values.indexOf(String(v));
      return i < 0 ? values.length : i;
    });
    children.sort((a, b) => {
      const ra = rank(a);
      const rb = rank(b);
      for (let i = 0; i < ra.length; i++) if (ra[i] !== rb[i]) return ra[i] - rb[i];
      return collator.compare(label(a), label(b)) || String(a.id).localeCompare(String(b.id));
    });
    const stocks = children.map((c) => Number(c.stock_quantity)).filter(Number.isFinite);
    const prices = children.map((c) => Number(c.sale_price)).filter(Number.isFinite);
    groups.set(key, {
      parent, children,
      totalStock: Math.round(stocks.reduce((s, v) => s + v, 0) * 1000) / 1000,
      anyNegative: stocks.some((s) => s < 0),
      minPrice: prices.length ? Math.min(...prices) : null,
      maxPrice: prices.length ? Math.max(...prices) : null,
    });
  }
  return groups;
}
