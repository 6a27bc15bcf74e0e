import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { BusyActions, LoadSequence } from '../../shared';
import { serverError } from './restaurant-rules';
import { RestaurantService } from './restaurant.service';
import { SelfOrderRequest, TableOrder } from './restaurant-types';
import { onChanges } from './screen-clock';

/** The waiter's open orders and the guests' orders waiting for a waiter. */
@Component({
  selector: 'app-my-tables',
  styleUrl: './restaurant.css',
  template: `
    <header class="r-head"><h1>طاولاتي</h1><span class="muted" data-testid="my-count">{{ orders().length }} طاولة مفتوحة باسمك</span></header>
    <div class="r-grid">
      @for (o of orders(); track o.id) {
        <button type="button" class="r-table r-table--occupied" data-testid="my-order" (click)="open(o)">
          <span class="r-table__label">{{ o.table_label || 'سفري' }}</span>
          <span class="muted">{{ o.area_name }}</span>
          <span>{{ o.order_code }} · {{ o.guests_count }} ضيف · {{ o.items.length }} بند @if (o.status === 'closing') { · طلب الحساب }</span>
          <b dir="ltr">{{ o.total_amount }}</b>
        </button>
      }
    </div>
    <h2>طلبات وصلت من الزبائن ({{ requests().length }})</h2>
    @for (r of requests(); track r.id) {
      <article class="r-panel" data-testid="self-order">
        <b>{{ r.area_name }} — طاولة {{ r.table_label }}</b> @if (r.guest_name) { <span class="muted">{{ r.guest_name }}</span> }
        <ul class="r-items">@for (i of r.items; track $index) { <li>{{ i.quantity }} × {{ i.product_name }}</li> }</ul>
        <div class="r-row">
          <button type="button" class="btn btn--primary" data-testid="self-order-accept" [disabled]="busy.isBusy('r' + r.id)" (click)="accept(r)">اعتماد وإضافته للطاولة</button>
          <button type="button" class="btn btn--danger" [disabled]="busy.isBusy('r' + r.id)" (click)="reject(r)">رفض</button>
        </div>
      </article>
    } @empty { <p class="muted">لا طلبات بانتظارك.</p> }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class MyTablesComponent {
  private readonly api = inject(RestaurantService);
  private readonly router = inject(Router);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly busy = new BusyActions();
  private readonly loads = new LoadSequence();
  protected readonly orders = signal<TableOrder[]>([]);
  protected readonly requests = signal<SelfOrderRequest[]>([]);

  constructor() {
    void this.load();
    onChanges(this.api.changes$, () => void this.load());
  }

  private async load(): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const [orders, requests] = await Promise.all([this.api.getMyOrders(), this.api.getSelfOrders()]);
      if (!this.loads.isCurrent(ticket)) return;
      this.orders.set(orders);
      this.requests.set(requests);
    } catch {
      /* the lists shown stay */
    }
  }

  /** A takeaway order has no table to open. */
  protected open(o: TableOrder): void {
    if (o.table !== null) void this.router.navigate(['/restaurant/order', o.table]);
  }

  protected async accept(r: SelfOrderRequest): Promise<void> {
    await this.busy.run('r' + r.id, async () => {
      try {
        const { table } = await this.api.acceptSelfOrder(r.id);
        this.notices.success('اعتُمد الطلب وأُضيف إلى الطاولة');
        void this.router.navigate(['/restaurant/order', table]);
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر اعتماد الطلب'));
      }
    });
  }

  protected async reject(r: SelfOrderRequest): Promise<void> {
    const a = await this.confirm.confirm({ title: 'رفض طلب الزبون', message: 'يُرفض الطلب ويظهر للزبون أنه لم يُعتمد.', type: 'warning', confirmLabel: 'رفض' });
    if (a.choice !== 'confirm') return;
    await this.busy.run('r' + r.id, async () => {
      try {
        await this.api.rejectSelfOrder(r.id, 'غير متاح حالياً');
        await this.load();
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر رفض الطلب'));
      }
    });
  }
}
