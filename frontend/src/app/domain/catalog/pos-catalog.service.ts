import { HttpClient } from '@angular/common/http';
import { DestroyRef, Injectable, Injector, computed, effect, inject, signal, untracked } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { shopScopedKey } from '../../core/session/shop-host';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { cacheProducts, loadLocalProducts } from '../../offline/search/local-products';
import { NativeSearchService } from '../../offline/search/native-search.service';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { ProductActivity, activityComparator, isActivitySort, parseActivity } from './catalog-activity';
import { CatalogProduct, productKey } from './catalog-product';
import { FavoritesService } from './favorites.service';
import { BarcodeMatch, CodeMatch, ProductLookupIndex, SortOrder, sortComparator } from './product-lookup-index';
import { buildVariantGroups } from './variant-groups';

export interface CatalogCategory {
  id: number | string;
  name: string;
  is_active?: boolean;
}

export interface StockLine {
  product: string | number;
  quantity: number | string;
  /** Base units per sold unit (1 unless given). */
  factor?: number | string;
}

const CATEGORIES_KEY = 'kesto_product_categories';
const FLUSH_DELAY_MS = 400;
const PATCH_LIMIT = 150;

type Row = Record<string, unknown>;
const isRecord = (v: unknown): v is Row => typeof v === 'object' && v !== null && !Array.isArray(v);
const listOf = (reply: unknown): Row[] =>
  (Array.isArray(reply) ? reply : isRecord(reply) && Array.isArray(reply['results']) ? reply['results'] : []).filter(isRecord);

/**
 * The till's catalogue: the shop's active products, categories and the
 * cashier's favourites, with the in-page index that answers scans and
 * searches without a round trip. Product change notices are batched and
 * patched into the index.
 */
@Injectable({ providedIn: 'root' })
export class PosCatalogService {
  private readonly http = inject(HttpClient);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly store = inject(LOCAL_STORE);
  private readonly reach = inject(ReachabilityService);
  private readonly regional = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly native = inject(NativeSearchService);
  private readonly feed = inject(LiveFeedService);
  readonly favorites = inject(FavoritesService);
  private readonly injector = inject(Injector);

  readonly index = new ProductLookupIndex();
  private readonly indexRevision = signal(0);
  private readonly queued = new Set<string>();
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  private reloadEpoch = 0;
  /** The sales figures of the activity sorts, for the shop they were loaded for. */
  private readonly activity = signal<{ shop: string; figures: ReadonlyMap<string, ProductActivity> } | null>(null);
  /** The sort and shop the figures were last asked for; cleared when another sort is chosen or a load fails. */
  private activityAsked: string | null = null;
  private readonly opened = signal(false);

  readonly products = signal<CatalogProduct[]>([]);
  readonly categories = signal<CatalogCategory[]>([]);
  readonly selectedCategory = signal('all');
  readonly productSearchQuery = signal('');
  readonly sortOrder = signal<SortOrder>('default');
  readonly showHiddenProducts = signal(false);
  readonly loading = signal(false);

  readonly productsById = computed(() => new Map(this.products().map((p) => [String(p.id), p])));
  readonly variantGroups = computed(() => buildVariantGroups(this.products()));
  readonly favoriteCount = this.favorites.count;
  readonly hiddenCount = computed(() => this.products().filter((p) => p.is_pos_visible === false).length);

  /** The index's hits for the search text, with the category, favourites and sort. */
  readonly searchResults = computed(() => {
    this.indexRevision();
    const query = this.productSearchQuery().trim();
    if (query === '') return [];
    return this.index.search(query, 200, {
      categoryFilter: this.selectedCategory(),
      favoriteIds: this.favorites.idSet(),
      favoriteOrderMap: this.favorites.order(),
      sortOrder: this.sortOrder(),
    });
  });

  /** What the grid shows: a search's hits, or the browsed category in the shop's and the cashier's order. */
  readonly filteredProducts = computed(() => {
    const query = this.productSearchQuery().trim();
    const groups = this.variantGroups();
    if (query !== '') {
      const hits = this.searchResults();
      const parents = new Set(hits.filter((p) => p.is_variant_parent === true).map((p) => String(p.id)));
      return hits.filter((p) => !(p.parent_product !== null && p.parent_product !== undefined && parents.has(String(p.parent_product))));
    }
    return this.browse(groups);
  });

  readonly filteredSellableProducts = computed(() => this.filteredProducts().filter((p) => p.is_active !== false && p.is_variant_parent !== true));

