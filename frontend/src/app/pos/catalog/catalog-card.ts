import { CatalogProduct, isWeighedProduct, productUnits } from '../../domain/catalog/catalog-product';
import { VariantGroup } from '../../domain/catalog/variant-groups';

/** The stock badge of a card, or null when the product shows none. */
export function stockBadge(p: CatalogProduct, group: VariantGroup | undefined, format: (n: number) => string): { text: string; tone: 'ok' | 'low' | 'none' } | null {
  if (p.product_type === 'service') return { text: 'خدمة غير محدودة', tone: 'ok' };
  if (p.is_variant_parent === true) {
    if (p.track_stock === false) return { text: 'لا يُتتبَّع رصيد هذه المتغيّرات', tone: 'none' };
    if (!group) return null;
    return group.anyNegative
      ? { text: `إجمالي المتغيّرات — أحدها برصيد سالب: ${format(group.totalStock)}`, tone: 'low' }
      : { text: `إجمالي رصيد المتغيّرات: ${format(group.totalStock)}`, tone: group.totalStock > 0 ? 'ok' : 'low' };
  }
  if (p.track_stock === false || p.stock_quantity === null || p.stock_quantity === undefined) return null;
  const stock = Number(p.stock_quantity);
  if (!Number.isFinite(stock)) return null;
  return { text: format(stock), tone: stock > 0 ? 'ok' : 'low' };
}

/** What follows the price: per kilogram or per service. */
export function priceSuffix(p: CatalogProduct): string {
  if (isWeighedProduct(p)) return '/ كغ';
  if (p.product_type === 'service') return '/ خدمة';
  return '';
}

export const hasSaleUnits = (p: CatalogProduct) => productUnits(p).length > 0;

/** The card's type mark (none for a plain product). */
export function typeMark(p: CatalogProduct): string {
  if (isWeighedProduct(p)) return 'ميزان';
  if (p.product_type === 'service') return 'خدمة';
  if (p.product_type === 'manufactured') return 'مصنّع';
  if (p.product_type === 'raw_material') return 'مادة خام';
  if (p.is_variant_parent === true) return 'متغيّرات';
  return '';
}

/** The image address a product carries, if any. */
export function imageOf(p: CatalogProduct): string | null {
  const v = p['image'] ?? p['image_url'];
  return typeof v === 'string' && v !== '' ? v : null;
}
