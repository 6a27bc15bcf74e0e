import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { takeUntilDestroyed } from '@angular/core/rxjs-interop';
import { FormsModule } from '@angular/forms';
import { RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { BusyActions, KitDialogService, LoadSequence, OfflineGate } from '../../shared';
import { CollectionData, CollectionDialog } from './collection-dialog';
import { TillClients } from '../../domain/clients/till-clients';
import { DetailsOutcome, OrderDetailsDialog } from './order-details-dialog';
import { BOARD_COLUMNS, STATUS_LABELS, messageText } from './online-order-rules';
import { OnlineOrdersService } from './online-orders.service';
import { Driver, Id, OnlineOrder, OrderStats, OrderStatus } from './online-order-types';
import { PrintSheetsDialog, SheetData } from './print-sheets-dialog';

/** The delivery board: figures, filters, the kanban and the table, and each order's next step. */
@Component({
  selector: 'app-online-orders',
  imports: [FormsModule, RouterLink, OfflineGate],
  styleUrls: ['../../shared/styles/order-forms.css', './online-orders.css'],
  template: `
    @if (!online()) {
      <app-offline-gate title="هذه الشاشة تتطلب اتصالاً بالخادم" description="طلبات الأونلاين تُقرأ وتُكتب على الخادم مباشرة." (retry)="reload()" />
    } @else {
      @if (arrival()) { <p class="k-alert k-alert--success" role="alert" data-testid="order-arrival">وصل طلب أونلاين وتوصيل جديد!</p> }
      @if (stats(); as st) {
        <div class="o-figures" data-testid="order-figures">
          <div><small>طلبات اليوم (الإجمالي {{ st.total_orders }})</small><b>{{ st.today_orders }}</b></div>
          <div><small>قيد التنفيذ (تجهيز {{ st.pending_count }} · جاهز {{ st.ready_count }} · مندوب {{ st.with_driver_count }})</small><b>{{ st.pending_count + st.ready_count + st.with_driver_count }}</b></div>
          <div><small>مبالغ قيد التحصيل (المبيعات {{ st.sold_count }})</small><b dir="ltr">{{ st.pending_collection }}</b></div>
        </div>
      }
      <div class="o-bar">
        <input class="k-input" data-testid="orders-search" placeholder="ابحث بالاسم، كود الطلب، الهاتف، أو العنوان..." [ngModel]="search()" (ngModelChange)="setFilter('search', $event)" />
        <select class="k-input" [ngModel]="status()" (ngModelChange)="setFilter('status', $event)">
          <option value="">جميع الحالات</option>
          @for (s of statuses; track s) { <option [value]="s">{{ statusLabel(s) }}</option> }
        </select>
        <select class="k-input" [ngModel]="driverFilter()" (ngModelChange)="setFilter('driver', $event)">
          <option value="">جميع المناديب</option>
          @for (d of drivers(); track d.id) { <option [value]="d.id">{{ d.name }}</option> }
        </select>
        <button type="button" class="btn" (click)="clearFilters()">تصفير الفلاتر</button>
        <button type="button" class="btn" [class.btn--primary]="view() === 'kanban'" (click)="view.set('kanban')">كانبان</button>
        <button type="button" class="btn" [class.btn--primary]="view() === 'table'" data-testid="view-table" (click)="view.set('table')">جدول</button>
        <button type="button" class="btn" (click)="pickList()">قائمة تجميع المخزن</button>
        @if (canManage()) { <a class="btn btn--primary" routerLink="/online-orders/new" data-testid="new-online-order">طلب جديد</a> }
      </div>
      @if (view() === 'kanban') {
        <div class="o-kanban">
          @for (c of columns; track c.title) {
            <section class="o-col" data-testid="board-column" [attr.data-status]="c.statuses[0]">
              <h3>{{ c.title }} <small>({{ inColumn(c.statuses).length }})</small></h3>
              @for (o of inColumn(c.statuses); track o.id) {
                <article class="o-card" data-testid="order-card" [attr.data-code]="o.order_code">
                  <b>{{ o.order_code }}</b> · {{ o.customer_name }}
                  <div class="muted"><a [href]="'tel:' + o.primary_phone" dir="ltr">{{ o.primary_phone }}</a> · {{ o.delivery_zone }}</div>
                  <div>{{ o.driver_name || 'غير مسند' }} · <b dir="ltr">{{ o.total_amount }}</b></div>
                  @if (o.status === 'postponed' && o.postponed_reason) { <div class="muted">{{ o.postponed_reason }}</div> }
                  @if (o.status === 'returned' && o.cancellation_reason) { <div class="muted">{{ o.cancellation_reason }}</div> }
                  <div class="o-actions">
                    <button type="button" class="btn btn--small" data-testid="order-details-open" (click)="details(o)">التفاصيل</button>
                    @if (o.status === 'pending' || o.status === 'ready') { <button type="button" class="btn btn--small" (click)="slip(o)">البوليصة</button> }
                    @if (o.status === 'pending' && canManage()) { <button type="button" class="btn btn--small btn--primary" data-testid="order-pack" [disabled]="busy.isBusy('o' + o.id)" (click)="pack(o)">تغليف</button> }
                    @if (o.status === 'with_driver' && canManage()) {
                      <button type="button" class="btn btn--small btn--primary" data-testid="order-collect" (click)="collect(o)">تسليم وتحصيل</button>
                      <button type="button" class="btn btn--small" (click)="postpone(o)">تأجيل</button>
                    }
                    <a class="btn btn--small" [href]="whatsapp(o)" target="_blank" rel="noopener">واتساب</a>
                  </div>
                </article>
              } @empty { <p class="muted">{{ c.empty }}</p> }
            </section>
          }
        </div>
      } @else {
        <div class="o-bar">
          <select class="k-input" aria-label="السائق" [(ngModel)]="bulkDriver"><option [ngValue]="null">اختر السائق</option>@for (d of drivers(); track d.id) { <option [ngValue]="d.id">{{ d.name }}</option> }</select>
          <button type="button" class="btn" data-testid="bulk-assign" [disabled]="!selected().size || busy.isBusy('bulk')" (click)="bulkAssign()">إسناد جماعي للمندوب ({{ selected().size }})</button>
        </div>
        <table class="s-table" data-testid="orders-table">
          <thead><tr><th><input type="checkbox" aria-label="تحديد الكل" [checked]="allSelected()" (change)="selectAll($any($event.target).checked)" /></th><th>الطلب</th><th>الزبون</th><th>الحالة</th><th>المندوب</th><th>المبلغ</th><th></th></tr></thead>
          <tbody>
            @for (o of orders(); track o.id) {
              <tr data-testid="order-row" [attr.data-code]="o.order_code">
                <td><input type="checkbox" data-testid="order-select" [checked]="selected().has(o.id)" (change)="toggle(o.id)" /></td>
                <td>{{ o.order_code }}</td><td>{{ o.customer_name }}</td><td>{{ statusLabel(o.status) }}</td><td>{{ o.driver_name || 'غير مسند' }}</td><td dir="ltr">{{ o.total_amount }}</td>
                <td><button type="button" class="btn btn--small" (click)="details(o)">التفاصيل</button>
                  @if ((o.status === 'pending' || o.status === 'with_driver') && canManage()) { <button type="button" class="btn btn--small" (click)="collect(o)">تحصيل</button> }</td>
              </tr>
            }
          </tbody>
        </table>
      }
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OnlineOrdersComponent {
  private readonly api = inject(OnlineOrdersService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly dialogs = inject(KitDialogService);
  private readonly sounds = inject(SoundService);
  private readonly settings = inject(StoreSettingsService);
  private readonly payment = inject(PosPaymentService);
  private readonly clients = inject(TillClients);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly busy = new BusyActions();
  private readonly loads = new LoadSequence();
  protected readonly columns = BOARD_COLUMNS;
  protected readonly statuses = Object.keys(STATUS_LABELS) as OrderStatus[];
  protected readonly orders = signal<OnlineOrder[]>([]);
  protected readonly stats = signal<OrderStats | null>(null);
  protected readonly drivers = signal<Driver[]>([]);
  protected readonly view = signal<'kanban' | 'table'>('kanban');
  protected readonly search = signal('');
  protected readonly status = signal('');
  protected readonly driverFilter = signal('');
  protected readonly selected = signal<ReadonlySet<Id>>(new Set());
  protected readonly arrival = signal(false);
  protected bulkDriver: Id | null = null;
  protected readonly canManage = computed(() => this.auth.can('online_orders.manage'));
  protected readonly allSelected = computed(() => this.orders().length > 0 && this.orders().every((o) => this.selected().has(o.id)));
  private searchTimer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    void this.reload();
    void this.api.getDrivers({ is_active: 'true' }).then((d) => this.drivers.set(d), () => undefined);
    void this.payment.load();
    void this.clients.load();
    this.api.changes$.pipe(takeUntilDestroyed()).subscribe((e) => {
      if (e.action === 'created') {
        this.sounds.play('alert');
        this.arrival.set(true);
        setTimeout(() => this.arrival.set(false), 8000);
      }
      if (this.online()) void this.reload();
    });
  }

  /** Orders and figures with the current filters; only the newest answer is shown. */
  async reload(): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const [orders, stats] = await Promise.all([
        this.api.getOrders({ search: this.search().trim(), status: this.status(), driver: this.driverFilter() }), this.api.loadStats(),
      ]);
      if (!this.loads.isCurrent(ticket)) return;
      this.orders.set(orders);
      this.stats.set(stats);
    } catch {
      if (this.loads.isCurrent(ticket)) this.notices.error('فشل تحميل قائمة الطلبات');
    }
  }

  protected setFilter(key: 'search' | 'status' | 'driver', value: string): void {
    (key === 'search' ? this.search : key === 'status' ? this.status : this.driverFilter).set(value ?? '');
    if (this.searchTimer) clearTimeout(this.searchTimer);
    this.searchTimer = setTimeout(() => void this.reload(), key === 'search' ? 250 : 0);
  }

  protected clearFilters(): void {
    this.search.set('');
    this.status.set('');
    this.driverFilter.set('');
    void this.reload();
  }

  protected statusLabel(s: OrderStatus): string {
    return STATUS_LABELS[s] ?? s;
  }

  protected inColumn(statuses: OrderStatus[]): OnlineOrder[] {
    return this.orders().filter((o) => statuses.includes(o.status));
  }

  protected whatsapp(o: OnlineOrder): string {
    return `https://wa.me/${o.primary_phone.replace(/\D/g, '')}?text=${encodeURIComponent(messageText(o.order_code))}`;
  }

  protected toggle(id: Id): void {
    const next = new Set(this.selected());
    if (next.has(id)) next.delete(id);
    else next.add(id);
    this.selected.set(next);
  }

  protected selectAll(on: boolean): void {
    this.selected.set(on ? new Set(this.orders().map((o) => o.id)) : new Set());
  }

  protected async details(o: OnlineOrder): Promise<void> {
    const outcome = await this.dialogs.open<DetailsOutcome>(OrderDetailsDialog, { order: o, drivers: this.drivers() });
    if (outcome === 'collect') await this.collect(o);
    else if (outcome === 'cancel') await this.cancel(o);
    else if (outcome === 'slip') await this.slip(o);
    else if (outcome === 'changed') await this.reload();
  }

  protected async pack(o: OnlineOrder): Promise<void> {
    await this.busy.run('o' + o.id, async () => {
      try {
        await this.api.markReady(o.id);
        this.notices.success(`تم تجهيز وتغليف الطلب رقم ${o.order_code} بنجاح`);
        await this.reload();
      } catch {
        this.notices.error('فشل تحديث حالة الطلب إلى جاهز للشحن');
      }
    });
  }

  protected async postpone(o: OnlineOrder): Promise<void> {
    const a = await this.confirm.confirm({ title: 'تأجيل موعد تسليم الطلب', inputPlaceholder: 'سبب التأجيل', inputValue: 'بناءً على طلب العميل', confirmLabel: 'تأجيل' });
    if (a.choice !== 'confirm') return;
    await this.busy.run('o' + o.id, async () => {
      try {
        await this.api.postponeOrder(o.id, a.input || 'بناءً على طلب العميل', null);
        this.notices.success(`تم تأجيل الطلب رقم ${o.order_code}`);
        await this.reload();
      } catch {
        this.notices.error('فشل تأجيل الطلب');
      }
    });
  }

  protected async cancel(o: OnlineOrder): Promise<void> {
    const a = await this.confirm.confirm({ title: 'إلغاء الطلب وعكس حجز المخزون', inputPlaceholder: 'السبب (اختياري)', type: 'error', confirmLabel: 'إلغاء الطلب' });
    if (a.choice !== 'confirm') return;
    await this.busy.run('o' + o.id, async () => {
      try {
        await this.api.cancelOrder(o.id, a.input);
        this.notices.success(`تم إلغاء الطلب رقم ${o.order_code} وفك حجز المخزون فوراً`);
        await this.reload();
      } catch {
        this.notices.error('فشل إلغاء الطلب');
      }
    });
  }

  protected async collect(o: OnlineOrder): Promise<void> {
    const funds = this.payment.posFunds();
    const data: CollectionData = {
      order: o, decimals: this.settings.shopDecimals(), funds, defaultFund: this.payment.cashFunds()[0]?.id ?? null, clients: this.clients.clients(),
    };
    const serial = await this.dialogs.open<string>(CollectionDialog, data);
    if (serial !== undefined) await this.reload();
  }

  protected async bulkAssign(): Promise<void> {
    if (this.bulkDriver === null) {
      this.notices.error('يرجى اختيار السائق');
      return;
    }
    const driver = this.bulkDriver;
    await this.busy.run('bulk', async () => {
      try {
        const r = await this.api.bulkAssign([...this.selected()], driver);
        this.notices.success(`تم إسناد ${r.updated_count} طلبات للسائق بنجاح`);
        this.selected.set(new Set());
        await this.reload();
      } catch {
        this.notices.error('فشل الإسناد الجماعي');
      }
    });
  }

  protected async pickList(): Promise<void> {
    try {
      const list = await this.api.getBatchPickList([...this.selected()]);
      await this.dialogs.open(PrintSheetsDialog, { kind: 'pick_list', list } satisfies SheetData);
    } catch {
      this.notices.error('فشل استخراج قائمة جمع المستودع');
    }
  }

  protected async slip(o: OnlineOrder): Promise<void> {
    try {
      const slip = await this.api.getPackingSlip(o.id);
      await this.dialogs.open(PrintSheetsDialog, { kind: 'packing_slip', slip } satisfies SheetData);
    } catch {
      this.notices.error('فشل استخراج بوليصة الشحن');
    }
  }
}
