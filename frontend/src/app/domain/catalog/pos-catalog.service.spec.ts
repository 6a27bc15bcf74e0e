import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { Subject } from 'rxjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createSqliteInvoke } from '../../../testing/sqlite-invoke';
import { todayIn } from '../../core/regional/date-format';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { defaultShopSettings } from '../../core/settings/shop-settings';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { cacheProducts, loadLocalProducts } from '../../offline/search/local-products';
import { NativeSearchService } from '../../offline/search/native-search.service';
import { DesktopOfflineDatabase } from '../../offline/store/desktop-offline-database';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { OfflineDatabase } from '../../offline/store/offline-database';
import { SqliteStorageEngine } from '../../offline/store/sqlite-storage-engine';
import { WebOfflineDatabase } from '../../offline/store/web-offline-database';
import { FavoritesService } from './favorites.service';
import { PosCatalogService } from './pos-catalog.service';

const backends: [string, () => Promise<OfflineDatabase>][] = [
  ['web', async () => new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null })],
  ['desktop', async () => {
    const stand = await createSqliteInvoke();
    return new DesktopOfflineDatabase(new SqliteStorageEngine(null, { tenantKey: 'shop', invokeFn: stand.invoke }));
  }],
];

const PRODUCTS = [
  { id: 1, product_name: 'حليب طازج', barcode: '00123', sale_price: '4.50', stock_quantity: 10 },
  { id: 2, product_name: 'دواء مسكن', barcode: '06291234567890', sale_price: '9.00', stock_quantity: 5 },
  { id: 3, product_name: 'جبنة نابلسية', barcode: '2000042', scale_item_code: '42', sale_price: '32.00', is_weighted: true },
  { id: 4, product_name: 'عصير قديم', barcode: '444', is_active: false },
];

function setup(db: OfflineDatabase, { online = true, zone = 'Asia/Hebron', offsetMs = 0, divisor = 100 } = {}) {
  const feed = new Subject<{ id: string; action: string }>();
  const settings = signal({ ...defaultShopSettings(), scalePriceDivisor: divisor as 100 | 1000 });
  const native = { searchProductsNative: vi.fn(async () => null), lookupBarcodeNative: vi.fn(async () => null) };
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(), provideHttpClientTesting(),
      { provide: LOCAL_STORE, useValue: memoryStore() },
      { provide: LOCAL_DATABASE, useValue: db },
      { provide: ReachabilityService, useValue: { isOnline: signal(online), clockOffsetMs: signal(offsetMs), realtimeConnected: signal(false) } },
      { provide: CurrencyConfigService, useValue: { todayIso: (now: number) => todayIn(zone, now) } },
      { provide: StoreSettingsService, useValue: { settings } },
      { provide: LiveFeedService, useValue: { products$: feed.asObservable() } },
      { provide: AuthService, useValue: { currentUser: signal({ id: 7, username: 'cashier' }) } },
      { provide: NativeSearchService, useValue: native },
      { provide: MirrorSyncService, useValue: { openForReading: async () => false, readTable: async () => [] } },
    ],
  });
  return { svc: TestBed.inject(PosCatalogService), http: TestBed.inject(HttpTestingController), feed, native, settings };
}

afterEach(() => {
  vi.useRealTimers();
  TestBed.resetTestingModule();
});

async function loaded(db: OfflineDatabase, list: unknown[] = PRODUCTS, options = {}) {
  const t = setup(db, options);
  const reload = t.svc.reloadProducts();
  await Promise.resolve();
  t.http.expectOne((r) => r.url === '/api/products/' && r.params.get('pagination') === 'false').flush(list);
  await reload;
  return t;
}

