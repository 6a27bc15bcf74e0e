import { ChangeDetectionStrategy, Component, computed, input, output, signal } from '@angular/core';
import { ITEM_STATUS_LABELS, TILL_ITEM_GROUPS, orderedItems } from './restaurant-rules';
import { OrderItem } from './restaurant-types';

export type ItemAction = 'plus' | 'minus' | 'note' | 'remove' | 'served';

/** An order's items with their states and, where allowed, their actions. */
@Component({
  selector: 'app-order-items',
  styleUrl: './restaurant.css',
  host: { style: 'padding: 0' },
  template: `
    @if (grouped()) {
      <nav class="r-chips">
        @for (g of groups(); track g.key) {
          <button type="button" class="chip" [class.chip--on]="!isCollapsed(g.key)" [attr.data-testid]="'item-group-' + g.key" (click)="flip(g.key)">{{ g.label }} ({{ g.items.length }})</button>
        }
      </nav>
    }
    <ul class="r-items" data-testid="order-items">
      @for (i of shown(); track i.id) {
        <li class="r-item" [class.r-item--void]="i.status === 'void'" data-testid="order-item" [attr.data-status]="i.status">
          <span>
            <b>{{ i.product_name }}</b> × {{ i.quantity }}
            <span class="r-badge" [class.r-badge--ready]="i.status === 'ready'" [class.r-badge--draft]="i.status === 'draft'" data-testid="order-item-status">{{ label(i) }}</span>
            @if (i.modifiers.length) { <div class="r-item__mods">+ {{ i.modifiers.join(' · ') }}</div> }
            @if (i.note) { <div class="r-item__mods">※ {{ i.note }}</div> }
            @if (i.void_reason) { <div class="r-item__mods">سبب الإلغاء: {{ i.void_reason }}</div> }
          </span>
          <b dir="ltr">{{ i.total_price }}</b>
          <span class="r-row" style="grid-column: 1 / -1">
            @if (i.status === 'ready' && canServe()) { <button type="button" class="btn btn--small btn--primary" data-testid="item-served" (click)="act.emit({ item: i, action: 'served' })">تسليم</button> }
            @if (touchable(i)) {
              @if (i.status === 'draft') {
                <button type="button" class="btn btn--small" aria-label="زيادة" (click)="act.emit({ item: i, action: 'plus' })">+</button>
                <button type="button" class="btn btn--small" aria-label="إنقاص" (click)="act.emit({ item: i, action: 'minus' })">−</button>
                <button type="button" class="btn btn--small" (click)="act.emit({ item: i, action: 'note' })">ملاحظة</button>
              }
              <button type="button" class="btn btn--small btn--danger" data-testid="item-remove" (click)="act.emit({ item: i, action: 'remove' })">{{ i.status === 'draft' ? 'حذف' : 'إلغاء' }}</button>
            }
          </span>
        </li>
      } @empty {
        <li class="muted">لا أصناف بعد — اختر من القائمة.</li>
      }
    </ul>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OrderItemsComponent {
  readonly list = input.required<OrderItem[]>();
  readonly writable = input(false);
  readonly canVoid = input(false);
  readonly canServe = input(false);
  readonly readyLabel = input('جاهز');
  readonly act = output<{ item: OrderItem; action: ItemAction }>();
  /** The till groups the items by state, served and void ones folded at first. */
  readonly grouped = input(false);
  protected readonly items = computed(() => orderedItems(this.list()));
  private readonly collapsed = signal<ReadonlySet<string>>(new Set(TILL_ITEM_GROUPS.filter((g) => g.collapsed).map((g) => g.key)));
  protected readonly groups = computed(() => TILL_ITEM_GROUPS.map((g) => ({ ...g, items: this.items().filter((i) => g.statuses.includes(i.status)) })));
  protected readonly shown = computed(() => {
    if (!this.grouped()) return this.items();
    return this.groups().filter((g) => !this.collapsed().has(g.key)).flatMap((g) => g.items);
  });

  protected isCollapsed(key: string): boolean {
    return this.collapsed().has(key);
  }

  protected flip(key: string): void {
    const next = new Set(this.collapsed());
    if (next.has(key)) next.delete(key);
    else next.add(key);
    this.collapsed.set(next);
  }

  protected label(i: OrderItem): string {
    return i.status === 'ready' ? this.readyLabel() : ITEM_STATUS_LABELS[i.status] ?? i.status;
  }

  /** An item can be touched on a writable order when it is not void, and a draft or the user may void. */
  protected touchable(i: OrderItem): boolean {
    return this.writable() && i.status !== 'void' && (i.status === 'draft' || this.canVoid());
  }
}
