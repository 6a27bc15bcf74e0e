import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute } from '@angular/router';
import { BusyActions } from '../../shared';
import { serverError } from './restaurant-rules';
import { RestaurantService } from './restaurant.service';
import { Id, PublicMenu } from './restaurant-types';

/** The menu a guest opens from the table's QR label, without signing in. */
@Component({
  selector: 'app-public-menu',
  imports: [FormsModule],
  styleUrl: './restaurant.css',
  host: { dir: 'rtl', lang: 'ar' },
  template: `
    @if (menu(); as m) {
      <header class="r-head">
        <h1>{{ m.store.name }}</h1>
        <span data-testid="menu-table">{{ m.table.area_name }} — طاولة {{ m.table.label }}</span>
      </header>
      @if (sent(); as s) {
        <p class="k-alert k-alert--success" role="status" data-testid="menu-sent"><b>{{ s }}</b><br />القرسون في الطريق إليك.</p>
      }
      @if (failure(); as f) { <p class="k-alert k-alert--error" role="alert" data-testid="menu-failure">{{ f }}</p> }
      <nav class="r-chips">
        <button type="button" class="chip" [class.chip--on]="category() === null" (click)="category.set(null)">الكل</button>
        @for (c of m.categories; track c.id) { <button type="button" class="chip" [class.chip--on]="category() === c.id" (click)="category.set(c.id)">{{ c.name }}</button> }
      </nav>
      <ul class="r-items">
        @for (i of shown(); track i.id) {
          <li class="r-item" data-testid="menu-item">
            <span><b>{{ i.product_name }}</b><div class="r-item__mods" dir="rtl">{{ i.sale_price }} / {{ i.unit }}</div></span>
            @if (m.ordering_enabled) {
              <span class="r-row">
                <button type="button" class="btn btn--small" aria-label="إنقاص" (click)="change(i.id, -1)">−</button>
                <b data-testid="menu-qty">{{ count(i.id) }}</b>
                <button type="button" class="btn btn--small" aria-label="زيادة" data-testid="menu-plus" (click)="change(i.id, 1)">+</button>
              </span>
            }
          </li>
        }
      </ul>
      @if (m.ordering_enabled) {
        <div class="r-panel">
          <label class="r-row">اسمك (اختياري) <input class="k-input" data-testid="menu-guest" [(ngModel)]="guest" maxlength="60" /></label>
          <button type="button" class="btn btn--primary" data-testid="menu-send" [disabled]="!total() || busy.isBusy('send')" (click)="send()">إرسال الطلب للقرسون ({{ total() }})</button>
        </div>
      }
    } @else if (error(); as e) {
      <p class="k-alert k-alert--error" role="alert" data-testid="menu-error"><b>{{ e }}</b><br />تأكّد من مسح الباركود الموجود على طاولتك.</p>
    } @else {
      <p class="muted">جارٍ فتح القائمة…</p>
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PublicMenuComponent {
  private readonly api = inject(RestaurantService);
  private readonly token = inject(ActivatedRoute).snapshot.paramMap.get('token') ?? '';
  protected readonly busy = new BusyActions();
  protected readonly menu = signal<PublicMenu | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly sent = signal<string | null>(null);
  protected readonly failure = signal<string | null>(null);
  protected readonly category = signal<Id | null>(null);
  private readonly quantities = signal<ReadonlyMap<string, number>>(new Map());
  protected guest = '';
  protected readonly shown = computed(() => (this.menu()?.items ?? []).filter((i) => this.category() === null || String(i.category_id) === String(this.category())));
  protected readonly total = computed(() => [...this.quantities().values()].reduce((s, q) => s + q, 0));

  constructor() {
    this.api.getPublicMenu(this.token).then((m) => this.menu.set(m), (e) => this.error.set(serverError(e, 'تعذّر فتح القائمة')));
  }

  protected count(id: Id): number {
    return this.quantities().get(String(id)) ?? 0;
  }

  /** A count reaching zero takes the dish off the order. */
  protected change(id: Id, by: 1 | -1): void {
    const next = new Map(this.quantities());
    const q = (next.get(String(id)) ?? 0) + by;
    if (q <= 0) next.delete(String(id));
    else next.set(String(id), q);
    this.quantities.set(next);
  }

  protected async send(): Promise<void> {
    await this.busy.run('send', async () => {
      const items = [...this.quantities()].map(([product, quantity]) => ({ product, quantity }));
      try {
        const r = await this.api.sendPublicOrder(this.token, { items, guest_name: this.guest.trim() });
        this.failure.set(null);
        this.sent.set(r?.message || 'وصل طلبك');
        this.quantities.set(new Map());
      } catch (e) {
        this.sent.set(null);
        this.failure.set(serverError(e, 'تعذّر إرسال الطلب'));
      }
    });
  }
}