describe.each(backends)('PosCatalogService (%s)', (_, make) => {
  it('keeps the active products, indexes them and caches them for an offline start', async () => {
    const db = await make();
    const { svc } = await loaded(db);
    expect(svc.products().map((p) => p.id)).toEqual([1, 2, 3]);
    expect(svc.findByCode('123')).toMatchObject({ kind: 'barcode', product: { id: 1 } });
    // The device's copy is written in the background, once the page is idle.
    await vi.waitFor(async () => expect((await db.table('products').toArray()).length).toBe(PRODUCTS.length), { timeout: 4_000 });
    TestBed.resetTestingModule();
    const offline = setup(db, { online: false });
    await offline.svc.reloadProducts();
    expect(offline.svc.products().map((p) => String(p.id))).toEqual(['1', '2', '3']);
    expect(offline.svc.findByCode('000123')?.product?.product_name).toBe('حليب طازج');
  });

  it('falls back to the device list when the server fails', async () => {
    const db = await make();
    await db.table('products').put({ id: 9, name: 'خبز محلي', barcode: '999', price: '2.00', is_active: true });
    const { svc, http } = setup(db);
    const reload = svc.reloadProducts();
    await Promise.resolve();
    http.expectOne((r) => r.url === '/api/products/').flush('down', { status: 503, statusText: 'down' });
    await reload;
    expect(svc.findByCode('999')?.product?.product_name).toBe('خبز محلي');
  });

  it('patches a burst of change notices with one fetch, and removes deleted or deactivated products', async () => {
    vi.useFakeTimers();
    const db = await make();
    const { svc, http, feed } = await loaded(db);
    feed.next({ id: '1', action: 'updated' });
    feed.next({ id: '2', action: 'updated' });
    feed.next({ id: '3', action: 'deleted' });
    expect(svc.findByCode('2000042')).toBeNull();
    await vi.advanceTimersByTimeAsync(399);
    http.expectNone((r) => r.params.has('ids'));
    await vi.advanceTimersByTimeAsync(1);
    const req = http.expectOne((r) => r.params.get('ids') === '1,2');
    req.flush([{ ...PRODUCTS[0], product_name: 'حليب كامل الدسم', barcode: '5555' }, { ...PRODUCTS[1], is_active: false }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.findByCode('5555')?.product?.product_name).toBe('حليب كامل الدسم');
    expect(svc.findByCode('123')).toBeNull();
    expect(svc.products().map((p) => p.id)).toEqual([1]);
  });

  it('favourites are the cashier\'s own, ordered, and filter the grid', async () => {
    const db = await make();
    const { svc } = await loaded(db);
    const favorites = TestBed.inject(FavoritesService);
    expect(await svc.toggleFavorite(PRODUCTS[2])).toBe(true);
    expect(await svc.toggleFavorite(PRODUCTS[0])).toBe(true);
    expect(favorites.ids()).toEqual(['3', '1']);
    await favorites.setFavoriteTop('1');
    expect(favorites.getFavoriteRank('1')).toBe(1);
    svc.selectedCategory.set('favorites');
    expect(svc.filteredProducts().map((p) => p.id)).toEqual([1, 3]);
    await favorites.load();
    expect(favorites.ids()).toEqual(['1', '3']);
    expect(await svc.toggleFavorite(PRODUCTS[0])).toBe(false);
    expect(svc.favoriteCount()).toBe(1);
  });
});

describe('PosCatalogService codes', () => {
  it('judges GS1 expiry by the shop day on the server-corrected clock', async () => {
    const db = await backends[0][1]();
    // The device clock says 22:30 UTC on 1 March; the server is an hour ahead: 01:30 on 2 March in Hebron.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.UTC(2026, 2, 1, 22, 30));
    const { svc } = await loaded(db, PRODUCTS, { offsetMs: 3_600_000 });
    expect(svc.shopToday()).toBe('2026-03-02');
    expect(svc.findByCode('(01)06291234567890(17)260302')).toMatchObject({ kind: 'expired', product: { id: 2 } });
    expect(svc.findByCode('(01)06291234567890(17)260303')).toMatchObject({ kind: 'gs1', product: { id: 2 } });
  });

  it('reads scale labels at the shop divisor', async () => {
    const db = await backends[0][1]();
    const { svc } = await loaded(db, PRODUCTS, { divisor: 1000 });
    expect(svc.findByCode('2100042012507')).toMatchObject({ kind: 'scale', product: { id: 3 }, label: { kind: 'price', value: '1.250' } });
  });

  it('asks the native search only when the index has nothing', async () => {
    const db = await backends[0][1]();
    const { svc, native } = await loaded(db);
    expect((await svc.lookupBarcodeFast('123'))?.product.id).toBe(1);
    expect(native.lookupBarcodeNative).not.toHaveBeenCalled();
    expect(await svc.lookupBarcodeFast('77777')).toBeNull();
    expect(native.lookupBarcodeNative).toHaveBeenCalledWith('77777');
  });
});

describe('PosCatalogService activity sorts', () => {
  const activity = (http: HttpTestingController) => http.match((r) => r.url === '/api/products/activity/');
  const browsed = (svc: PosCatalogService) => svc.filteredProducts().map((p) => Number(p.id));

  /** Opens the till's catalogue: answers the product list and categories, leaves the figures to the test. */
  async function open({ svc, http }: ReturnType<typeof setup>): Promise<{ opening: Promise<void> }> {
    const opening = svc.loadCatalog();
    await Promise.resolve();
    http.match((r) => r.url === '/api/products/').forEach((r) => r.flush(PRODUCTS));
    http.match((r) => r.url === '/api/products/categories/').forEach((r) => r.flush([]));
    return { opening };
  }

  async function till(options: { online?: boolean } = {}) {
    const db = await backends[0][1]();
    await cacheProducts(db, PRODUCTS);
    const t = setup(db, options);
    t.settings.update((s) => ({ ...s, posCatalogSort: 'best_selling' }));
    return t;
  }

  it('loads the figures when the sort is chosen, once, and again when it is chosen again', async () => {
    const t = await till();
    const { svc, http, settings } = t;
    const { opening } = await open(t);
    const first = activity(http);
    expect(first.length).toBe(1);
    first[0].flush([{ product: 3, sold_qty: '7' }, { product: 2, sold_qty: '1' }]);
    await opening;
    expect(browsed(svc)).toEqual([3, 2, 1]);
    await (await open(t)).opening;
    TestBed.tick();
    expect(activity(http)).toEqual([]);

    settings.update((s) => ({ ...s, posCatalogSort: 'last_sale' }));
    TestBed.tick();
    activity(http)[0].flush([{ product: 1, last_sale: '2026-03-01' }, { product: 3, last_sale: '2026-02-01' }]);
    await Promise.resolve();
    expect(browsed(svc)).toEqual([1, 3, 2]);
    settings.update((s) => ({ ...s, posCatalogSort: 'name' }));
    TestBed.tick();
    settings.update((s) => ({ ...s, posCatalogSort: 'last_sale' }));
    TestBed.tick();
    expect(activity(http).length).toBe(1);
  });

  it('keeps the catalogue order offline or when the server fails, and asks again on the next opening', async () => {
    const off = await till({ online: false });
    await (await open(off)).opening;
    expect(activity(off.http)).toEqual([]);
    expect(browsed(off.svc)).toEqual([1, 2, 3]);
    TestBed.resetTestingModule();

    const t = await till();
    const { opening } = await open(t);
    activity(t.http)[0].flush({ detail: 'boom' }, { status: 500, statusText: 'Server Error' });
    await opening;
    expect(browsed(t.svc)).toEqual([1, 2, 3]);
    const again = (await open(t)).opening;
    expect(activity(t.http).length).toBe(1);
    await again;
  });
});

describe('loadLocalProducts on the desktop mirror', () => {
  it('joins the mirror rows with their units, category names and cached stock, and adds offline-created products', async () => {
    const db = await backends[1][1]();
    await db.ensureDesktopDbReady();
    const exec = (sql: string) => db.mirrorRows(sql);
    await exec("INSERT INTO products (id, product_name, barcode, sale_price, category, is_active, stock_quantity) VALUES (1, 'حليب طازج', '123', '4.50', 5, 1, '3')");
    await exec("INSERT INTO products (id, product_name, barcode, sale_price, is_deleted) VALUES (2, 'محذوف', '222', '1.00', 1)");
    await exec("INSERT INTO product_units (id, product, unit_name, barcode) VALUES (10, 1, 'كرتونة', '7123')");
    await exec("INSERT INTO products_category (id, name) VALUES (5, 'ألبان')");
    await db.table('products').put({ id: 1, name: 'حليب', stock: 8, raw: { id: 1, product_name: 'حليب', extra: 'x' } });
    await db.table('products').put({ id: 'offline-1', name: 'صنف جديد', price: '2.00' });
    const list = await loadLocalProducts(db);
    expect(list.map((p) => p['id'])).toEqual(['1', 'offline-1']);
    expect(list[0]).toMatchObject({ product_name: 'حليب طازج', category_name: 'ألبان', stock_quantity: 8, extra: 'x', is_active: true });
    expect((list[0]['units'] as unknown[]).length).toBe(1);
    expect(list[1]).toMatchObject({ product_name: 'صنف جديد', sale_price: '2.00', unit: 'قطعة' });
  });
});
