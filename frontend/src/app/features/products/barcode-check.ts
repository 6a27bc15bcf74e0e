import { MoneyDecimals, moneyToText, toThousandthsOr } from '../../core/money';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { ProductFormValue } from './product-form-model';
import { ProductService } from '../../domain/products/product.service';

export interface BarcodeIssue {
  text: string;
  /** The other product that has the code (offered to open). */
  product?: CatalogProduct;
  /** The save is refused while it stands. */
  blocks: boolean;
  /** The clash is a unit's barcode. */
  unit?: boolean;
}

const ownerIn = (catalogue: readonly CatalogProduct[], editId: string | null) => {
  const others = catalogue.filter((p) => String(p.id) !== editId);
  return (code: string) => others.find((p) => ProductService.codesOf(p).includes(code)) ?? null;
};
const describer = (decimals: MoneyDecimals) => (p: CatalogProduct) =>
  `الباركود مستخدم بالفعل لصنف آخر «${p.product_name}» (${moneyToText(toThousandthsOr(p.sale_price, 0), decimals)})`;

/**
 * What stands against the form's barcodes: the primary one used by one of
 * this product's units or by another product (the loaded catalogue, then
 * the server's lookup); a unit's code used by the primary, the extra codes,
 * another unit or another product.
 */
export async function conflictFor(v: ProductFormValue, editId: string | null, catalogue: readonly CatalogProduct[],
  lookup: (code: string) => Promise<CatalogProduct | null>, decimals: MoneyDecimals): Promise<BarcodeIssue | null> {
  const owner = ownerIn(catalogue, editId);
  const describe = describer(decimals);
  const code = v.barcode.trim();
  if (code) {
    const unit = v.units.find((u) => u.barcode.trim() === code);
    if (unit) return { text: `الباركود مستخدم في وحدة «${unit.unit_name}» لنفس الصنف.`, blocks: true };
    const other = owner(code) ?? (await lookup(code).catch(() => null));
    if (other && String(other.id) !== editId) return { text: describe(other), product: other, blocks: true };
  }
  const extras = v.additional_barcodes.map((b) => b.trim()).filter(Boolean);
  for (const [i, u] of v.units.entries()) {
    const c = u.barcode.trim();
    if (!c) continue;
    if (c === code) return { text: 'نفس الصنف (الباركود الأساسي)', blocks: true, unit: true };
    if (extras.includes(c)) return { text: 'نفس الصنف (باركود إضافي)', blocks: true, unit: true };
    const twin = v.units.find((x, j) => j !== i && x.barcode.trim() === c);
    if (twin) return { text: `وحدة أخرى (${twin.unit_name})`, blocks: true, unit: true };
    const other = owner(c);
    if (other) return { text: describe(other), product: other, blocks: true, unit: true };
  }
  return null;
}

/**
 * Why a code cannot be added to the product's extra barcodes: it is the
 * primary one, already added, a unit's, or another product's (the loaded
 * catalogue, then the server's lookup).
 */
export async function extraBarcodeIssue(typed: string, v: ProductFormValue, editId: string | null, catalogue: readonly CatalogProduct[],
  lookup: (code: string) => Promise<CatalogProduct | null>, decimals: MoneyDecimals): Promise<BarcodeIssue | null> {
  const code = typed.trim();
  if (!code) return null;
  if (code === v.barcode.trim()) return { text: 'هذا هو الباركود الأساسي للصنف نفسه.', blocks: true };
  if (v.additional_barcodes.some((b) => b.trim() === code)) return { text: 'الباركود مضاف من قبل.', blocks: true };
  const unit = v.units.find((u) => u.barcode.trim() === code);
  if (unit) return { text: `الباركود مستخدم في وحدة «${unit.unit_name}» لنفس الصنف.`, blocks: true };
  const other = ownerIn(catalogue, editId)(code) ?? (await lookup(code).catch(() => null));
  return other && String(other.id) !== editId ? { text: describer(decimals)(other), product: other, blocks: true } : null;
}

/** The extra barcode at `i` made the primary one; the old primary becomes the first extra. */
export function withPrimaryBarcode(v: ProductFormValue, i: number): ProductFormValue {
  const chosen = v.additional_barcodes[i];
  if (chosen === undefined) return v;
  const rest = v.additional_barcodes.filter((_, j) => j !== i);
  const old = v.barcode.trim();
  return { ...v, barcode: chosen, additional_barcodes: old ? [old, ...rest] : rest };
}
