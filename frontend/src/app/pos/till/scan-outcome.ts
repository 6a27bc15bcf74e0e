import { fromText, moneyToNumber } from '../../core/money';
import { CatalogProduct, ProductUnit, isWeighedProduct } from '../../domain/catalog/catalog-product';
import { CodeMatch } from '../../domain/catalog/product-lookup-index';
import { AddOptions } from '../../domain/cart/pos-cart.service';
import { roundQuantity } from '../../domain/cart/cart-line';
import { scanOpensUnitPicker } from './dialogs/unit-picker';

/** What the till does with a resolved code. */
export type ScanOutcome =
  | { kind: 'add'; product: CatalogProduct; options: AddOptions; notice: string }
  | { kind: 'weigh'; product: CatalogProduct }
  /** The unit picker, opened on this unit (null: the base unit). */
  | { kind: 'units'; product: CatalogProduct; unit: ProductUnit | null }
  | { kind: 'refuse'; message: string }
  | { kind: 'unknown'; code: string };

const price = (v: unknown) => {
  const n = Number.parseFloat(String(v ?? ''));
  return Number.isFinite(n) ? n : 0;
};

/** `asksQuantity`: the shop's setting that a scanned product asks for its quantity. */
export function scanOutcome(match: CodeMatch | null, code: string, asksQuantity = false): ScanOutcome {
  if (!match) return { kind: 'unknown', code };
  const name = String(match.product?.product_name ?? '');
  switch (match.kind) {
    case 'expired':
      return { kind: 'refuse', message: `لا يمكن بيع عبوة منتهية الصلاحية: ${name || match.gs1.gtin || code} (انتهت ${match.gs1.expiry})` };
    case 'gs1': {
      const batch = match.gs1.batch ?? undefined;
      return {
        kind: 'add', product: match.product, options: { quantity: 1, batch, expiry: match.gs1.expiry ?? undefined },
        notice: `تم مسح باركود دوائي GS1: ${name}${batch ? ` (تشغيلة ${batch})` : ''}`,
      };
    }
    case 'scale': {
      const value = moneyToNumber(fromText(match.label.value));
      if (match.label.kind === 'weight') return { kind: 'add', product: match.product, options: { quantity: roundQuantity(value) }, notice: `تم مسح ميزان: ${name}` };
      const own = price(match.product.sale_price);
      const options: AddOptions = own > 0 ? { quantity: roundQuantity(value / own) || 1, price: own } : { quantity: 1, price: value };
      return { kind: 'add', product: match.product, options, notice: `تم مسح ميزان: ${name}` };
    }
    case 'barcode': {
      if (isWeighedProduct(match.product)) return { kind: 'weigh', product: match.product };
      if (match.matchKind === 'unit_barcode' && match.unit) return { kind: 'units', product: match.product, unit: match.unit };
      if (scanOpensUnitPicker(match.product, asksQuantity)) return { kind: 'units', product: match.product, unit: null };
      return { kind: 'add', product: match.product, options: { quantity: 1 }, notice: `تم مسح: ${name}` };
    }
  }
}
