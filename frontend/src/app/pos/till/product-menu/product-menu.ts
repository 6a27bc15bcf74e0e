import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { ChangeDetectionStrategy, Component, ElementRef, computed, effect, inject, input, output, signal, viewChild } from '@angular/core';
import { AuthService } from '../../../core/session/auth.service';
import { KitTopLayer } from '../../../shared';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../../domain/catalog/pos-catalog.service';
import { MENU_WIDTH, ProductMenuAction, placeMenu, productMenuEntries } from './product-menu-rules';

export interface ProductMenuRequest {
  product: CatalogProduct;
  x: number;
  y: number;
}

/** A product's actions at the pointer: arrows move (and wrap), Enter chooses, Escape or a click outside closes. */
@Component({
  selector: 'app-product-menu',
  imports: [KitTopLayer],
  // Keys reach the menu wherever the focus is while it is open.
  host: { '(document:keydown)': 'key($event)' },
  template: `
    @if (request(); as r) {
      <div class="pm__backdrop" [kitTopLayer]="r" (click)="closed.emit()" (contextmenu)="$event.preventDefault(); closed.emit()">
        <div #menu class="pm" role="menu" data-testid="product-menu" [style.left.px]="place().left" [style.top.px]="place().top"
          [style.width.px]="width" (click)="$event.stopPropagation()">
          <header class="pm__head">
            <b>{{ r.product.product_name }}</b>
            <span class="pm__price">السعر: {{ r.product.sale_price }}</span>
            @if (r.product.is_pos_visible === false) { <span class="pm__hidden" data-testid="product-menu-hidden">مخفيٌّ من نقطة البيع</span> }
          </header>
          @for (e of entries(); track e.action; let i = $index) {
            <button type="button" role="menuitem" class="pm__item" [class.is-active]="i === active()" [attr.data-testid]="'product-menu-' + e.action"
              (mouseenter)="active.set(i)" (click)="chosen.emit(e.action)">{{ e.label }}</button>
          }
        </div>
      </div>
    }
  `,
  styles: `
    .pm__backdrop { position: fixed; inset: 0; margin: 0; padding: 0; border: 0; width: 100vw; height: 100vh; max-width: none; max-height: none; background: transparent; }
    .pm { position: fixed; display: flex; flex-direction: column; padding: 4px; border: 1px solid var(--k-line); border-radius: 12px; background: var(--k-surface);
      box-shadow: 0 16px 40px rgb(0 0 0 / 18%); outline: none; }
    .pm__head { display: flex; flex-direction: column; gap: 2px; padding: 6px 10px 8px; border-bottom: 1px solid var(--k-line); margin-bottom: 4px; }
    .pm__price { color: var(--k-muted); font-size: 13px; }
    .pm__hidden { color: var(--k-warning, #b54708); font-size: 13px; }
    .pm__item { padding: 8px 10px; border: 0; border-radius: 8px; background: none; font: inherit; text-align: start; cursor: pointer; }
    .pm__item.is-active { background: var(--k-primary-soft); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProductMenu {
  readonly request = input<ProductMenuRequest | null>(null);
  readonly chosen = output<ProductMenuAction>();
  readonly closed = output<void>();
  private readonly auth = inject(AuthService);
  private readonly catalog = inject(PosCatalogService);
  private readonly settings = inject(StoreSettingsService);
  private readonly menu = viewChild<ElementRef<HTMLElement>>('menu');
  protected readonly width = MENU_WIDTH;
  protected readonly active = signal(0);
  protected readonly entries = computed(() => {
    const r = this.request();
    return r ? productMenuEntries(r.product, { can: (p) => this.auth.can(p), favorite: r.product.id !== undefined && this.catalog.favorites.isFavorite(r.product.id),
      inventoryOn: this.settings.settings().enableInventory }) : [];
  });
  private readonly height = signal(0);
  protected readonly place = computed(() => {
    const r = this.request();
    return r ? placeMenu(r.x, r.y, this.height(), { width: window.innerWidth, height: window.innerHeight }) : { left: 0, top: 0 };
  });

  constructor() {
    effect(() => {
      const el = this.menu()?.nativeElement;
      if (!el) return;
      this.active.set(0);
      // Measured once drawn, so a menu near the bottom moves above the pointer.
      this.height.set(el.offsetHeight);
    });
  }

  protected key(e: KeyboardEvent): void {
    if (!this.request()) return;
    const n = this.entries().length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (n) this.active.set((this.active() + (e.key === 'ArrowDown' ? 1 : -1) + n) % n);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const entry = this.entries()[this.active()];
      // After this key's dispatch: a question the entry asks must not take the same Enter as its answer.
      if (entry) setTimeout(() => this.chosen.emit(entry.action));
    } else if (e.key === 'Escape') {
      e.preventDefault();
      this.closed.emit();
    }
  }
}
