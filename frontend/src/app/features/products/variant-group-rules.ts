import { GroupSettings } from '../../core/settings/shop-settings';
import { CatalogProduct } from '../../domain/catalog/catalog-product';

export const TOO_FEW = 'اختر صنفين على الأقل';
export const NOT_GROUPABLE = 'التجميع كمجموعة متاح للأصناف المستقلة العادية والوزنية فقط';
export const BAD_LABELS = 'لكل متغيّر عنوانٌ غير فارغ ولا مكرّر.';
export const BAD_MOVE = 'اختر المتغيّر وكميةً أكبر من صفر.';
export const DEFAULT_AXIS = 'النوع';

/** The settings a group's parent may hold; unset ones follow the shop's. */
export const GROUP_KEYS = ['variant_sale_mode', 'variant_allocation_strategy', 'variant_split_quantity', 'variant_price_policy', 'variant_auto_correct',
  'variant_receipt_style', 'variant_low_stock_scope'] as const;
export type GroupKey = (typeof GROUP_KEYS)[number];
export type GroupConfig = Record<GroupKey, string | boolean> & { group_min_stock_alert: string };

const inGroup = (p: CatalogProduct) => p.is_variant_parent === true || (p.parent_product !== null && p.parent_product !== undefined && p.parent_product !== '');

/** Why these products cannot become one group, or null when they can. */
export function groupingRefusal(products: readonly CatalogProduct[]): string | null {
  if (products.length < 2) return TOO_FEW;
  if (products.some((p) => inGroup(p) || !['standard', 'weighted'].includes(String(p.product_type ?? 'standard')))) return NOT_GROUPABLE;
  return null;
}

/**
 * A parent name and one label per product from their names: the words all
 * names begin with make the parent, the rest of each name its label.
 */
export function suggestedNames(names: readonly string[]): { parent: string; labels: string[] } {
  const words = names.map((n) => n.trim().split(/\s+/));
  let common = 0;
  while (words.every((w) => common < w.length - 1 && w[common] === words[0][common])) common += 1;
  const parent = words[0].slice(0, common).join(' ');
  return { parent: parent || names[0]?.trim() || '', labels: words.map((w, i) => (common ? w.slice(common).join(' ') : names[i].trim())) };
}

/** Null when every label is non-empty and no two are the same. */
export function labelsRefusal(labels: readonly string[]): string | null {
  const clean = labels.map((l) => l.trim());
  return clean.some((l) => l === '') || new Set(clean).size !== clean.length ? BAD_LABELS : null;
}

/** New axis values as typed, separated by Latin or Arabic commas. */
export function axisValues(text: string): string[] {
  return [...new Set(text.split(/[,،]/).map((v) => v.trim()).filter(Boolean))];
}

const unset = (v: unknown) => v === null || v === undefined || v === '';

/** A group's settings: the parent's own where set, else the shop's; without groups a sale always asks for the variant. */
export function effectiveGroupConfig(parent: CatalogProduct, shop: GroupSettings): GroupConfig {
  const out = {} as GroupConfig;
  for (const k of GROUP_KEYS) out[k] = (unset(parent[k]) ? shop[k] : parent[k]) as string | boolean;
  out.group_min_stock_alert = unset(parent['group_min_stock_alert']) ? '' : String(parent['group_min_stock_alert']);
  if (!shop.enable_product_groups) out.variant_sale_mode = 'strict';
  return out;
}

/** The patches a new order of the variants needs: each whose position changed, numbered from 1. */
export function changedSortOrders(ordered: readonly CatalogProduct[]): { id: string | number; variant_sort_order: number }[] {
  return ordered.flatMap((v, i) => (Number(v['variant_sort_order']) === i + 1 ? [] : [{ id: v.id!, variant_sort_order: i + 1 }]));
}

/** The variants of a parent in their order (then by id). */
export function variantsOf(parent: CatalogProduct, catalogue: readonly CatalogProduct[]): CatalogProduct[] {
  return catalogue.filter((p) => String(p.parent_product ?? '') === String(parent.id))
    .sort((a, b) => (Number(a['variant_sort_order']) || 0) - (Number(b['variant_sort_order']) || 0) || Number(a.id) - Number(b.id));
}

/** The move of stock between two variants, or its refusal. */
export function moveRefusal(to: string, quantity: number | null): string | null {
  return to === '' || quantity === null || !(quantity > 0) ? BAD_MOVE : null;
}
