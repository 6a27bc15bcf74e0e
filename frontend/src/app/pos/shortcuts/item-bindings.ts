import { itemOf } from './shortcut-catalogue';

/** A row of the settings page for a shop item a key may name. */
export interface ItemRow {
  id: string;
  label: string;
  /** Bound, but the item is gone or not offered any more. */
  missing: boolean;
}

export interface ItemGroup {
  id: 'fund' | 'category' | 'product';
  title: string;
  rows: ItemRow[];
}

interface Named {
  id: string | number;
  name: string;
}

/**
 * The item rows of the settings page: the bank funds, the categories, and
 * the favourites in their order plus any product already bound; a bound item
 * that no longer exists keeps its row, marked missing.
 */
export function itemGroups(o: { bankFunds: readonly Named[]; categories: readonly Named[]; favourites: readonly Named[]; products: ReadonlyMap<string, Named>; bound: readonly string[] }): ItemGroup[] {
  const bound = o.bound.map((id) => ({ id, item: itemOf(id) })).filter((b) => b.item !== null);
  const rows = (kind: ItemGroup['id'], offered: readonly Named[], label: (name: string | null) => string, lookup: (id: string) => Named | undefined): ItemRow[] => {
    const out: ItemRow[] = offered.map((x) => ({ id: `${kind}:${x.id}`, label: label(x.name), missing: false }));
    for (const b of bound.filter((x) => x.item!.kind === kind && !out.some((r) => r.id === x.id))) {
      const found = lookup(b.item!.id);
      out.push({ id: b.id, label: label(found?.name ?? null), missing: !found });
    }
    return out;
  };
  const funds = new Map(o.bankFunds.map((f) => [String(f.id), f]));
  const categories = new Map(o.categories.map((c) => [String(c.id), c]));
  return [
    { id: 'fund' as const, title: 'التحويل إلى حساب بنكي بعينه', rows: rows('fund', o.bankFunds, (n) => `تحويل إلى «${n ?? 'حساب غير متاح'}»`, (id) => funds.get(id)) },
    { id: 'category' as const, title: 'فئات الأصناف', rows: rows('category', o.categories, (n) => `فئة «${n ?? 'غير موجودة'}»`, (id) => categories.get(id)) },
    { id: 'product' as const, title: 'الأصناف المفضلة', rows: rows('product', o.favourites, (n) => `إضافة «${n ?? 'صنف غير موجود'}»`, (id) => o.products.get(id)) },
  ].filter((g) => g.rows.length);
}
