import {
  ChangeDetectionStrategy, Component, DestroyRef, ElementRef, afterRenderEffect, computed, effect, inject, input, output, signal, untracked, viewChild,
} from '@angular/core';
import { toArabicIndicDigits } from '../../core/regional/amount-format';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PAGE_SIZE, SHOW_IMAGES_KEY, SORT_CYCLE, SORT_LABELS, TYPE_TABS, LONG_PRESS_MS, LONG_PRESS_SLOP_PX } from './catalog-tabs';
import { hasSaleUnits, imageOf, priceSuffix, stockBadge, typeMark } from './catalog-card';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { FavoritesOrderDialog } from './favorites-order-dialog';
import { KitDialogService } from '../../shared';

const SEARCH_DELAY_MS = 250;

/** A product's actions asked for at a point (right click, or a long press on touch). */
export interface ProductActionsRequest {
  product: CatalogProduct;
  x: number;
  y: number;
}

/**
 * The till's catalogue grid: the search box, favourites, categories and
 * type tabs, the hidden and image switches, the sort, and the product cards
 * rendered 60 at a time as the cashier scrolls.
 */
@Component({
  selector: 'app-pos-catalog-grid',
  templateUrl: './catalog-grid.component.html',
  styleUrl: './catalog-grid.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PosCatalogGridComponent {
  protected readonly catalog = inject(PosCatalogService);
  private readonly regional = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly store = inject(LOCAL_STORE);
  private readonly dialogs = inject(KitDialogService);

  readonly restaurantMode = input(false);
  /** The keyboard highlight's position in the list (-1 for none). */
  readonly highlightIndex = input(-1);
  /** Product ids in the cart (a variant parent is marked when any child is). */
  readonly inCartIds = input<ReadonlySet<string>>(new Set());
  readonly pharmacy = input(false);
  /** False when the host has its own search box; it then passes the text in `query`. */
  readonly showSearch = input(true);
  readonly query = input<string | null>(null);

  readonly productSelected = output<CatalogProduct>();
  readonly unitsRequested = output<CatalogProduct>();
  readonly substitutesRequested = output<CatalogProduct>();
  readonly actionsRequested = output<ProductActionsRequest>();
  /** Enter in the search box with its text (the till resolves codes and adds the highlight). */
  readonly searchEnter = output<string>();

  protected readonly typeTabs = TYPE_TABS;
  protected readonly searchText = signal('');
  protected readonly rendered = signal(PAGE_SIZE);
  protected readonly showImages = signal(this.store.get(SHOW_IMAGES_KEY) !== 'false');
  private readonly box = viewChild<ElementRef<HTMLInputElement>>('box');
  private readonly scroller = viewChild<ElementRef<HTMLElement>>('scroller');
  private readonly marker = viewChild<ElementRef<HTMLElement>>('marker');
  private searchTimer: ReturnType<typeof setTimeout> | null = null;
  private observer: IntersectionObserver | null = null;
  private press: { timer: ReturnType<typeof setTimeout>; x: number; y: number } | null = null;
  private swallowClick = false;

  protected readonly placeholder = computed(() => (this.restaurantMode() ? 'ابحث عن وجبة أو مشروب أو صنف…' : 'امسح الباركود أو ابحث بالاسم / الرمز...'));
  protected readonly list = this.catalog.filteredProducts;
  protected readonly visible = computed(() => (typeof IntersectionObserver === 'undefined' ? this.list() : this.list().slice(0, this.rendered())));
  /** Each shown card's price and stock texts, worked out once per list and format, not again at every change of the cart. */
  protected readonly faces = computed(() => new Map(this.visible().map((p) => [p, { price: this.price(p), base: this.basePrice(p), stock: this.stock(p) }])));
  protected readonly remaining = computed(() => Math.max(0, this.list().length - this.visible().length));
  protected readonly showHiddenSwitch = computed(() => this.catalog.hiddenCount() > 0 || this.catalog.showHiddenProducts());
  protected readonly sortLabel = computed(() => SORT_LABELS[this.catalog.sortOrder()]);

  constructor() {
    // A till that loads the catalogue as it opens is not asked twice.
    if (this.catalog.products().length === 0 && !this.catalog.loading()) void this.catalog.loadCatalog();
    // A new category or search text starts again at the first 60 cards, at the top.
    // The grid just made is there already: a scroll would lay the page out once more before its cards are drawn.
    let made = true;
    effect(() => {
      this.catalog.selectedCategory();
      this.catalog.productSearchQuery();
      if (made) {
        made = false;
        return;
      }
      untracked(() => {
        this.rendered.set(PAGE_SIZE);
        // After the new cards are drawn, or the old scroll position would pull in the next page at once.
        setTimeout(() => this.scroller()?.nativeElement.scrollTo?.({ top: 0 }));
      });
    });
    // The host's search text (already read 250 ms after typing) goes to the catalogue as it is.
    effect(() => {
      const text = this.query();
      if (text !== null) untracked(() => this.catalog.productSearchQuery.set(text));
    });
    // A highlight beyond the rendered cards renders up to the page that holds it.
    effect(() => {
      const at = this.highlightIndex();
      if (at >= this.rendered()) untracked(() => this.rendered.set((Math.floor(at / PAGE_SIZE) + 1) * PAGE_SIZE));
    });
    afterRenderEffect(() => {
      const marker = this.marker()?.nativeElement;
      this.observer?.disconnect();
      if (!marker || typeof IntersectionObserver === 'undefined') return;
      this.observer = new IntersectionObserver((entries) => {
        if (entries.some((e) => e.isIntersecting)) this.rendered.update((n) => Math.min(n + PAGE_SIZE, this.list().length));
      }, { root: this.scroller()?.nativeElement ?? null, rootMargin: '800px' });
      this.observer.observe(marker);
    });
    inject(DestroyRef).onDestroy(() => {
      this.observer?.disconnect();
      if (this.searchTimer !== null) clearTimeout(this.searchTimer);
      if (this.press) clearTimeout(this.press.timer);
    });
  }

  focusSearch(): void {
    this.box()?.nativeElement.focus();
  }

  protected onInput(text: string): void {
    this.searchText.set(text);
    if (this.searchTimer !== null) clearTimeout(this.searchTimer);
    this.searchTimer = setTimeout(() => {
      this.searchTimer = null;
      if (this.catalog.productSearchQuery() !== text) this.catalog.productSearchQuery.set(text);
    }, SEARCH_DELAY_MS);
  }

  protected onKey(event: KeyboardEvent): void {
    if (event.key === 'Escape') {
      event.preventDefault();
      this.clearSearch();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      this.searchEnter.emit(this.searchText());
    }
  }

  clearSearch(): void {
    if (this.searchTimer !== null) clearTimeout(this.searchTimer);
    this.searchTimer = null;
    this.searchText.set('');
    this.catalog.productSearchQuery.set('');
    this.focusSearch();
  }

  protected select(category: string): void {
    this.catalog.selectedCategory.set(category);
  }

  /** The favourites' order, in a dialog: moved, sent to the top or taken off the list. */
  orderFavorites(): void {
    void this.dialogs.open(FavoritesOrderDialog);
  }

  cycleSort(): void {
    const i = SORT_CYCLE.indexOf(this.catalog.sortOrder());
    this.catalog.sortOrder.set(SORT_CYCLE[(i + 1) % SORT_CYCLE.length]);
  }

  protected toggleImages(): void {
    const next = !this.showImages();
    this.showImages.set(next);
    this.store.set(SHOW_IMAGES_KEY, String(next));
  }

  protected async toggleFavorite(p: CatalogProduct, event: Event): Promise<void> {
    event.stopPropagation();
    await this.flipFavorite(p);
  }

  /** Adds the product to the favourites or takes it off, and says which. */
  async flipFavorite(p: CatalogProduct): Promise<void> {
    const added = await this.catalog.toggleFavorite(p);
    const name = String(p.product_name ?? '');
    if (added) this.notices.success(`تمت إضافة "${name}" إلى المفضلة`);
    else this.notices.info(`تمت إزالة "${name}" من المفضلة`);
  }

  protected click(p: CatalogProduct): void {
    if (this.swallowClick) {
      this.swallowClick = false;
      return;
    }
    this.productSelected.emit(p);
  }

  protected contextMenu(p: CatalogProduct, event: MouseEvent): void {
    event.preventDefault();
    this.actionsRequested.emit({ product: p, x: event.clientX, y: event.clientY });
  }

  protected pointerDown(p: CatalogProduct, event: PointerEvent): void {
    if (event.pointerType === 'mouse') return;
    const { clientX: x, clientY: y } = event;
    this.cancelPress();
    this.press = {
      x, y,
      timer: setTimeout(() => {
        this.press = null;
        this.swallowClick = true;
        this.actionsRequested.emit({ product: p, x, y });
      }, LONG_PRESS_MS),
    };
  }

  protected pointerMove(event: PointerEvent): void {
    if (this.press && Math.hypot(event.clientX - this.press.x, event.clientY - this.press.y) > LONG_PRESS_SLOP_PX) this.cancelPress();
  }

  protected cancelPress(): void {
    if (this.press) clearTimeout(this.press.timer);
    this.press = null;
  }

  protected inCart(p: CatalogProduct): boolean {
    const ids = this.inCartIds();
    if (ids.has(String(p.id))) return true;
    return p.is_variant_parent === true && this.catalog.variantChildrenOf(p).some((c) => ids.has(String(c.id)));
  }

  protected stock(p: CatalogProduct) {
    const arabicDigits = this.regional.regional().numeral_system === 'arabic_indic';
    const quantity = (n: number) => {
      const text = String(Math.round(n * 1000) / 1000);
      return arabicDigits ? toArabicIndicDigits(text) : text;
    };
    return stockBadge(p, this.catalog.variantGroups().get(String(p.id)), quantity);
  }

  protected price(p: CatalogProduct): string {
    const currency = typeof p['price_currency'] === 'string' ? (p['price_currency'] as string).toUpperCase() : '';
    if (currency && currency !== this.regional.currencyCode()) return this.regional.formatForCurrency(p.sale_price, currency);
    return this.regional.format(p.sale_price);
  }

  protected basePrice(p: CatalogProduct): string | null {
    const currency = typeof p['price_currency'] === 'string' ? (p['price_currency'] as string).toUpperCase() : '';
    if (!currency || currency === this.regional.currencyCode() || p['base_sale_price'] === undefined || p['base_sale_price'] === null) return null;
    return this.regional.format(p['base_sale_price']);
  }

  protected favoriteRank(p: CatalogProduct): number | null {
    return this.catalog.favorites.getFavoriteRank(String(p.id));
  }

  protected readonly suffix = priceSuffix;
  protected readonly mark = typeMark;
  protected readonly units = hasSaleUnits;
  protected readonly image = imageOf;
}
