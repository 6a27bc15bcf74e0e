import { MoneyDecimals, Thousandths, addMoney, multiplyByQuantity, quantize, subtractMoney, toThousandthsOr } from '../../core/money';
import { CatalogProduct, ProductUnit, additionalBarcodes, productUnits } from '../../domain/catalog/catalog-product';

/** A purchase product as the form reads it: the catalogue's fields and the purchase price. */
export type PurchaseProduct = CatalogProduct & { purchase_price?: string | number | null; unit?: string | null; is_deleted?: boolean | null };

/** One line of the invoice form; money in thousandths at the invoice currency's decimals. */
export interface PurchaseLine {
  key: string;
  product: string;
  product_name: string;
  quantity: number;
  price: Thousandths;
  discount: Thousandths;
  update_cost: boolean;
  product_unit: string | null;
  unit_name: string;
  conversion_factor: number;
  unit_sale_price: Thousandths | null;
  warehouse: string | null;
  expiry_date: string | null;
  is_checked: boolean;
  /** Not sent: what the form shows beside the line. */
  previous_cost: Thousandths;
  base_unit: string;
  product_type: string;
  is_weighted: boolean;
  /** The server's line id, once saved. */
  id?: string | number;
}

export const BASE_UNIT = 'حبة';

let keySeed = 0;
export const lineKey = () => `l${Date.now().toString(36)}${(keySeed++).toString(36)}`;

const factorOf = (u: ProductUnit | null | undefined) => {
  const f = Number(u?.conversion_factor ?? 1);
  return Number.isFinite(f) && f > 0 ? f : 1;
};

/** The price of one chosen unit: the unit's purchase price when above 0, else the product's times the unit's factor. */
export function unitPurchasePrice(product: PurchaseProduct, unit: ProductUnit | null, decimals: MoneyDecimals): Thousandths {
  const own = toThousandthsOr(unit?.['purchase_price'], 0);
  if (unit && own > 0) return quantize(own, decimals);
  return quantize(multiplyByQuantity(toThousandthsOr(product.purchase_price, 0), unit ? factorOf(unit) : 1), decimals);
}

const weighted = (p: { product_type?: string | null; is_weighted?: boolean | null }) => p.is_weighted === true || p.product_type === 'weighted' || p.product_type === 'raw_material';

/** A new line for a product (in one of its units or the base one): quantity 1, the cost updated, the header's receiving place. */
export function newLine(product: PurchaseProduct, unit: ProductUnit | null, warehouse: string | null, decimals: MoneyDecimals): PurchaseLine {
  return {
    key: lineKey(), product: String(product.id), product_name: String(product.product_name ?? ''), quantity: 1,
    price: unitPurchasePrice(product, unit, decimals), discount: 0, update_cost: true,
    product_unit: unit?.id !== undefined && unit?.id !== null ? String(unit.id) : null, unit_name: unit ? String(unit.unit_name ?? BASE_UNIT) : String(product.unit || BASE_UNIT),
    conversion_factor: unit ? factorOf(unit) : 1, unit_sale_price: null, warehouse, expiry_date: null, is_checked: false,
    previous_cost: toThousandthsOr(product.purchase_price, 0), base_unit: String(product.unit || BASE_UNIT), product_type: String(product.product_type || 'standard'),
    is_weighted: weighted(product),
  };
}

/** Line total = max(0, price × quantity − discount), at the invoice's decimals. */
export function lineTotal(line: Pick<PurchaseLine, 'price' | 'quantity' | 'discount'>, decimals: MoneyDecimals): Thousandths {
  return quantize(Math.max(0, subtractMoney(multiplyByQuantity(line.price, line.quantity), line.discount)), decimals);
}

/** The − and + buttons: 0.5 for weighted products and raw materials (down to 0.001), else 1 (down to 1). */
export function stepQuantity(line: Pick<PurchaseLine, 'quantity' | 'is_weighted' | 'product_type'>, direction: 1 | -1): number {
  const fine = weighted(line);
  const step = fine ? 500 : 1000;
  const min = fine ? 1 : 1000;
  const next = Math.round(line.quantity * 1000) + direction * step;
  return Math.max(min, next) / 1000;
}

/** Unit cost per base unit: the price over the factor, to a whole thousandth. */
export function baseUnitCost(price: Thousandths, factor: number): Thousandths {
  return factor > 0 ? Math.round(price / factor) : price;
}

/** "n of m" for a product on several lines, else null. */
export function occurrence(lines: readonly PurchaseLine[], index: number): string | null {
  const same = lines.map((l, i) => [l.product, i] as const).filter(([p]) => p === lines[index].product);
  return same.length > 1 ? `${same.findIndex(([, i]) => i === index) + 1} من ${same.length}` : null;
}

export interface InvoiceTotals {
  items: Thousandths;
  net: Thousandths;
}

/** Items total = sum of line totals; net = max(0, items − invoice discount). */
export function invoiceTotals(lines: readonly PurchaseLine[], discount: Thousandths, decimals: MoneyDecimals): InvoiceTotals {
  const items = addMoney(...lines.map((l) => lineTotal(l, decimals)));
  return { items, net: Math.max(0, subtractMoney(items, quantize(discount, decimals))) };
}

const squeeze = (s: unknown) => String(s ?? '').replace(/\s+/gu, '').toLowerCase();
const unzero = (s: string) => s.replace(/^0+/, '');

/**
 * The product a scanned text names: an exact match first, then one after
 * leading zeros are dropped; per product, its barcode, then its units'
 * (selecting that unit), then its additional barcodes; deleted ones skipped.
 */
export function matchBarcode(products: readonly PurchaseProduct[], scanned: string): { product: PurchaseProduct; unit: ProductUnit | null } | null {
  const wanted = squeeze(scanned);
  if (!wanted) return null;
  const passes: ((code: string) => boolean)[] = [(c) => c === wanted];
  const stripped = unzero(wanted);
  if (stripped) passes.push((c) => c !== '' && unzero(c) === stripped);
  for (const same of passes) {
    for (const product of products) {
      if (product.is_deleted === true) continue;
      if (same(squeeze(product.barcode))) return { product, unit: null };
      const unit = productUnits(product).find((u) => same(squeeze(u.barcode)));
      if (unit) return { product, unit };
      if (additionalBarcodes(product).some((b) => same(squeeze(b)))) return { product, unit: null };
    }
  }
  return null;
}
