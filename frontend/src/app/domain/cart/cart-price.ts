import { CatalogProduct, ProductUnit } from '../catalog/catalog-product';

/** Converts an amount between currencies; null when no rate is known. */
export type Converter = (amount: number, from: string, to: string) => number | null;

export interface CartPrice {
  price: number;
  originalCurrency?: string;
  originalPrice?: number;
}

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number.parseFloat(String(v ?? ''));
  return Number.isFinite(n) ? n : 0;
};

const currencyOf = (o: Record<string, unknown> | null | undefined, ...fields: string[]): string =>
  fields.map((f) => o?.[f]).find((v): v is string => typeof v === 'string' && v.trim() !== '')?.trim().toUpperCase() ?? '';

/**
 * The price a product enters the cart with, in the invoice currency: the
 * unit's or product's sale price, converted from its own currency when that
 * differs (the original is remembered), else its base-currency price.
 */
export function cartPriceOf(product: CatalogProduct, unit: ProductUnit | null, invoiceCurrency: string, baseCurrency: string, convert: Converter): CartPrice {
  const raw = num(unit ? unit.sale_price : product.sale_price);
  const own = currencyOf(unit, 'effective_price_currency', 'price_currency') || currencyOf(product, 'effective_price_currency', 'price_currency') || baseCurrency;
  const target = invoiceCurrency || baseCurrency;
  if (own === target) return { price: raw };
  const converted = convert(raw, own, target);
  if (converted !== null) return { price: converted, originalCurrency: own, originalPrice: raw };
  const basePrice = unit?.['base_sale_price'] ?? product['base_sale_price'];
  if (target === baseCurrency && basePrice !== undefined && basePrice !== null) return { price: num(basePrice) };
  return { price: raw };
}

/** The unit label of a line: the unit's name, the product's unit, "كيلو" when weighed, else "حبة". */
export function unitLabelOf(product: CatalogProduct, unit: ProductUnit | null): string {
  if (unit?.unit_name) return String(unit.unit_name);
  const own = product['unit'];
  if (typeof own === 'string' && own.trim()) return own;
  return product.is_weighted === true || product.product_type === 'weighted' ? 'كيلو' : 'حبة';
}

export const factorOf = (unit: ProductUnit | null): number => {
  const f = num(unit?.conversion_factor);
  return f > 0 ? f : 1;
};
