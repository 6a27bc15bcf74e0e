import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CatalogProduct, additionalBarcodes, productUnits } from '../../domain/catalog/catalog-product';
import { ProductLookupIndex } from '../../domain/catalog/product-lookup-index';
import { CODE128_NOT_ASCII, code128, code128Modules } from './barcodes';
import { ProductService } from '../../domain/products/product.service';

export const COPIES_MIN = 1;
export const COPIES_MAX = 500;
export const COPIES_TEXT = `عدد النسخ من ${COPIES_MIN} إلى ${COPIES_MAX}.`;

interface QueueItem {
  product: CatalogProduct;
  barcode: string;
  copies: number;
  error: string | null;
}

interface Bars {
  width: number;
  rects: { x: number; w: number }[];
}

/** Bar rectangles of a code, in modules (with a quiet zone of 10 each side); null when it cannot be drawn. */
export function barsOf(text: string): Bars | null {
  const symbol = code128(text);
  if (!symbol) return null;
  const widths = code128Modules(symbol);
  const rects: { x: number; w: number }[] = [];
  let x = 10;
  widths.forEach((w, i) => {
    if (i % 2 === 0) rects.push({ x, w });
    x += w;
  });
  return { width: x + 10, rects };
}

/** Barcode labels: a print queue of products with copies, options and three sizes, printed with the page's print. */
@Component({
  selector: 'app-labels-tab',
  template: `
    <div class="p-card lb-tools">
      <input class="k-input p-search" type="search" placeholder="ابحث عن صنف لإضافته" data-testid="labels-search" [value]="q()" (input)="q.set($any($event.target).value)" />
      @if (hits().length) {
        <ul class="lb-hits">
          @for (p of hits(); track p.id) { <li><button type="button" class="btn btn--small" data-testid="labels-hit" (click)="add(p)">{{ p.product_name }}</button></li> }
        </ul>
      }
      <div class="p-row">
        <label class="p-row"><input type="checkbox" data-testid="labels-price" [checked]="showPrice()" (change)="showPrice.set(!showPrice())" /> السعر</label>
        <label class="p-row"><input type="checkbox" data-testid="labels-store" [checked]="showStore()" (change)="showStore.set(!showStore())" /> اسم المتجر</label>
        <input class="k-input" data-testid="labels-store-name" [value]="store()" (input)="store.set($any($event.target).value)" />
        <label class="p-row"><input type="checkbox" data-testid="labels-number" [checked]="showNumber()" (change)="showNumber.set(!showNumber())" /> رقم الباركود</label>
        <select class="k-input" data-testid="labels-size" [value]="size()" (change)="size.set($any($event.target).value)">
          <option value="small">صغير</option><option value="medium">متوسط</option><option value="large">كبير</option>
        </select>
        <button type="button" class="btn btn--primary" data-testid="labels-print" [disabled]="!printable()" (click)="print()">طباعة</button>
      </div>
    </div>
    <table class="kit-plain-table" data-testid="labels-queue">
      <thead><tr><th>الصنف</th><th>الباركود</th><th class="num">النسخ</th><th></th></tr></thead>
      <tbody>
        @for (item of queue(); track item.product.id; let i = $index) {
          <tr data-testid="label-row">
            <td>{{ item.product.product_name }}</td>
            <td><select class="k-input" data-testid="label-barcode" [value]="item.barcode" (change)="setBarcode(i, $any($event.target).value)">
              @for (c of codesOf(item.product); track c) { <option [value]="c">{{ c }}</option> }
            </select>
              @if (!bars(item.barcode)) { <p class="p-error" data-testid="label-error">{{ notAscii }}</p> }</td>
            <td class="num"><input class="k-input lb-copies" inputmode="numeric" data-testid="label-copies" [value]="item.copies" (change)="setCopies(i, $any($event.target))" />
              @if (item.error) { <p class="p-error" data-testid="label-copies-error">{{ item.error }}</p> }</td>
            <td><button type="button" class="btn btn--small" (click)="remove(i)">حذف</button></td>
          </tr>
        }
      </tbody>
    </table>
    <div class="lb-sheet lb-sheet--{{ size() }}" data-testid="labels-sheet">
      @for (item of queue(); track item.product.id) {
        @if (bars(item.barcode); as b) {
          @for (n of copiesOf(item); track n) {
            <figure class="lb-label" data-testid="label">
              @if (showStore()) { <figcaption class="lb-store">{{ store() }}</figcaption> }
              <div class="lb-name">{{ item.product.product_name }}</div>
              <svg class="lb-bars" [attr.viewBox]="'0 0 ' + b.width + ' 40'" preserveAspectRatio="none" role="img" [attr.aria-label]="item.barcode">
                @for (r of b.rects; track r.x) { <rect [attr.x]="r.x" y="0" [attr.width]="r.w" height="40" /> }
              </svg>
              @if (showNumber()) { <div class="lb-code" dir="ltr">{{ item.barcode }}</div> }
              @if (showPrice()) { <div class="lb-price">{{ price(item.product) }}</div> }
            </figure>
          }
        }
      }
    </div>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './labels-tab.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LabelsTabComponent {
  private readonly products = inject(ProductService);
  private readonly settings = inject(StoreSettingsService);
  private readonly index = new ProductLookupIndex();
  private readonly loaded = signal(0);
  protected readonly notAscii = CODE128_NOT_ASCII;
  protected readonly q = signal('');
  protected readonly queue = signal<QueueItem[]>([]);
  protected readonly showPrice = signal(true);
  protected readonly showStore = signal(true);
  protected readonly showNumber = signal(true);
  protected readonly store = signal(this.settings.settings().name || 'المتجر');
  protected readonly size = signal<'small' | 'medium' | 'large'>('medium');
  protected readonly hits = computed(() => {
    this.loaded();
    return this.q().trim() ? this.index.search(this.q(), 8).filter((p) => p.is_variant_parent !== true) : [];
  });
  protected readonly printable = computed(() => this.queue().some((i) => !i.error && barsOf(i.barcode)));

  constructor() {
    void this.products.getCatalogue().then((l) => {
      this.index.setProducts(l);
      this.loaded.update((n) => n + 1);
    }).catch(() => undefined);
  }

  protected codesOf(p: CatalogProduct): string[] {
    return [String(p.barcode ?? ''), ...additionalBarcodes(p), ...productUnits(p).map((u) => String(u.barcode ?? ''))].filter(Boolean);
  }

  protected bars(code: string): Bars | null {
    return barsOf(code);
  }

  /** Adding a product already queued adds one copy. */
  protected add(p: CatalogProduct): void {
    const at = this.queue().findIndex((i) => i.product.id === p.id);
    if (at >= 0) this.queue.update((q) => q.map((i, j) => (j === at ? { ...i, copies: Math.min(COPIES_MAX, i.copies + 1) } : i)));
    else this.queue.update((q) => [...q, { product: p, barcode: this.codesOf(p)[0] ?? '', copies: 1, error: null }]);
    this.q.set('');
  }

  protected setBarcode(i: number, code: string): void {
    this.queue.update((q) => q.map((x, j) => (j === i ? { ...x, barcode: code } : x)));
  }

  /** A count outside 1..500 is refused with its text; the count kept is the nearest allowed. */
  protected setCopies(i: number, input: HTMLInputElement): void {
    const n = Number(input.value);
    const ok = Number.isInteger(n) && n >= COPIES_MIN && n <= COPIES_MAX;
    const clamped = Number.isFinite(n) ? Math.min(COPIES_MAX, Math.max(COPIES_MIN, Math.round(n))) : COPIES_MIN;
    this.queue.update((q) => q.map((x, j) => (j === i ? { ...x, copies: clamped, error: ok ? null : COPIES_TEXT } : x)));
    input.value = String(clamped);
  }

  protected remove(i: number): void {
    this.queue.update((q) => q.filter((_, j) => j !== i));
  }

  protected copiesOf(item: QueueItem): number[] {
    return Array.from({ length: item.copies }, (_, n) => n);
  }

  protected price(p: CatalogProduct): string {
    return moneyToText(toThousandthsOr(p.sale_price, 0), this.settings.shopDecimals());
  }

  protected print(): void {
    document.body.classList.add('k-printing-labels');
    window.print();
    document.body.classList.remove('k-printing-labels');
  }
}
