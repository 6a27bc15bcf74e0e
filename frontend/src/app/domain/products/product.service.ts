import { HttpClient, HttpParams } from '@angular/common/http';
import { DestroyRef, Injectable, effect, inject } from '@angular/core';
import { Subject, firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { WHOLE_ANSWER, silent } from '../../core/session/request-options';
import { shopScopedKey } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { CatalogProduct, ProductUnit, additionalBarcodes, productUnits } from '../catalog/catalog-product';
import { ProductLookupIndex } from '../catalog/product-lookup-index';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { Attachment } from '../../offline/queue/offline-writer';
import { cacheProducts, loadLocalProducts, loadMirrorProducts } from '../../offline/search/local-products';
import { NativeSearchService } from '../../offline/search/native-search.service';
import { SimilarProduct, findSimilarProducts } from '../catalog/similar-products';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { CATALOGUE_TTL_MS, SharedCatalogue } from './shared-catalogue';

type Row = Record<string, unknown>;

export const PRODUCT_NOT_FOUND_LOCALLY = 'Product not found locally';
const CATEGORIES_KEY = 'kesto_product_categories';

export interface ProductCategory {
  id: number | string;
  name: string;
  is_active?: boolean;
}

export interface ProductPage {
  count: number;
  next: string | null;
  previous: string | null;
  results: CatalogProduct[];
  is_offline_snapshot?: boolean;
}

/** A packing unit a screen wants on a product (a purchase's custom carton). */
export interface WantedUnit {
  unit_name: string;
  conversion_factor: number;
  purchase_price?: string;
  sale_price?: string;
  barcode?: string;
}

/** Where a local page came from, for the screens' offline notice. */
const localPage = (rows: CatalogProduct[], page: number, size: number): ProductPage => {
  const start = (page - 1) * size;
  return {
    count: rows.length, next: start + size < rows.length ? `?page=${page + 1}` : null, previous: page > 1 ? `?page=${page - 1}` : null,
    results: rows.slice(start, start + size), is_offline_snapshot: true,
  };
};

/**
 * The shop's catalogue for every screen and till: reads from the server,
 * the shared download or the mirror, the device's copy when offline; writes
 * through the offline write path. Saved and deleted products are announced
 * on `saved$` and `deleted$`.
 */
@Injectable({ providedIn: 'root' })
export class ProductService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly writes = inject(OfflineWriteService);
  private readonly native = inject(NativeSearchService);
  private readonly mirror = inject(MirrorSyncService);
  private readonly store = inject(LOCAL_STORE);
  readonly db = inject(LOCAL_DATABASE);

  readonly saved$ = new Subject<CatalogProduct>();
  readonly deleted$ = new Subject<string>();
  private disconnects = 0;
  /** When the catalogue was last invalidated by a write; the mirror is not fresh until it syncs after that. */
  private invalidatedAt = 0;

  private readonly shared = new SharedCatalogue({
    now: () => Date.now(),
    realtime: () => this.reach.realtimeConnected(),
    disconnects: () => this.disconnects,
    downloadAll: async () => this.keepLocal(listOf<CatalogProduct>(await this.get<unknown>('products/', { pagination: 'false' }, true))),
    downloadIds: async (ids) => this.keepLocal(listOf<CatalogProduct>(await this.get<unknown>('products/', { pagination: 'false', ids: ids.join(',') }))),
  });

  constructor() {
    const feed = inject(LiveFeedService);
    const sub = feed.products$.subscribe((e) => this.shared.markChanged(e.id));
    let live = this.reach.realtimeConnected();
    // A disconnect of the realtime channel means notices may have been missed.
    effect(() => {
      const now = this.reach.realtimeConnected();
      if (live && !now) {
        this.disconnects += 1;
        this.shared.drop();
      }
      live = now;
    });
    inject(DestroyRef).onDestroy(() => sub.unsubscribe());
  }

  url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  /** `whole`: an answer of many megabytes, decoded once it is all there. */
  private get<T>(path: string, params: Record<string, string | number> = {}, whole = false): Promise<T> {
    const context = silent();
    if (whole) context.set(WHOLE_ANSWER, true);
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: params }), context }));
  }

  /** The server's answer, or the device's when the server cannot be reached. */
  private async read<T>(online: () => Promise<T>, offline: () => Promise<T>): Promise<T> {
    if (!this.reach.isOnline()) return offline();
    try {
      return await online();
    } catch (error) {
      if (isNetworkFailure(error)) return offline();
      throw error;
    }
  }

  /**
   * Answers the products at once; the device's copy of them is written in
   * the background, while the page is idle, which the list need not wait for.
   */
  private keepLocal(products: CatalogProduct[]): CatalogProduct[] {
    void cacheProducts(this.db, products as Row[]).catch(() => undefined);
    return products;
  }

  /** Drops the shared download after a write: the next read fetches anew. */
  invalidate(): void {
    this.shared.drop();
    this.invalidatedAt = Date.now();
  }

  /** The mirror has been loaded, synced in the last five minutes, after the last write here, and no product is marked changed. */
  mirrorIsFresh(): boolean {
    const at = this.mirror.lastSyncAt();
    return this.mirror.bootstrapped() && at !== null && Date.now() - at < CATALOGUE_TTL_MS && at > this.invalidatedAt && !this.shared.hasChanges();
  }

  /** Starts the whole catalogue's download for a list about to ask for it, when that list's read would go to the server; the read then takes it. */
  catalogueAhead(): void {
    if (this.reach.isOnline() && !this.mirrorIsFresh()) this.shared.ahead();
  }

  /** The whole catalogue, or the products matching a text. */
  async getCatalogue(text = ''): Promise<CatalogProduct[]> {
    const q = text.trim();
    if (!this.reach.isOnline()) return this.getProductsFromLocal(q);
    if (q !== '') {
      try {
        return listOf<CatalogProduct>(await this.get<unknown>('products/', { pagination: 'false', q }));
      } catch {
        return this.getProductsFromLocal(q);
      }
    }
    if (this.mirrorIsFresh()) {
      const local = await loadMirrorProducts(this.db, this.mirror).catch(() => null);
      if (local) return local as CatalogProduct[];
    }
    try {
      return await this.shared.get();
    } catch (error) {
      if (isNetworkFailure(error)) return this.getProductsFromLocal('');
      throw error;
    }
  }

  /**
   * The device's products for a text: the desktop's native search first (up
   * to 500), else the local list (mirror and cached copies) scored by the
   * catalogue matcher.
   */
  async getProductsFromLocal(query = ''): Promise<CatalogProduct[]> {
    const q = query.trim();
    if (q !== '') {
      const page = await this.native.searchProductsNative(q, { limit: 500 }).catch(() => null);
      if (page) return page.items as CatalogProduct[];
    }
    const all = (await loadLocalProducts(this.db, this.mirror).catch(() => [] as Row[])) as CatalogProduct[];
    if (q === '') return all;
    const index = new ProductLookupIndex();
    index.setProducts(all);
    return index.search(q, all.length);
  }

  /** One page of a search: the server, else the device. */
  searchPage(q: string, page = 1, pageSize = 50, filters: Record<string, string> = {}): Promise<ProductPage> {
    return this.read(
      async () => {
        const reply = await this.get<ProductPage>('products/', { ...filters, ...(q ? { q } : {}), page, page_size: pageSize });
        this.keepLocal(reply.results);
        return reply;
      },
      async () => localPage(await this.getProductsFromLocal(q), page, pageSize),
    );
  }

  /** One product: the server, else the mirror (with its units) or the device's copy. */
  getProduct(id: string | number): Promise<CatalogProduct> {
    const key = String(id);
    return this.read(
      () => this.get<CatalogProduct>(`products/${encodeURIComponent(key)}/`),
      async () => {
        const found = (await loadLocalProducts(this.db, this.mirror).catch(() => [] as Row[])).find((p) => String(p['id']) === key);
        if (!found) throw new Error(PRODUCT_NOT_FOUND_LOCALLY);
        return found as CatalogProduct;
      },
    );
  }

  /** The product that owns a code: the device's copy first (primary barcodes), then the server; null when none. */
  async lookupBarcode(code: string, excludeId?: string | number | null): Promise<CatalogProduct | null> {
    const wanted = code.trim();
    if (wanted === '') return null;
    const skip = excludeId === null || excludeId === undefined ? null : String(excludeId);
    const local = ((await this.db.table('products').toArray().catch(() => [])) as Row[])
      .find((d) => String(d['barcode'] ?? '').trim() === wanted && String(d['id']) !== skip);
    if (local) return ((local['raw'] as CatalogProduct) ?? { id: local['id'], product_name: local['name'], barcode: local['barcode'], sale_price: local['price'] as string });
    if (!this.reach.isOnline()) return null;
    try {
      const reply = await this.get<Row>('products/lookup/', { code: wanted, ...(skip !== null ? { exclude_id: skip } : {}) });
      return reply['exists'] === true ? (reply['product'] as CatalogProduct) : null;
    } catch {
      return null;
    }
  }

  /** The native barcode lookup for the tills (desktop with the mirror loaded). */
  lookupBarcodeNative(code: string) {
    return this.native.lookupBarcodeNative(code);
  }

  /** Products like a typed name (at most 5), over a list the screen has loaded. */
  findSimilar(products: readonly CatalogProduct[], name: string, excludeId?: string | number | null): SimilarProduct<CatalogProduct>[] {
    return findSimilarProducts(products, name, excludeId);
  }

  /** Creates a product through the queue (job "product"); the image goes with it as attachment "image". */
  async createProduct(payload: Row, image?: Blob | null): Promise<CatalogProduct> {
    const attachments: Attachment[] = image ? [{ field: 'image', file: image, filename: (image as File).name || 'image', type: image.type }] : [];
    const saved = (await firstValueFrom(this.writes.executeCreate({
      url: this.url('products/'), payload, jobType: 'product', actionKey: 'product', attachments, localEntityId: String(payload['id'] ?? ''), entityId: String(payload['id'] ?? ''),
    }))) as CatalogProduct;
    return this.afterSave({ ...payload, ...saved, ...(saved['is_offline'] ? { is_pending_sync: true } : {}) } as CatalogProduct);
  }

  /** Edits a product (job "product_edit": PUT online, PATCH when queued, against the version it was opened at). */
  async updateProduct(id: string | number, payload: Row, before: CatalogProduct): Promise<CatalogProduct> {
    const saved = (await firstValueFrom(this.writes.executeEdit({
      url: this.url(`products/${encodeURIComponent(String(id))}/`), payload, jobType: 'product_edit', actionKey: 'product_edit', entityId: String(id), beforeDoc: before as Row,
      expectedUpdatedAt: String(before['updated_at'] ?? ''), computeDiff: false, onlineHttpMethod: 'PUT', queueHttpMethod: 'PATCH',
    }))) as CatalogProduct;
    return this.afterSave({ ...before, ...payload, ...saved } as CatalogProduct);
  }

  /** A direct partial update (variant settings, sort order, exclusion). */
  async patchProduct(id: string | number, fields: Row): Promise<CatalogProduct> {
    const saved = await firstValueFrom(this.http.patch<CatalogProduct>(this.url(`products/${encodeURIComponent(String(id))}/`), fields));
    return this.afterSave(saved);
  }

  async deleteProduct(id: string | number): Promise<void> {
    await firstValueFrom(this.http.delete(this.url(`products/${encodeURIComponent(String(id))}/`)));
    await this.db.table('products').delete(id as never).catch(() => undefined);
    this.invalidate();
    this.deleted$.next(String(id));
  }

  deletedPage(search = '', page = 1): Promise<ProductPage> {
    return this.get<ProductPage>('products/deleted/', { page_size: 50, page, ...(search ? { search } : {}) });
  }

  async restoreProduct(id: string | number): Promise<Row> {
    const reply = await firstValueFrom(this.http.post<Row>(this.url(`products/${encodeURIComponent(String(id))}/restore/`), {}));
    this.invalidate();
    const product = (reply['product'] as CatalogProduct | undefined) ?? (await this.getProduct(id).catch(() => null));
    if (product) this.afterSave(product);
    return reply;
  }

  /** What merging these sources into the target would move, and what stops it. */
  mergePreview(body: Row): Promise<Row> {
    return firstValueFrom(this.http.post<Row>(this.url('products/merge/preview/'), body));
  }

  /** Merges duplicates into the target: the merged-away products leave the device's copy, the target is kept anew. */
  async merge(body: Row): Promise<Row> {
    const reply = await firstValueFrom(this.http.post<Row>(this.url('products/merge/'), { ...body, confirm: true }));
    for (const id of (reply['merged_ids'] as (string | number)[] | undefined) ?? []) {
      await this.db.table('products').delete(id as never).catch(() => undefined);
      this.deleted$.next(String(id));
    }
    const target = reply['target'] as CatalogProduct | undefined;
    if (target) this.afterSave(target);
    else this.invalidate();
    return reply;
  }

  /**
   * Makes sure a product has a packing unit of this name and factor: the
   * existing one when it has it, else a new one saved on the server.
   */
  async ensureProductUnit(product: CatalogProduct, wanted: WantedUnit): Promise<ProductUnit> {
    const name = wanted.unit_name.trim();
    const factor = Math.max(1, Math.round(wanted.conversion_factor));
    const existing = productUnits(product).find((u) => String(u.unit_name ?? '').trim() === name && Number(u.conversion_factor) === factor);
    if (existing && existing.id !== undefined) return existing;
    const unit = await firstValueFrom(this.http.post<ProductUnit>(this.url('products/units/'), {
      product: product.id, unit_name: name, conversion_factor: factor,
      purchase_price: wanted.purchase_price ?? '0', sale_price: wanted.sale_price ?? '0', ...(wanted.barcode ? { barcode: wanted.barcode } : {}),
    }));
    const units = [...productUnits(product).filter((u) => u.id !== unit.id && u.unit_name !== unit.unit_name), unit];
    this.afterSave({ ...product, units });
    return unit;
  }

  /** The shop's categories: the server's (kept on the device), else the kept list. */
  async categories(): Promise<ProductCategory[]> {
    const key = shopScopedKey(CATEGORIES_KEY, this.store);
    return this.read(async () => {
      const list = listOf<ProductCategory>(await this.get<unknown>('products/categories/'));
      this.store.set(key, JSON.stringify(list.map((c) => ({ id: c.id, name: c.name, is_active: c.is_active !== false }))));
      return list;
    }, async () => readJson<ProductCategory[]>(this.store, key, []));
  }

  async createCategory(name: string): Promise<ProductCategory> {
    const saved = (await firstValueFrom(this.writes.executeCreate({ url: this.url('products/categories/'), payload: { name, is_active: true }, jobType: 'product_category' }))) as unknown as ProductCategory;
    this.invalidate();
    return saved;
  }

  async renameCategory(category: ProductCategory, name: string): Promise<ProductCategory> {
    const saved = (await firstValueFrom(this.writes.executeEdit({
      url: this.url(`products/categories/${category.id}/`), payload: { name }, jobType: 'product_category_edit', entityId: String(category.id), beforeDoc: { ...category },
      computeDiff: false, onlineHttpMethod: 'PUT', queueHttpMethod: 'PATCH',
    }))) as unknown as ProductCategory;
    this.invalidate();
    return { ...category, ...saved, name };
  }

  async deleteCategory(id: string | number): Promise<void> {
    await firstValueFrom(this.http.delete(this.url(`products/categories/${id}/`)));
    this.invalidate();
  }

  /** Every barcode a product answers to: primary, additional and its units'. */
  static codesOf(p: CatalogProduct): string[] {
    return [p.barcode ?? '', ...additionalBarcodes(p), ...productUnits(p).map((u) => String(u.barcode ?? ''))].map((c) => c.trim()).filter(Boolean);
  }

  private afterSave(product: CatalogProduct): CatalogProduct {
    this.invalidate();
    this.keepLocal([product]);
    this.saved$.next(product);
    return product;
  }
}
