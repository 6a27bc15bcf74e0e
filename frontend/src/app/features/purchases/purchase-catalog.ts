import { Injectable, inject } from '@angular/core';
import { ProductUnit } from '../../domain/catalog/catalog-product';
import { ProductService } from '../../domain/products/product.service';
import { PurchaseProduct, matchBarcode } from './purchase-lines';

const squeeze = (s: unknown) => String(s ?? '').trim().toLowerCase();

/** The products the purchase screens pick from, through the product service. */
@Injectable({ providedIn: 'root' })
export class PurchaseCatalog {
  private readonly products = inject(ProductService);

  load(): Promise<PurchaseProduct[]> {
    return this.products.getCatalogue() as Promise<PurchaseProduct[]>;
  }

  /** The first `limit` products whose name, barcode or code contain the text (all when empty). */
  search(products: readonly PurchaseProduct[], text: string, limit = 50): PurchaseProduct[] {
    const q = squeeze(text);
    const live = products.filter((p) => p.is_deleted !== true);
    return (q ? live.filter((p) => [p.product_name, p.barcode, p.sku].some((v) => squeeze(v).includes(q))) : live).slice(0, limit);
  }

  /** The scanned product among the loaded ones, else among those the product service finds for the text. */
  async findByCode(products: readonly PurchaseProduct[], code: string): Promise<{ product: PurchaseProduct; unit: ProductUnit | null } | null> {
    const hit = matchBarcode(products, code);
    if (hit) return hit;
    const found = await this.products.getCatalogue(code).catch(() => []);
    return matchBarcode(found as PurchaseProduct[], code);
  }

  /** Saves a packaging unit on the product (the till's catalogue is told). */
  ensureProductUnit(product: PurchaseProduct, unit: { unit_name: string; conversion_factor: number; purchase_price: string; sale_price: string }): Promise<ProductUnit> {
    return this.products.ensureProductUnit(product, unit);
  }
}
