import { fromNumber, moneyToNumber, quantize } from '../../../core/money';
import { CatalogProduct, ProductUnit, isVariantParent, isWeighedProduct, productUnits } from '../../../domain/catalog/catalog-product';
import { SCAN_GAP_MS } from '../../../domain/cart/scan-buffer';

/** One row of the unit picker: the base unit (unit null) or a packing unit. */
export interface UnitRow {
  unit: ProductUnit | null;
  label: string;
  factor: number;
  /** Cart price of one of this unit. */
  price: number;
  /** Against buying the base units one by one; shown above 0.01. */
  saving: number;
  /** A carton, pack or box: listed apart. */
  pack: boolean;
}

const PACK_WORDS = ['كرتون', 'بكت', 'صندوق', 'شدة', 'طرد صغير'];
/** Digits wait this long, so that a scanner's next key can still cancel them. */
export const DIGIT_DELAY_MS = 80;

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number.parseFloat(String(v ?? ''));
  return Number.isFinite(n) ? n : 0;
};
const cents = (x: number) => moneyToNumber(quantize(fromNumber(x), 2));

/** The units a till offers: those not marked as not for the till. */
export const tillUnits = (p: CatalogProduct): ProductUnit[] => productUnits(p).filter((u) => u.is_pos_selectable !== false);

/** A product's own barcode opens the unit picker when the shop asks for a quantity or the product has till units. */
export function scanOpensUnitPicker(p: CatalogProduct, asksQuantity: boolean): boolean {
  return !isVariantParent(p) && !isWeighedProduct(p) && (asksQuantity || tillUnits(p).length > 0);
}

export function unitRows(product: CatalogProduct, priceOf: (unit: ProductUnit | null) => number): UnitRow[] {
  const basePrice = priceOf(null);
  const own = typeof product['unit'] === 'string' && product['unit'] ? String(product['unit']) : 'حبة';
  const rows: UnitRow[] = [{ unit: null, label: `${own} (فردي / مفرق) `, factor: 1, price: basePrice, saving: 0, pack: false }];
  for (const unit of tillUnits(product)) {
    const factor = num(unit.conversion_factor) > 0 ? num(unit.conversion_factor) : 1;
    const name = String(unit.unit_name ?? '');
    const price = priceOf(unit);
    rows.push({
      unit, label: name, factor, price, saving: cents(basePrice * factor - price),
      pack: PACK_WORDS.some((w) => name.includes(w)) || (factor > 1 && factor <= 48),
    });
  }
  return rows;
}

/** Σ quantity × price, to cents. */
export function pickerTotal(rows: readonly UnitRow[], quantities: readonly number[]): number {
  return cents(rows.reduce((s, r, i) => s + (quantities[i] ?? 0) * r.price, 0));
}

/** What confirming adds: nothing chosen is one base unit; else each row above 0, the base first. */
export function pickedUnits(rows: readonly UnitRow[], quantities: readonly number[]): { unit: ProductUnit | null; quantity: number }[] {
  const picks = rows.map((r, i) => ({ unit: r.unit, quantity: quantities[i] ?? 0 })).filter((p) => p.quantity > 0);
  return picks.length ? picks : [{ unit: null, quantity: 1 }];
}

/**
 * The picker's digit keys: 1 adds a base unit, 2 to 9 the unit in that place,
 * each applied a moment later; a key that follows the previous one as fast as
 * a scanner types cancels the waiting digit and is ignored.
 */
export class PickerDigits {
  private last = -Infinity;
  private pending: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly apply: (row: number) => void,
    private readonly rowCount: () => number,
  ) {}

  key(key: string, now: number): void {
    const fast = now - this.last <= SCAN_GAP_MS;
    this.last = now;
    if (fast) return this.cancel();
    if (!/^[1-9]$/.test(key)) return;
    // "1" is the base row (0); "n" is the unit in place n − 2, row n − 1.
    const row = Number(key) - 1;
    if (row >= this.rowCount()) return;
    this.cancel();
    this.pending = setTimeout(() => {
      this.pending = null;
      this.apply(row);
    }, DIGIT_DELAY_MS);
  }

  cancel(): void {
    if (this.pending !== null) clearTimeout(this.pending);
    this.pending = null;
  }
}
