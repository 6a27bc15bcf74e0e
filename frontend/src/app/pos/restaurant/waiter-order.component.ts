import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { PosCatalogGridComponent } from '../catalog/catalog-grid.component';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { KitDialogService, LoadSequence } from '../../shared';
import { ItemAction, OrderItemsComponent } from './order-items.component';
import { OrderEditing, WAITER_TEXTS } from './order-editing';
import { isMine, isSentItem, serverError } from './restaurant-rules';
import { RestaurantPrinting } from './restaurant-printing';
import { RestaurantService } from './restaurant.service';
import { DiningTable, Id, ModifierGroup, OrderItem, RestaurantSettings, TableOrder } from './restaurant-types';
import { onChanges } from './screen-clock';

const SHARED_ROOM = 'شاشات الصالة تحتاج اتصالاً: الطاولة الواحدة يشترك فيها أكثر من قرسون، ولا يصحّ أن يحرّرها اثنان بلا علم أحدهما بالآخر.';

/** A table's order at the waiter's hands: dishes, rounds, the bill, and handing the table on. */
@Component({
  selector: 'app-waiter-order',
  imports: [FormsModule, PosCatalogGridComponent, OrderItemsComponent],
  styleUrl: './restaurant.css',
  template: `
    @if (order(); as o) {
      <header class="r-head">
        <h1>طاولة {{ o.table_label || 'سفري' }} <small class="muted">{{ o.area_name }} · {{ o.order_code }}</small></h1>
        <span class="muted">{{ o.waiter_name }} · {{ o.guests_count }} ضيف @if (o.status === 'closing') { · <b>طُلب الحساب</b> }</span>
        <button type="button" class="btn" (click)="back()">الصالة</button>
      </header>
      @if (refusal(); as r) {
        <p class="r-banner" role="status" data-testid="order-readonly"><b>{{ r.title }}</b><br />{{ r.detail }}</p>
      }
      <div class="r-split">
        @if (writable()) { <app-pos-catalog-grid [restaurantMode]="true" (productSelected)="add($event)" /> } @else { <div></div> }
        <section class="r-panel" aria-label="الطلب">
          <app-order-items [list]="o.items" [writable]="writable()" [canVoid]="canVoid()" [canServe]="online()" (act)="act($event.item, $event.action)" />
          <div class="r-totals" data-testid="order-totals">
            <span>المجموع</span><span dir="ltr">{{ o.subtotal }}</span>
            @if (servicePercent() > 0) { <span>الخدمة ({{ o.service_charge_percent }}%)</span><span dir="ltr">{{ o.service_charge_amount }}</span> }
            <span>المطلوب</span><b dir="ltr" data-testid="order-total">{{ o.total_amount }}</b>
          </div>
          <div class="r-row">
            <button type="button" class="btn btn--primary" data-testid="send-round" [disabled]="!writable() || !hasDrafts() || edit.busy.isBusy('send')" (click)="send()">إرسال للمطبخ</button>
            <button type="button" class="btn" [disabled]="!online()" (click)="printPreBill()">حساب مبدئي</button>
            <button type="button" class="btn" data-testid="request-bill" [disabled]="!writable() || o.status !== 'open'" (click)="requestBill()">طلب الحساب</button>
            <button type="button" class="btn" data-testid="pay-at-till" (click)="payAtTill()">الدفع في الكاشير</button>
          </div>
          @if (writable()) {
            <div class="r-row">
              <label>الضيوف <input class="k-input" type="number" min="1" style="width: 70px" [ngModel]="o.guests_count" (change)="setGuests($any($event.target).value)" /></label>
              <select class="k-input" aria-label="نقل إلى طاولة" [(ngModel)]="targetTable">
                <option [ngValue]="null">نقل إلى طاولة…</option>
                @for (t of freeTables(); track t.id) { <option [ngValue]="t.id">{{ t.label }} — {{ t.area_name }}</option> }
              </select>
              <button type="button" class="btn btn--small" (click)="moveTable()">نقل</button>
              <select class="k-input" aria-label="تسليم لقرسون" [(ngModel)]="targetWaiter">
                <option [ngValue]="null">تسليم لقرسون…</option>
                @for (w of otherWaiters(); track w.id) { <option [ngValue]="w.id">{{ w.full_name }}</option> }
              </select>
              <button type="button" class="btn btn--small" (click)="handOver()">تسليم</button>
              @if (mergeable().length) {
                <select class="k-input" aria-label="دمج طلب" data-testid="waiter-merge" (change)="merge($any($event.target).value); $any($event.target).value = ''">
                  <option value="">دمج طلب آخر…</option>
                  @for (m of mergeable(); track m.id) { <option [value]="m.id">{{ m.label }}</option> }
                </select>
              }
              <button type="button" class="btn btn--small" data-testid="waiter-split" [disabled]="edit.busy.isBusy('split')" (click)="split()">فصل حساب</button>
              <button type="button" class="btn btn--small btn--danger" [disabled]="cancelBlocked() !== null" [attr.title]="cancelBlocked()" (click)="cancel()">إلغاء الطلب</button>
            </div>
          }
        </section>
      </div>
    } @else {
      <p class="muted">جارٍ قراءة الطلب…</p>
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class WaiterOrderComponent {
  private readonly api = inject(RestaurantService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  private readonly catalog = inject(PosCatalogService);
  private readonly printing = inject(RestaurantPrinting);
  protected readonly online = inject(ReachabilityService).isOnline;
  private readonly tableId = inject(ActivatedRoute).snapshot.paramMap.get('tableId') ?? '';
  private readonly loads = new LoadSequence();
  private readonly groups = signal<ModifierGroup[]>([]);
  private readonly settings = signal<RestaurantSettings | null>(null);
  private readonly tables = signal<DiningTable[]>([]);
  private readonly waiters = signal<{ id: Id; full_name: string }[]>([]);
  protected readonly edit = new OrderEditing(this.api, this.notices, inject(ConfirmService), inject(KitDialogService), this.groups, WAITER_TEXTS, () => this.loadOrder(true));
  private readonly confirm = inject(ConfirmService);
  protected readonly order = this.edit.order;
  protected targetTable: Id | null = null;
  protected targetWaiter: Id | null = null;

  protected readonly mine = computed(() => {
    const o = this.order();
    return !!o && isMine(o, this.auth.currentUser()?.id, this.auth.can('restaurant.transfer_tables'));
  });
  protected readonly writable = computed(() => this.mine() && this.online() && ['open', 'closing'].includes(this.order()?.status ?? ''));
  protected readonly canVoid = computed(() => this.auth.can('restaurant.void_items'));
  protected readonly hasDrafts = computed(() => !!this.order()?.items.some((i) => i.status === 'draft'));
  protected readonly servicePercent = computed(() => Number(this.order()?.service_charge_percent) || 0);
  protected readonly refusal = computed(() => {
    const o = this.order();
    if (!o) return null;
    if (!this.online()) return { title: 'لا اتصال بالخادم', detail: SHARED_ROOM };
    if (!this.mine()) return { title: `هذه الطاولة يعمل عليها ${o.waiter_name || 'قرسونٌ آخر'}`, detail: 'يمكنك تسليم الأطباق الجاهزة، ولا يمكنك تعديل فاتورتها.' };
    return null;
  });
  private readonly openOrders = signal<TableOrder[]>([]);
  /** Every other open order may be merged into this one. */
  protected readonly mergeable = computed(() => this.openOrders()
    .filter((o) => String(o.id) !== String(this.order()?.id))
    .map((o) => ({ id: o.id, label: `${o.table_label ? 'طاولة ' + o.table_label : o.order_type === 'takeaway' ? 'سفري' : 'حساب منفصل'} · ${o.order_code} · ${o.waiter_name}` })));
  protected readonly freeTables = computed(() => this.tables().filter((t) => t.state === 'free' && String(t.id) !== this.tableId));
  protected readonly otherWaiters = computed(() => this.waiters().filter((w) => String(w.id) !== String(this.order()?.waiter)));
  protected readonly cancelBlocked = computed(() => {
    const o = this.order();
    if (!this.auth.can('restaurant.take_orders')) return 'إلغاء الطلب يحتاج صلاحية «استقبال طلبات الطاولات»';
    return o?.items.some(isSentItem) && !this.canVoid() ? 'في الطلب بنودٌ أُرسلت للمطبخ؛ الإلغاء يحتاج صلاحية الشطب' : null;
  });

  constructor() {
    void this.load();
    onChanges(this.api.changes$, () => void this.loadOrder(true));
  }

  private async load(): Promise<void> {
    void this.catalog.loadCatalog();
    const [groups, settings] = await Promise.all([this.api.getModifierGroups().catch(() => []), this.api.getSettings().catch(() => null)]);
    this.groups.set(groups);
    this.settings.set(settings);
    this.edit.voidCodeRequired.set(settings?.require_manager_pin_for_void === true);
    await this.loadOrder(false);
    void this.api.getTables().then((t) => this.tables.set(t), () => undefined);
    void this.api.getWaiters().then((w) => this.waiters.set(w), () => undefined);
    void this.loadOpenOrders();
  }

  /** The table's open order; a quiet reload keeps the screen when it fails, and only the newest answer counts. */
  private async loadOrder(quiet: boolean): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const orders = await this.api.getOrders({ table: this.tableId });
      if (!this.loads.isCurrent(ticket)) return;
      const open = orders.find((o) => o.status === 'open' || o.status === 'closing') ?? null;
      if (!open) {
        if (!quiet || this.order()) this.notices.warning('لا طلب مفتوح على هذه الطاولة');
        void this.router.navigate(['/restaurant/tables']);
        return;
      }
      this.order.set(open);
    } catch (e) {
      if (!quiet) this.notices.error(serverError(e, 'تعذّرت قراءة الطلب'));
    }
  }

  protected add(p: CatalogProduct): void {
    if (!this.writable()) return;
    void this.edit.addDish(p);
  }

  protected act(item: OrderItem, action: ItemAction): void {
    void this.edit.act(item, action, this.canVoid());
  }

  private async loadOpenOrders(): Promise<void> {
    this.openOrders.set(await this.api.getOrders({ status: 'open' }).catch(() => this.openOrders()));
  }

  protected async merge(source: string): Promise<void> {
    if (source && (await this.edit.merge(source))) void this.loadOpenOrders();
  }

  /** The chosen items become a bill of their own, paid at the till; the table stays open. */
  protected async split(): Promise<void> {
    const part = await this.edit.split();
    if (!part) return;
    this.notices.success(`أُنشئ الطلب ${part.order_code} بقيمة ${part.total_amount} — يُدفع وحده في الكاشير`);
    void this.loadOpenOrders();
  }

  protected async send(): Promise<void> {
    const tickets = await this.edit.send();
    if (tickets && this.settings()?.auto_print_kitchen_tickets) for (const t of tickets) await this.printing.ticket(t);
  }

  protected async printPreBill(): Promise<void> {
    const o = this.order();
    if (!o) return;
    await this.edit.busy.run('prebill', async () => {
      try {
        const r = await this.api.prebill(o.id);
        await this.printing.preBill(r.order, r.footer);
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّرت طباعة الحساب'));
      }
    });
  }

  protected async requestBill(): Promise<void> {
    const o = this.order();
    if (!o || o.status !== 'open') return;
    await this.edit.busy.run('bill', async () => {
      try {
        this.order.set(await this.api.requestBill(o.id));
        this.notices.success('أُرسل طلب الحساب إلى الكاشير');
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر طلب الحساب'));
      }
    });
  }

  protected payAtTill(): void {
    const o = this.order();
    if (!o) return;
    if (!this.auth.can('restaurant.settle')) {
      this.notices.error('قبض الحساب يحتاج صلاحية «إقفال الطاولة» — اطلبه من الكاشير');
      return;
    }
    void this.router.navigate(['/restaurant/pos'], { queryParams: { order: o.id } });
  }

  protected async setGuests(value: string): Promise<void> {
    const o = this.order();
    if (!o) return;
    const guests = Math.max(1, Math.floor(Number(value) || 1));
    try {
      this.order.set(await this.api.updateOrder(o.id, { guests_count: guests }));
    } catch (e) {
      this.notices.error(serverError(e, 'تعذّر تعديل عدد الضيوف'));
    }
  }

  protected async moveTable(): Promise<void> {
    if (this.targetTable === null) {
      this.notices.error('اختر الطاولة الهدف أولاً');
      return;
    }
    await this.transfer({ table: this.targetTable }, 'نُقل الطلب إلى الطاولة الجديدة');
  }

  protected async handOver(): Promise<void> {
    if (this.targetWaiter === null) {
      this.notices.error('اختر القرسون المستلم أولاً');
      return;
    }
    await this.transfer({ waiter: this.targetWaiter }, 'سُلّمت الطاولة لقرسونٍ آخر');
  }

  private async transfer(to: { table: Id } | { waiter: Id }, done: string): Promise<void> {
    const o = this.order();
    if (!o) return;
    await this.edit.busy.run('transfer', async () => {
      try {
        await this.api.transferOrder(o.id, to);
        this.notices.success(done);
        void this.router.navigate(['/restaurant/tables']);
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر نقل الطلب'));
      }
    });
  }

  protected async cancel(): Promise<void> {
    const o = this.order();
    if (!o || this.cancelBlocked()) return;
    const answer = await this.confirm.confirm({ title: `إلغاء الطلب ${o.order_code}`, message: 'يُغلق الطلب بلا فاتورة ويُحفظ السبب.', inputPlaceholder: 'سبب الإلغاء', type: 'error', confirmLabel: 'إلغاء الطلب' });
    if (answer.choice !== 'confirm') return;
    if (!answer.input.trim()) {
      this.notices.error('يرجى تدوين سبب إلغاء الطلب');
      return;
    }
    await this.edit.busy.run('cancel', async () => {
      try {
        await this.api.cancelOrder(o.id, answer.input.trim());
        this.order.set(null);
        void this.router.navigate(['/restaurant/tables']);
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر إلغاء الطلب'));
      }
    });
  }

  protected back(): void {
    void this.router.navigate(['/restaurant/tables']);
  }
}
