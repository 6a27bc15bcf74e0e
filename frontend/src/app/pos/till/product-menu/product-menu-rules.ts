import { hasSaleUnits } from '../../catalog/catalog-card';
import { CatalogProduct, isVariantParent, isWeighedProduct } from '../../../domain/catalog/catalog-product';

export const MENU_WIDTH = 256;
const MARGIN = 8;

/** Where the menu goes: left of the pointer, above it when it would run off the bottom, always 8 px inside the window. */
export function placeMenu(x: number, y: number, height: number, view: { width: number; height: number }): { left: number; top: number } {
  const left = Math.min(Math.max(MARGIN, x - MENU_WIDTH), Math.max(MARGIN, view.width - MENU_WIDTH - MARGIN));
  const below = y + height > view.height - MARGIN ? y - height : y;
  const top = Math.min(Math.max(MARGIN, below), Math.max(MARGIN, view.height - height - MARGIN));
  return { left, top };
}

export type ProductMenuAction = 'add-quantity' | 'add-unit' | 'count' | 'change-price' | 'edit' | 'visibility' | 'favorite' | 'copy-barcode';

export interface ProductMenuEntry {
  action: ProductMenuAction;
  label: string;
}

/** The entries that apply to a product, in their order. */
export function productMenuEntries(p: CatalogProduct, o: { can: (permission: string) => boolean; favorite: boolean; inventoryOn?: boolean }): ProductMenuEntry[] {
  const parent = isVariantParent(p);
  const out: ProductMenuEntry[] = [];
  if (!parent && !isWeighedProduct(p)) out.push({ action: 'add-quantity', label: 'إضافة بكمية…' });
  if (hasSaleUnits(p)) out.push({ action: 'add-unit', label: 'إضافة بوحدة أخرى' });
  const counts = o.can('inventory.adjust') || o.can('inventory.stocktake_commit');
  if (counts && o.inventoryOn && p.track_stock !== false && !parent && p.product_type !== 'service') {
    out.push({ action: 'count', label: 'جرد الصنف (عدّ ما على الرفّ)' });
  }
  if (o.can('products.edit')) {
    if (!parent) out.push({ action: 'change-price', label: 'تغيير سعر البيع' });
    out.push({ action: 'edit', label: 'تعديل الصنف (في صفحة جديدة)' });
    out.push({ action: 'visibility', label: p.is_pos_visible === false ? 'إظهار في نقطة البيع' : 'إخفاء من نقطة البيع' });
  }
  out.push({ action: 'favorite', label: o.favorite ? 'إزالة من المفضّلة' : 'إضافة للمفضّلة' });
  if (String(p.barcode ?? '').trim()) out.push({ action: 'copy-barcode', label: 'نسخ الباركود' });
  return out;
}

/** A typed quantity: a comma is a decimal point; null unless a number above 0. */
export function readMenuQuantity(text: string): number | null {
  const t = text.trim().replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660)).replace(/[,٫]/g, '.');
  if (!/^\d*\.?\d+$/.test(t)) return null;
  const n = Number(t);
  return n > 0 ? n : null;
}
