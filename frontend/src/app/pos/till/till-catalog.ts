import { HttpClient } from '@angular/common/http';
import { Injectable, InjectionToken, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { shopScopedKey } from '../../core/session/shop-host';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { CatalogProduct } from '../catalog/catalog-product';
import { CodeMatch, ProductLookupIndex } from '../catalog/product-lookup-index';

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

const CACHE_KEY = 'pos_catalog_cache';

/**
 * The catalogue as the till reads it until the catalogue service of the
 * tills is wired here: the product list (kept for offline reloads) in the
 * catalogue index.
 */
@Injectable({ providedIn: 'root' })
export class LoadedTillCatalog implements TillCatalog {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);
  private readonly index = new ProductLookupIndex();
  private readonly list = signal<CatalogProduct[]>([]);
  readonly products = this.list.asReadonly();

  constructor() {
    this.install(readJson<CatalogProduct[]>(this.store, shopScopedKey(CACHE_KEY, this.store), []));
  }

  private install(products: CatalogProduct[]): void {
    this.index.scalePriceDivisor = this.settings.settings().scalePriceDivisor === 1000 ? 1000 : 100;
    this.index.setProducts(products);
    this.list.set(this.index.getSellableProducts());
  }

  async load(): Promise<void> {
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'products/')));
      const products = (Array.isArray(reply) ? reply : ((reply as { results?: unknown })?.results ?? [])) as CatalogProduct[];
      this.install(products);
      this.store.set(shopScopedKey(CACHE_KEY, this.store), JSON.stringify(products));
    } catch {
      /* offline: the kept list stays */
    }
  }

  search(text: string, limit = 40): CatalogProduct[] {
    return text.trim() ? this.index.search(text, limit) : this.list().slice(0, limit);
  }

  findByCode(code: string, shopToday: string): CodeMatch | null {
    return this.index.findByCode(code, shopToday);
  }

  isScanCode(code: string): boolean {
    return this.index.isScanCode(code);
  }

  lowerStock(lines: readonly { product?: string | number; quantity: number; conversion_factor: number }[]): void {
    for (const l of lines) {
      const p = l.product === undefined ? undefined : this.index.getById(l.product);
      if (!p || p.track_stock === false || p.stock_quantity === null || p.stock_quantity === undefined) continue;
      const stock = Math.round((Number(p.stock_quantity) - l.quantity * (l.conversion_factor || 1)) * 1000) / 1000;
      this.index.patchProduct({ ...p, stock_quantity: stock });
    }
    this.list.set(this.index.getSellableProducts());
  }
}

export const TILL_CATALOG = new InjectionToken<TillCatalog>('TILL_CATALOG', { providedIn: 'root', factory: () => inject(LoadedTillCatalog) });
