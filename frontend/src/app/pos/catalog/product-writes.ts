import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { OfflineWriteError } from '../../offline/queue/write-errors';
import { CatalogProduct } from '../../domain/catalog/catalog-product';

export interface NewProduct {
  product_name: string;
  barcode: string;
  purchase_price: string;
  sale_price: string;
}

/** The first text of a refusal's body (`detail`, `error`, then any field's first message), or the write path's own refusal, else null. */
export function refusalText(error: unknown): string | null {
  if (error instanceof OfflineWriteError && error.message) return error.message;
  const body = (error as { error?: unknown })?.error;
  if (!body || typeof body !== 'object') return null;
  const b = body as Record<string, unknown>;
  for (const key of ['detail', 'error', ...Object.keys(b)]) {
    const v = b[key];
    if (typeof v === 'string' && v) return v;
    if (Array.isArray(v) && typeof v[0] === 'string') return v[0];
  }
  return null;
}

/** What the till writes to the catalogue: a product made from an unknown code, a code linked to a product. */
@Injectable({ providedIn: 'root' })
export class ProductWrites {
  private readonly writes = inject(OfflineWriteService);
  private readonly http = inject(HttpClient);

  /** Creates a product through the one write path (queued when the policy allows). */
  async createProduct(fields: NewProduct): Promise<CatalogProduct> {
    const payload = { ...fields, unit: 'حبة', is_active: true };
    const saved = await firstValueFrom(this.writes.executeCreate({ url: apiUrl(API_PREFIX, 'products/'), payload, jobType: 'product', actionKey: 'product' }));
    return saved as CatalogProduct;
  }

  /** Adds a barcode to an existing product; answers the product as the server keeps it. */
  async linkBarcode(productId: string | number, barcode: string): Promise<CatalogProduct> {
    return firstValueFrom(this.http.post<CatalogProduct>(apiUrl(API_PREFIX, `products/${encodeURIComponent(String(productId))}/link_barcode/`), { barcode }));
  }
}
