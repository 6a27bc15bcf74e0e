import { MoneyDecimals, moneyToText, toThousandthsOr } from '../../core/money';
import { CatalogProduct } from '../../pos/catalog/catalog-product';
import { ProductFormValue } from './product-form-model';
import { ProductService } from './product.service';

export interface BarcodeIssue {
  text: string;
  /** The other product that has the code (offered to open). */
  product?: CatalogProduct;
  /** The save is refused while it stands. */
  blocks: boolean;
  /** The clash is a unit's barcode. */
  unit?: boolean;
}

/**
 * What stands against the form's barcodes: the primary one used by one of
 * this product's units or by another product (the loaded catalogue, then
 * the server's lookup); a unit's code used by the primary, the extra codes,
 * another unit or another product.
 */
export async function conflictFor(v: ProductFormValue, editId: string | null, catalogue: readonly CatalogProduct[],
  lookup: (code: string) => Promise<CatalogProduct | null>, decimals: MoneyDecimals): Promise<BarcodeIssue | null> {
  const others = catalogue.filter((p) => String(p.id) !== editId);
  const owner = (code: string) => others.find((p) => ProductService.codesOf(p).includes(code)) ?? null;
  const describe = (p: CatalogProduct) => `الباركود مستخدم بالفعل لصنف آخر «${p.product_name}» (${moneyToText(toThousandthsOr(p.sale_price, 0), decimals)})`;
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
