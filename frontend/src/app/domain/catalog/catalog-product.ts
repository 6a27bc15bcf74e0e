/** A sale unit of a product (a carton, a pack). */
export interface ProductUnit {
  id?: number | string;
  unit_name?: string;
  barcode?: string | null;
  conversion_factor?: string | number;
  sale_price?: string | number;
  is_pos_selectable?: boolean;
  [key: string]: unknown;
}

/** A product as the catalogue holds it (the fields the index and the grid read; the rest passes through). */
export interface CatalogProduct {
  id?: number | string;
  product_name?: string;
  barcode?: string | null;
  additional_barcodes?: (string | { barcode?: string | null })[] | null;
  units?: ProductUnit[] | null;
  scale_item_code?: string | number | null;
  sku?: string | null;
  category?: number | string | null;
  category_id?: number | string | null;
  category_name?: string | null;
  product_type?: string | null;
  is_weighted?: boolean | null;
  is_active?: boolean | null;
  is_variant_parent?: boolean | null;
  is_pos_visible?: boolean | null;
  parent_product?: number | string | null;
  sale_price?: string | number | null;
  stock_quantity?: number | string | null;
  track_stock?: boolean | null;
  [key: string]: unknown;
}

export const productKey = (p: CatalogProduct): string | null => (p.id === null || p.id === undefined || p.id === '' ? null : String(p.id));
export const isActiveProduct = (p: CatalogProduct) => p.is_active !== false;
export const isVariantParent = (p: CatalogProduct) => p.is_variant_parent === true;
export const isWeighedProduct = (p: CatalogProduct) => p.is_weighted === true || p.product_type === 'weighted';

/** The extra barcodes of a product as trimmed texts (entries may be texts or objects). */
export function additionalBarcodes(p: CatalogProduct): string[] {
  const list = Array.isArray(p.additional_barcodes) ? p.additional_barcodes : [];
  return list
    .map((b) => (typeof b === 'string' ? b : b && typeof b === 'object' ? b.barcode : null))
    .filter((b): b is string => typeof b === 'string' && b.trim() !== '')
    .map((b) => b.trim());
}

export const productUnits = (p: CatalogProduct): ProductUnit[] => (Array.isArray(p.units) ? p.units.filter((u) => u && typeof u === 'object') : []);
