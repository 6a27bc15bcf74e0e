import { MoneyDecimals, Thousandths, fromNumber, quantize } from '../../core/money';
import { CatalogProduct, productUnits } from '../../domain/catalog/catalog-product';
import { ReturnLine } from '../../domain/returns/return-document';
import { returnLimits } from './return-limits';
import { SaleLineForReturn } from './sale-return.service';

/** A unit a line may be returned in. */
export interface UnitChoice {
  key: string;
  unit: string | null;
  name: string;
  factor: number;
}

/** A line of the return form: the line sent, what it was sold as, and where its price comes from. */
export interface FormLine extends ReturnLine {
  key: string;
  sold: SaleLineForReturn | null;
  /** Base units the return being edited already holds of this line. */
  ownBase: number;
  units: UnitChoice[];
  priceEdited: boolean;
  source: string;
}

const factorOf = (v: unknown) => (Number(v) > 0 ? Number(v) : 1);

/** The sale's unit, the base unit and the product's own units, once each by factor. */
export function unitChoices(sold: { unit: string | null; unitName: string | null; factor: number } | null, product: CatalogProduct | null): UnitChoice[] {
  const out: UnitChoice[] = [];
  const add = (unit: string | null, name: string | null, factor: number) => {
    if (!out.some((u) => Math.abs(u.factor - factor) < 0.001)) out.push({ key: `${unit ?? 'base'}:${factor}`, unit, name: name || (factor === 1 ? 'حبة' : `عبوة ×${factor}`), factor });
  };
  const named = (unit: string | null) => (product ? productUnits(product).find((u) => u.id !== undefined && String(u.id) === unit)?.unit_name ?? null : null);
  if (sold) add(sold.unit, sold.unitName ?? named(sold.unit), sold.factor);
  add(null, sold?.factor === 1 ? sold.unitName : null, 1);
  for (const u of product ? productUnits(product) : []) add(u.id === undefined ? null : String(u.id), u.unit_name ?? null, factorOf(u.conversion_factor));
  return out;
}

/** A sale line as a form line in the sale's unit, with its limits. */
export function lineFromSale(sold: SaleLineForReturn, decimals: MoneyDecimals, product: CatalogProduct | null, ownBase = 0): FormLine {
  const limits = returnLimits(sold, sold.factor, decimals, { ownBase });
  return {
    key: `s:${sold.id ?? sold.product}:${Math.random().toString(36).slice(2, 8)}`, sold, ownBase, units: unitChoices(sold, product),
    saleItem: sold.id, product: sold.product, productName: sold.productName, unit: sold.unit, unitName: sold.unitName, factor: sold.factor,
    quantity: 0, price: limits.ceiling, discount: 0, ceiling: limits.ceiling, available: limits.available, priceEdited: false, source: 'سعر الفاتورة',
  };
}

/** The catalogue price of a product in a unit: the unit's sale price, else the product's price × factor. */
export function catalogPrice(product: CatalogProduct, unit: UnitChoice, decimals: MoneyDecimals): Thousandths {
  const own = productUnits(product).find((u) => u.id !== undefined && String(u.id) === unit.unit);
  const price = Number(own?.sale_price);
  if (own && price > 0) return quantize(fromNumber(price), decimals);
  return quantize(Math.round(fromNumber(Number(product.sale_price ?? 0)) * unit.factor), decimals);
}

/** A free line (no sale line behind it) of one product at its catalogue price. */
export function freeLine(product: CatalogProduct, decimals: MoneyDecimals): FormLine {
  const units = unitChoices(null, product);
  return {
    key: `p:${product.id}:${Math.random().toString(36).slice(2, 8)}`, sold: null, ownBase: 0, units, saleItem: null, product: String(product.id),
    productName: product.product_name ?? '', unit: null, unitName: units[0].name, factor: 1, quantity: 1, price: catalogPrice(product, units[0], decimals),
    discount: 0, ceiling: null, available: null, priceEdited: false, source: 'سعر الكتالوج',
  };
}

/** The line in another unit: limits again, and the price of that unit unless typed by hand (never above the ceiling). */
export function withUnit(line: FormLine, unit: UnitChoice, decimals: MoneyDecimals, product: CatalogProduct | null): FormLine {
  const next: FormLine = { ...line, unit: unit.unit, unitName: unit.name, factor: unit.factor };
  if (line.sold) {
    const limits = returnLimits(line.sold, unit.factor, decimals, { ownBase: line.ownBase });
    next.available = limits.available;
    next.ceiling = limits.ceiling;
    next.quantity = Math.min(line.quantity, limits.available);
    next.price = line.priceEdited ? Math.min(line.price, limits.ceiling) : limits.ceiling;
  } else if (!line.priceEdited && product) next.price = catalogPrice(product, unit, decimals);
  return next;
}

/** A typed quantity, held within 0 … the line's limit. */
export function clampQuantity(line: FormLine, quantity: number): number {
  const q = Number.isFinite(quantity) && quantity > 0 ? Math.round(quantity * 1000) / 1000 : 0;
  return line.available === null ? q : Math.min(q, line.available);
}
