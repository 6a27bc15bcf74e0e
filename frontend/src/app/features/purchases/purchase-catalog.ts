import { Injectable, inject } from '@angular/core';
import { PosCatalogService } from '../../pos/catalog/pos-catalog.service';
import { ProductUnit } from '../../pos/catalog/catalog-product';
import { PurchaseService } from './purchase.service';
import { PurchaseProduct, matchBarcode } from './purchase-lines';

const squeeze = (s: unknown) => String(s ?? '').trim().toLowerCase();

/**
 * The products the purchase screens pick from: the catalogue the tills load
 * (the server's list, else the device's), a text search over it, and the
 * packaging units saved on a product.
 */
@Injectable({ providedIn: 'root' })
export class PurchaseCatalog {
  private readonly catalog = inject(PosCatalogService);
  private readonly purchases = inject(PurchaseService);

  async load(): Promise<PurchaseProduct[]> {
    await this.catalog.reloadProducts().catch(() => undefined);
    return this.catalog.products() as PurchaseProduct[];
  }

  /** The first `limit` products whose name, barcode or unit barcodes contain the text (all when empty). */
  search(products: readonly PurchaseProduct[], text: string, limit = 50): PurchaseProduct[] {
    const q = squeeze(text);
    const hits = q ? products.filter((p) => p.is_deleted !== true && [p.product_name, p.barcode, p.sku].some((v) => squeeze(v).includes(q))) : products.filter((p) => p.is_deleted !== true);
    return hits.slice(0, limit);
  }

  /** The scanned product among the loaded ones, else among those the catalogue's own look-up finds. */
  async findByCode(products: readonly PurchaseProduct[], code: string): Promise<{ product: PurchaseProduct; unit: ProductUnit | null } | null> {
    const hit = matchBarcode(products, code);
    if (hit) return hit;
    const found = await this.catalog.lookupBarcodeFast(code).catch(() => null);
    return found ? { product: found.product as PurchaseProduct, unit: found.unit ?? null } : null;
  }

  /** Saves a packaging unit on the product and tells the till's catalogue. */
  async ensureProductUnit(product: PurchaseProduct, unit: { unit_name: string; conversion_factor: number; purchase_price: string; sale_price: string }): Promise<ProductUnit> {
    const saved = await this.purchases.ensureProductUnit({ product: String(product.id), ...unit });
    this.catalog.queueProductChange(String(product.id), 'updated');
    return saved as ProductUnit;
  }
}
