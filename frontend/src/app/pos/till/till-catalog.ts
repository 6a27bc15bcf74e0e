import { InjectionToken, inject } from '@angular/core';
import { CatalogProduct } from '../catalog/catalog-product';
import { PosCatalogService } from '../catalog/pos-catalog.service';
import { CodeMatch } from '../catalog/product-lookup-index';

/** What the till needs of the catalogue: the products, a search, and code lookups on the shop's day. */
export interface TillCatalog {
  readonly products: () => CatalogProduct[];
  load(): Promise<void>;
  search(text: string, limit?: number): CatalogProduct[];
  findByCode(code: string, shopToday: string): CodeMatch | null;
  isScanCode(code: string): boolean;
  /** Lowers the stock shown for what a sale took. */
  lowerStock(lines: readonly { product?: string | number; quantity: number; conversion_factor: number }[]): void;
}

/** The till's catalogue: the catalogue service of the tills (products, favourites, live changes, the index). */
export const TILL_CATALOG = new InjectionToken<TillCatalog>('TILL_CATALOG', { providedIn: 'root', factory: () => inject(PosCatalogService) });
