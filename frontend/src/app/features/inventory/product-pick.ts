import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, output, signal } from '@angular/core';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { ProductLookupIndex } from '../../domain/catalog/product-lookup-index';
import { ProductService } from '../../domain/products/product.service';

/** A product chosen by typing its name or barcode. */
@Component({
  selector: 'app-product-pick',
  template: `
    <input class="k-input" type="search" placeholder="ابحث عن صنف بالاسم أو الباركود" data-testid="pick-search" [value]="q()" (input)="q.set($any($event.target).value)" />
    @if (hits().length) {
      <ul class="pk" role="listbox">
        @for (p of hits(); track p.id) {
          <li><button type="button" class="pk__hit" data-testid="pick-hit" (click)="choose(p)">{{ p.product_name }} <small>{{ p.stock_quantity ?? '' }}</small></button></li>
        }
      </ul>
    }
  `,
  styles: `.pk { list-style: none; margin: 4px 0; padding: 0; border: 1px solid var(--k-line); border-radius: 8px; max-height: 220px; overflow: auto; background: var(--k-surface); }
    .pk__hit { width: 100%; text-align: start; border: 0; background: none; padding: 6px 10px; cursor: pointer; } .pk__hit:hover { background: var(--k-bg); }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProductPick {
  private readonly index = new ProductLookupIndex();
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);
  private readonly loaded = signal(0);
  protected readonly q = signal('');
  readonly picked = output<CatalogProduct>();
  protected readonly hits = computed(() => {
    this.loaded();
    return this.q().trim() ? this.index.search(this.q(), 8).filter((p) => p.is_variant_parent !== true && p.product_type !== 'service') : [];
  });

  constructor() {
    void inject(ProductService).getCatalogue().then((l) => {
      this.index.setProducts(l);
      this.loaded.update((n) => n + 1);
    }).catch(() => undefined);
  }

  /** Puts the cursor in the search field, brought into view. */
  focus(): void {
    const input = this.host.nativeElement.querySelector('input');
    input?.scrollIntoView({ block: 'center' });
    input?.focus();
  }

  protected choose(p: CatalogProduct): void {
    this.picked.emit(p);
    this.q.set('');
  }
}