  constructor() {
    const sub = this.feed.products$.subscribe((e) => this.queueProductChange(e.id, e.action));
    // Choosing an activity sort (or coming back online with one) loads its figures once the till has opened.
    effect(() => {
      const wanted = isActivitySort(this.settings.settings().posCatalogSort);
      if (!wanted) this.activityAsked = null;
      else if (this.opened() && this.reach.isOnline()) untracked(() => void this.refreshActivity());
    });
    inject(DestroyRef).onDestroy(() => {
      sub.unsubscribe();
      if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    });
  }

  variantChildrenOf(parent: CatalogProduct | string | number): CatalogProduct[] {
    const id = typeof parent === 'object' ? parent.id : parent;
    return this.variantGroups().get(String(id))?.children ?? [];
  }

  async loadCatalog(): Promise<void> {
    this.opened.set(true);
    await Promise.all([this.loadCategories(), this.reloadProducts(), this.favorites.load(), this.refreshActivity()]);
    this.applyStoreOpening();
  }

  /**
   * Loads the per-product sales figures when the shop's catalogue sort is
   * "best_selling", "last_sale" or "last_purchase": once per choice of the
   * sort and per shop. Offline, or when the server does not answer, the
   * catalogue keeps its own order and the next choice or opening tries again.
   */
  async refreshActivity(): Promise<void> {
    const sort = this.settings.settings().posCatalogSort;
    if (!isActivitySort(sort)) {
      this.activityAsked = null;
      return;
    }
    const shop = shopScopedKey('', this.store);
    const asked = `${sort}|${shop}`;
    if (asked === this.activityAsked || !this.reach.isOnline()) return;
    this.activityAsked = asked;
    if (this.activity()?.shop !== shop) this.activity.set(null);
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'products/activity/'), { context: silent() }));
      if (this.activityAsked === asked) this.activity.set({ shop, figures: parseActivity(reply) });
    } catch {
      if (this.activityAsked === asked) this.activityAsked = null;
    }
  }

  /** Opening the till with the shop's default filter "favorites" selects the favourites. */
  applyStoreOpening(): void {
    if (this.settings.settings().posCatalogFilter === 'favorites') this.selectedCategory.set('favorites');
  }

  /**
   * Shows the device's products at once when the list is empty (dropped if the
   * server answers first), then the server's list; offline or on failure the
   * device's list stays.
   */
  async reloadProducts(): Promise<void> {
    const epoch = ++this.reloadEpoch;
    this.loading.set(true);
    let serverAnswered = false;
    if (this.products().length === 0) {
      void this.localProducts().then((local) => {
        if (!serverAnswered && epoch === this.reloadEpoch && this.products().length === 0) this.setProducts(local);
      }).catch(() => undefined);
    }
    try {
      if (!this.reach.isOnline()) throw new Error('offline');
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'products/'), { params: { pagination: 'false' }, context: silent() }));
      serverAnswered = true;
      const list = listOf(reply) as CatalogProduct[];
      if (epoch === this.reloadEpoch) this.setProducts(list);
      void cacheProducts(this.db, list).catch(() => undefined);
    } catch {
      const local = await this.localProducts().catch(() => [] as Row[]);
      if (epoch === this.reloadEpoch) this.setProducts(local as CatalogProduct[]);
    } finally {
      if (epoch === this.reloadEpoch) this.loading.set(false);
    }
  }

  /** The device's products: the mirror (the desktop's, or the browser's) over the cached copies. */
  private async localProducts(): Promise<Row[]> {
    return loadLocalProducts(this.db, this.injector.get(MirrorSyncService));
  }

  /** Reloads only while the change feed is down (it would have told us otherwise). */
  async reloadProductsUnlessLive(): Promise<void> {
    if (!this.reach.realtimeConnected()) await this.reloadProducts();
  }

  async loadCategories(): Promise<void> {
    const key = shopScopedKey(CATEGORIES_KEY, this.store);
    const cached = readJson<CatalogCategory[]>(this.store, key, []);
    if (Array.isArray(cached) && cached.length) this.categories.set(cached);
    if (!this.reach.isOnline()) return;
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'products/categories/'), { context: silent() }));
      const list = listOf(reply).filter((c) => c['is_active'] !== false) as unknown as CatalogCategory[];
      this.categories.set(list);
      this.store.set(key, JSON.stringify(list));
    } catch {
      // The cached list stays.
    }
  }

  /** A product change notice: "deleted" removes at once; others are fetched together 400 ms after the first. */
  queueProductChange(id: string | number, action: string): void {
    const key = String(id);
    if (action === 'deleted' || action === 'delete') {
      this.queued.delete(key);
      if (this.index.removeProduct(key)) this.commitIndex();
      return;
    }
    this.queued.add(key);
    this.flushTimer ??= setTimeout(() => void this.flushQueuedChanges(), FLUSH_DELAY_MS);
  }

  async flushQueuedChanges(): Promise<void> {
    this.flushTimer = null;
    const ids = [...this.queued];
    this.queued.clear();
    if (!ids.length) return;
    if (ids.length > PATCH_LIMIT) return this.reloadProducts();
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'products/'),
        { params: { pagination: 'false', ids: ids.join(',') }, context: silent() }));
      const fetched = new Map((listOf(reply) as CatalogProduct[]).map((p) => [String(p.id), p]));
      for (const id of ids) {
        const p = fetched.get(id);
        if (!p || p.is_active === false) this.index.removeProduct(id);
        else this.index.patchProduct(p);
      }
      this.commitIndex();
      void cacheProducts(this.db, [...fetched.values()] as Row[]).catch(() => undefined);
    } catch {
      await this.reloadProducts();
    }
  }

  /** Moves the catalogue's stock by a sale (-1) or a return (+1), in base units. */
  adjustStock(lines: readonly StockLine[], sign: 1 | -1): void {
    const changed: CatalogProduct[] = [];
    for (const line of lines) {
      const current = changed.find((p) => String(p.id) === String(line.product)) ?? this.index.getById(line.product);
      if (!current || current.track_stock === false || current.product_type === 'service') continue;
      const stock = Number(current.stock_quantity);
      if (current.stock_quantity === null || current.stock_quantity === undefined || !Number.isFinite(stock)) continue;
      const factor = Number(line.factor ?? 1) || 1;
      const next = Math.round((stock + sign * Number(line.quantity) * factor) * 1000) / 1000;
      const patched = { ...current, stock_quantity: next };
      const at = changed.indexOf(current);
      if (at >= 0) changed[at] = patched;
      else changed.push(patched);
    }
    if (!changed.length) return;
    this.index.patchProducts(changed);
    this.commitIndex();
  }

  async toggleFavorite(product: CatalogProduct): Promise<boolean> {
    const id = productKey(product);
    if (id === null) return false;
    return this.favorites.toggleFavorite(id);
  }

  /** The shop's day on the server-corrected clock: what GS1 expiry dates are judged by. */
  shopToday(): string {
    return this.regional.todayIso(Date.now() + (this.reach.clockOffsetMs() || 0));
  }

  /** Resolves a scanned code; expiry is judged on `today` when given, else on the shop's day. */
  findByCode(code: string, today: string = this.shopToday()): CodeMatch | null {
    this.index.scalePriceDivisor = this.settings.settings().scalePriceDivisor;
    return this.index.findByCode(code, today);
  }

  isScanCode(code: string): boolean {
    this.index.scalePriceDivisor = this.settings.settings().scalePriceDivisor;
    return this.index.isScanCode(code);
  }

  /** The till's list for its search box: the index's sellable hits, or the first sellable products. */
  search(text: string, limit = 40): CatalogProduct[] {
    if (text.trim() === '') return this.index.getSellableProducts().slice(0, limit);
    return this.index.search(text, limit, { sellableOnly: true, favoriteIds: this.favorites.idSet(), sortOrder: this.sortOrder() });
  }

  load(): Promise<void> {
    return this.loadCatalog();
  }

  /** What a sale took, out of the stock shown. */
  lowerStock(lines: readonly { product?: string | number; quantity: number; conversion_factor: number }[]): void {
    this.adjustStock(lines.filter((l) => l.product !== undefined).map((l) => ({ product: l.product!, quantity: l.quantity, factor: l.conversion_factor || 1 })), -1);
  }

  lookupBarcode(code: string): BarcodeMatch | null {
    return this.index.lookupBarcode(code);
  }

  lookupScale(itemCode: string): CatalogProduct | null {
    return this.index.lookupScale(itemCode);
  }

  searchProducts(query: string, limit = 50): CatalogProduct[] {
    return this.index.search(query, limit, {
      categoryFilter: this.selectedCategory(), favoriteIds: this.favorites.idSet(), favoriteOrderMap: this.favorites.order(), sortOrder: this.sortOrder(),
    });
  }

  /** The index first; on the desktop, the native search when the index has nothing. */
  async searchProductsFast(query: string, limit = 50): Promise<CatalogProduct[]> {
    const local = this.searchProducts(query, limit);
    if (local.length) return local;
    const page = await this.native.searchProductsNative(query, {
      limit, category_filter: this.selectedCategory(), favorite_ids: this.favorites.ids(),
      favorite_order: Object.fromEntries(this.favorites.order()), sort_order: this.sortOrder(),
    });
    return (page?.items ?? []) as CatalogProduct[];
  }

  /** The index first; on the desktop, the native barcode lookup when the index has nothing. */
  async lookupBarcodeFast(code: string): Promise<BarcodeMatch | null> {
    const local = this.lookupBarcode(code);
    if (local) return local;
    const found = await this.native.lookupBarcodeNative(code);
    return found ? { product: found.product as CatalogProduct, unit: found.unit, matchKind: found.matchKind === 'unit_barcode' ? 'unit_barcode' : 'barcode' } : null;
  }

  /** Keeps the index in step with a new list: patched when only a few products changed in place, else rebuilt. */
  setProducts(list: readonly CatalogProduct[]): void {
    const active = list.filter((p) => p.is_active !== false);
    const old = this.index.getProducts();
    const samePlaces = old.length === active.length && active.every((p, i) => productKey(p) !== null && productKey(p) === productKey(old[i]));
    const changed = samePlaces ? active.filter((p, i) => p !== old[i]) : [];
    if (samePlaces && changed.length <= PATCH_LIMIT) this.index.patchProducts(changed);
    else this.index.setProducts(active);
    this.commitIndex();
  }

  private commitIndex(): void {
    this.products.set(this.index.getProducts());
    this.indexRevision.update((n) => n + 1);
  }

  /** The activity sort's order when its figures are there for this shop; else none (the catalogue order). */
  private activitySortComparator(sort: string): ((a: CatalogProduct, b: CatalogProduct) => number) | null {
    const loaded = this.activity();
    if (!isActivitySort(sort) || !loaded || loaded.shop !== shopScopedKey('', this.store)) return null;
    return activityComparator(sort, loaded.figures);
  }

  private browse(groups: ReturnType<typeof buildVariantGroups>): CatalogProduct[] {
    const category = this.selectedCategory();
    const settings = this.settings.settings();
    let list = this.products();
    if (!this.showHiddenProducts() && category !== 'inactive') list = list.filter((p) => p.is_pos_visible !== false);
    if (settings.posCatalogFilter === 'available') list = list.filter(available);
    list = list.filter((p) => !(p.parent_product !== null && p.parent_product !== undefined && groups.has(String(p.parent_product))));
    if (category !== 'favorites' && this.sortOrder() === 'default') {
      const shopSort = shopSortComparator(settings.posCatalogSort) ?? this.activitySortComparator(settings.posCatalogSort);
      if (shopSort) list = [...list].sort(shopSort);
    }
    const allowed = new Set(list);
    const filtered = this.index.search('', Number.MAX_SAFE_INTEGER, {
      categoryFilter: category, favoriteIds: this.favorites.idSet(), favoriteOrderMap: this.favorites.order(), sortOrder: this.sortOrder(),
    }).filter((p) => allowed.has(p));
    if (category === 'favorites' || this.sortOrder() !== 'default') return filtered;
    // Keep the shop's order for the browsed list.
    const position = new Map(list.map((p, i) => [p, i]));
    return filtered.sort((a, b) => position.get(a)! - position.get(b)!);
  }
}

function available(p: CatalogProduct): boolean {
  if (p.track_stock === false || p.product_type === 'service') return true;
  const stock = Number(p.is_variant_parent === true ? p['variants_stock_total'] : p.stock_quantity);
  const known = p.stock_quantity !== null && p.stock_quantity !== undefined;
  return !known || !Number.isFinite(stock) || stock > 0;
}

/** The shop's catalogue sorts that need no sales figures. */
function shopSortComparator(sort: string): ((a: CatalogProduct, b: CatalogProduct) => number) | null {
  const stock = (p: CatalogProduct) => Number(p.stock_quantity) || 0;
  switch (sort) {
    case 'name': return sortComparator('name');
    case 'price_asc': return sortComparator('price-asc');
    case 'price_desc': return sortComparator('price-desc');
    case 'stock_asc': return (a, b) => stock(a) - stock(b);
    case 'stock_desc': return (a, b) => stock(b) - stock(a);
    case 'newest': return (a, b) => String(b['created_at'] ?? '').localeCompare(String(a['created_at'] ?? ''));
    default: return null;
  }
}
