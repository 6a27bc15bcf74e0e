import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { HttpErrorResponse } from '@angular/common/http';
import { DOCUMENT } from '@angular/common';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, effect, inject, signal, untracked } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute } from '@angular/router';
import { addMoney, moneyToNumber, moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { PosCatalogGridComponent } from '../catalog/catalog-grid.component';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { ShiftGateDialog } from '../shifts/shift-gate';
import { TillToolActions } from '../till/tools/till-tool-actions';
import { ShiftService } from '../../domain/shifts/shift.service';
import { TillSalePrinting } from '../../printing/receipt/till-sale-printing';
import { TillClient, TillClients } from '../../domain/clients/till-clients';
import { SurplusVoucherPoster } from '../till/surplus-vouchers';
import { PosShortcutService } from '../shortcuts/pos-shortcut.service';
import { isTextField } from '../till/text-field';
import { BillClientComponent } from './bill-client.component';
import { BusyActions, isNetworkFailure, KitDialogService, LoadSequence } from '../../shared';
import { BILL_METHODS, BillMethod, BillPayment, BillPaymentDialogs, billMethodOfAction } from './bill-payment';
import { ItemAction, OrderItemsComponent } from './order-items.component';
import { OrderEditing, TILL_TEXTS } from './order-editing';
import { TILL_TABLE_STATE_LABELS, billPolicyProblem, billPurchaser, billTotals, clampDiscount, isMine, isSittingLong, serverError, sittingText } from './restaurant-rules';
import { RestaurantPrinting } from './restaurant-printing';
import { RestaurantService } from './restaurant.service';
import { DiningTable, Id, ModifierGroup, OrderItem, RestaurantSettings, TableOrder, TableState } from './restaurant-types';
import { correctedClock, onChanges } from './screen-clock';
import { fillWindowBelow } from './fill-window';

type FloorFilter = 'all' | 'free' | 'occupied' | 'closing' | 'ready' | 'reserved' | 'cleaning';
const FILTERS: { key: FloorFilter; label: string }[] = [
  { key: 'all', label: 'الكل' }, { key: 'free', label: 'متاحة' }, { key: 'occupied', label: 'مشغولة' }, { key: 'closing', label: 'تنتظر الدفع' },
  { key: 'ready', label: 'أطباق جاهزة' }, { key: 'reserved', label: 'محجوزة' }, { key: 'cleaning', label: 'تحتاج تنظيف' },
];
/** Change notices arriving together are read once. */
export const NOTICE_GATHER_MS = 300;

type BillPaymentVouchers = BillPayment['vouchers'];

const surplusFailedOnBill = (n: number) =>
  `أُقفل الحساب بنجاح، لكن تعذّر تسجيل ${n} من سندات الفائض على حساب الزبون. يُرجى تسجيلها من كشف حساب الزبون.`;

/** The restaurant's till: the floor, the active order, the kitchen round, the pre-bill and settling the bill. */
@Component({
  selector: 'app-restaurant-pos',
  imports: [MoneyTextPipe, FormsModule, PosCatalogGridComponent, OrderItemsComponent, BillClientComponent],
  styleUrl: './restaurant.css',
  host: { class: 'r-till', '(document:keydown)': 'key($event)' },
  template: `
    <header class="r-head">
      <h1>كاشير المطعم</h1>
      <span class="muted" data-testid="till-floor-counts">{{ counts() }}</span>
      <span class="r-row">
        <button type="button" class="btn" [class.btn--primary]="mode() === 'floor'" (click)="mode.set('floor')">الصالة (F1)</button>
        <button type="button" class="btn" [class.btn--primary]="mode() === 'catalog'" (click)="showCatalog()">الأصناف (F2)</button>
        <button type="button" class="btn" data-testid="takeaway" [disabled]="!canWrite() || busy.isBusy('takeaway')" (click)="takeaway()">طلب سفري</button>
        <button type="button" class="btn" (click)="toggleFullscreen()">{{ fullscreen() ? 'تصغير الشاشة' : 'ملء الشاشة' }}</button>
        <span class="muted" dir="ltr">{{ clockText() }}</span>
      </span>
    </header>
    @if (!online()) { <p class="r-banner" role="status">لا اتصال بالخادم — التعديل موقوف حتى يعود</p> }
    <div class="r-split">
      <section>
        @if (mode() === 'catalog' && active()) {
          <app-pos-catalog-grid [restaurantMode]="true" (productSelected)="add($event)" />
        } @else {
          <div class="r-row" style="margin-bottom: 8px">
            <select class="k-input" aria-label="القسم" [(ngModel)]="areaFilter">
              <option [ngValue]="null">كل الأقسام</option>
              @for (a of areaNames(); track a) { <option [ngValue]="a">{{ a }}</option> }
            </select>
            <input class="k-input" placeholder="بحث: طاولة، قرسون، رمز الطلب" [ngModel]="search()" (ngModelChange)="search.set($event)" />
          </div>
          <nav class="r-chips">
            @for (f of filters; track f.key) {
              <button type="button" class="chip" [class.chip--on]="filter() === f.key" (click)="filter.set(f.key)">{{ f.label }} ({{ countOf(f.key) }})</button>
            }
          </nav>
          <div class="r-grid">
            @for (t of shownTables(); track t.id) {
              <button type="button" class="r-table r-table--{{ t.state }}" [class.r-table--long]="long(t)" data-testid="till-table" [attr.data-table]="t.label" (click)="chooseTable(t)">
                <span class="r-table__label">{{ t.label }}</span>
                <span class="r-state">{{ stateLabel(t.state) }} @if (t.open_order?.status === 'closing') { · تنتظر الدفع }</span>
                @if (t.open_order; as o) {
                  <span>{{ o.waiter_name }} · <b dir="ltr">{{ o.total_amount }}</b></span>
                  <span class="muted">{{ sitting(o.opened_at) }}</span>
                  @if (o.ready_count) { <span class="r-badge r-badge--ready">{{ o.ready_count }} جاهز</span> }
                }
              </button>
            }
          </div>
          @if (loose().length) {
            <h2>طلبات مفتوحة بلا طاولة ({{ loose().length }})</h2>
            <div class="r-grid">
              @for (o of loose(); track o.id) {
                <button type="button" class="r-table" [class.r-table--cleaning]="o.status === 'closing'" data-testid="loose-order" (click)="openOrder(o.id)">
                  <b>{{ o.order_type === 'takeaway' ? 'سفري' : 'حساب منفصل' }}</b><span>{{ o.order_code }} · {{ o.waiter_name }}</span><b dir="ltr">{{ o.total_amount }}</b>
                </button>
              }
            </div>
          }
        }
      </section>
      <section class="r-panel" aria-label="الطلب النشط" data-testid="till-order">
        @if (active(); as o) {
          <h2>{{ o.table_label ? 'طاولة ' + o.table_label : (o.order_type === 'takeaway' ? 'سفري' : 'حساب منفصل') }} <small class="muted">{{ o.order_code }} · {{ o.waiter_name }}</small></h2>
          @if (refusal(); as r) { <p class="r-banner">{{ r }}</p> }
          <app-order-items [list]="o.items" [grouped]="true" [writable]="writable()" [canVoid]="canVoid()" [canServe]="online()" readyLabel="جاهز للتسليم" (act)="act($event.item, $event.action)" />
          <div class="r-totals" data-testid="till-totals">
            <span>المجموع</span><span dir="ltr">{{ totals().subtotal | moneyText: decimals() }}</span>
            @if (totals().service) { <span>الخدمة ({{ o.service_charge_percent }}%)</span><span dir="ltr">{{ totals().service | moneyText: decimals() }}</span> }
            @if (totals().discount) { <span>الخصم</span><span dir="ltr">{{ totals().discount | moneyText: decimals() }}</span> }
            <span>الصافي</span><b dir="ltr" data-testid="till-net">{{ totals().net | moneyText: decimals() }}</b>
          </div>
          <div class="r-row">
            <button type="button" class="btn" data-testid="till-send" [disabled]="!writable() || edit.busy.isBusy('send')" (click)="send()">إرسال للمطبخ (F5)</button>
            <button type="button" class="btn" (click)="preBill()">حساب مبدئي (F8)</button>
            <button type="button" class="btn" (click)="discount()">خصم</button>
            <button type="button" class="btn" data-testid="till-split" [disabled]="!writable()" (click)="split()">فصل حساب</button>
            @if (mergeable().length) {
              <select class="k-input" aria-label="دمج طلب" data-testid="till-merge" [disabled]="!writable()" (change)="merge($any($event.target).value); $any($event.target).value = ''">
                <option value="">دمج طلب آخر…</option>
                @for (m of mergeable(); track m.id) { <option [value]="m.id">{{ m.label }}</option> }
              </select>
            }
          </div>
          <app-bill-client [clients]="tillClients.clients()" [client]="billClient()" (clientChange)="billClient.set($event)" />
          <div class="r-row" data-testid="settle-methods">
            @for (m of methods(); track m.method) {
              <button type="button" class="btn btn--primary" [attr.data-testid]="'settle-' + m.method" [disabled]="busy.isBusy('settle')" (click)="settle(m.method)">{{ m.label }}</button>
            }
          </div>
          <button type="button" class="btn btn--small" (click)="closeOrder()">إغلاق الطلب</button>
        } @else {
          <p class="muted">اختر طاولة من الصالة أو افتح طلباً سفرياً.</p>
        }
      </section>
    </div>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RestaurantPosComponent {
  private readonly api = inject(RestaurantService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly dialogs = inject(KitDialogService);
  private readonly sounds = inject(SoundService);
  private readonly store = inject(StoreSettingsService);
  private readonly catalog = inject(PosCatalogService);
  private readonly payment = inject(PosPaymentService);
  private readonly shifts = inject(ShiftService);
  private readonly printing = inject(RestaurantPrinting);
  private readonly salePrinting = inject(TillSalePrinting);
  private readonly billDialogs = inject(BillPaymentDialogs);
  protected readonly tillClients = inject(TillClients);
  private readonly vouchers = inject(SurplusVoucherPoster);
  private readonly shortcuts = inject(PosShortcutService);
  private readonly shiftGate = inject(ShiftGateDialog);
  private readonly tools = inject(TillToolActions);
  /** The till was left: a shift dialog asked for while reading is not opened over another screen. */
  private left = false;
  /** The bill's client: cleared, with its recipient and notes, whenever another order becomes the active one. */
  protected readonly billClient = signal<TillClient | null>(null);
  private readonly doc = inject(DOCUMENT);
  protected readonly online = inject(ReachabilityService).isOnline;
  private readonly now = correctedClock(10_000);
  private readonly tableLoads = new LoadSequence();
  private readonly orderLoads = new LoadSequence();
  protected readonly busy = new BusyActions();
  private readonly route = inject(ActivatedRoute);
  private readonly groups = signal<ModifierGroup[]>([]);
  protected readonly edit = new OrderEditing(this.api, this.notices, this.confirm, this.dialogs, this.groups, TILL_TEXTS, () => this.reloadActive(), true);
  protected readonly active = this.edit.order;
  private readonly settings = signal<RestaurantSettings | null>(null);
  protected readonly tables = signal<DiningTable[]>([]);
  protected readonly loose = signal<TableOrder[]>([]);
  protected readonly mode = signal<'floor' | 'catalog'>('floor');
  protected readonly filter = signal<FloorFilter>('all');
  protected readonly search = signal('');
  protected readonly fullscreen = signal(false);
  protected areaFilter: string | null = null;
  protected readonly filters = FILTERS;
  private readyBefore: number | null = null;

  protected readonly decimals = this.store.shopDecimals;
  protected readonly totals = computed(() => billTotals(this.active() ?? { subtotal: '0', service_charge_amount: '0', discount_amount: '0' }, this.decimals()));
  protected readonly canVoid = computed(() => this.auth.can('restaurant.void_items'));
  protected readonly canWrite = computed(() => this.online() && this.auth.can('restaurant.take_orders'));
  protected readonly refusal = computed(() => {
    const o = this.active();
    if (!this.online()) return 'لا اتصال بالخادم — التعديل موقوف حتى يعود';
    if (!this.auth.can('restaurant.take_orders')) return 'تعديل الطلبات يحتاج صلاحية «استقبال طلبات الطاولات»';
    if (o && !isMine(o, this.auth.currentUser()?.id, this.auth.can('restaurant.transfer_tables'))) {
      return `هذه الطاولة يعمل عليها ${o.waiter_name || 'قرسونٌ آخر'} — تعديلها له أو لمن يملك «نقل الطاولات»`;
    }
    return null;
  });
  protected readonly writable = computed(() => !!this.active() && this.refusal() === null);
  protected readonly methods = computed(() => BILL_METHODS.filter((m) => this.billDialogs.enabled(m.method)));
  private readonly activeId = computed(() => this.active()?.id ?? null);
  protected readonly clockText = computed(() => new Date(this.now()).toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit', timeZone: this.store.regionalSettings().timezone || undefined }));
  protected readonly areaNames = computed(() => [...new Set(this.tables().map((t) => t.area_name))]);
  protected readonly shownTables = computed(() => {
    const q = this.search().trim();
    return this.tables().filter((t) => (this.areaFilter === null || t.area_name === this.areaFilter) && this.matches(t, this.filter())
      && (!q || [t.label, t.area_name, t.open_order?.waiter_name ?? '', t.open_order?.order_code ?? ''].some((s) => s.includes(q))));
  });
  protected readonly counts = computed(() => {
    const n = (f: FloorFilter) => this.tables().filter((t) => this.matches(t, f)).length;
    return `${n('all')} طاولة · ${n('occupied')} مشغولة · ${n('closing')} تنتظر الدفع · ${n('ready')} جاهزة · ${n('free')} متاحة · ${n('cleaning')} تحتاج تنظيف · ${n('reserved')} محجوزة`;
  });

  constructor() {
    inject(DestroyRef).onDestroy(() => (this.left = true));
    fillWindowBelow();
    effect(() => {
      this.activeId();
      untracked(() => {
        this.billClient.set(null);
        this.payment.resetPaymentForm();
      });
    });
    void this.load();
    onChanges(this.api.changes$, () => void this.refresh(), NOTICE_GATHER_MS);
  }

  private matches(t: DiningTable, f: FloorFilter): boolean {
    if (f === 'all') return true;
    if (f === 'closing') return t.open_order?.status === 'closing';
    if (f === 'ready') return (t.open_order?.ready_count ?? 0) > 0;
    return t.state === f;
  }

  protected countOf(f: FloorFilter): number {
    return this.tables().filter((t) => this.matches(t, f)).length;
  }

  private async load(): Promise<void> {
    void this.catalog.loadCatalog();
    void this.payment.load();
    void this.tillClients.load();
    const [groups, settings] = await Promise.all([this.api.getModifierGroups().catch(() => []), this.api.getSettings().catch(() => null), this.shifts.loadCurrent().catch(() => undefined)]);
    this.groups.set(groups);
    this.settings.set(settings);
    this.edit.voidCodeRequired.set(settings?.require_manager_pin_for_void === true);
    await this.refresh();
    const wanted = this.route.snapshot.queryParamMap.get('order');
    if (wanted) await this.openOrder(wanted);
    if (this.store.settings().enableShifts && !this.shifts.hasOpenShift()) void this.openShiftGate();
  }

  /** Tables, loose orders and the active order read again after changes. */
  private async refresh(): Promise<void> {
    const ticket = this.tableLoads.begin();
    try {
      const [tables, orders] = await Promise.all([this.api.getTables(), this.api.getOrders({ status: 'open,closing' })]);
      if (!this.tableLoads.isCurrent(ticket)) return;
      this.tables.set(tables);
      this.loose.set(orders.filter((o) => o.table === null));
      const ready = tables.reduce((s, t) => s + (t.open_order?.ready_count ?? 0), 0);
      if (this.readyBefore !== null && ready > this.readyBefore) this.sounds.play('alert');
      this.readyBefore = ready;
    } catch {
      /* the floor shown stays */
    }
    await this.reloadActive();
  }

  private async reloadActive(): Promise<void> {
    const o = this.active();
    if (!o) return;
    const ticket = this.orderLoads.begin();
    try {
      const fresh = await this.api.getOrder(o.id);
      if (!this.orderLoads.isCurrent(ticket) || this.active()?.id !== o.id) return;
      if (fresh.status === 'settled' || fresh.status === 'cancelled') this.closeOrder();
      else this.active.set(fresh);
    } catch {
      /* the order shown stays */
    }
  }

  protected async openOrder(id: Id): Promise<void> {
    const ticket = this.orderLoads.begin();
    try {
      const o = await this.api.getOrder(id);
      if (!this.orderLoads.isCurrent(ticket)) return;
      if (o.status !== 'open' && o.status !== 'closing') {
        this.notices.warning(`الطلب ${o.order_code} ليس مفتوحاً`);
        return;
      }
      this.active.set(o);
    } catch (e) {
      this.notices.error(serverError(e, 'تعذّر فتح الطلب'));
    }
  }

  protected closeOrder(): void {
    this.orderLoads.invalidate();
    this.active.set(null);
    this.mode.set('floor');
    this.payment.resetPaymentForm();
  }

  protected stateLabel(s: TableState): string {
    return TILL_TABLE_STATE_LABELS[s] ?? s;
  }

  protected sitting(openedAt: string): string {
    return sittingText(openedAt, this.now());
  }

  protected long(t: DiningTable): boolean {
    return !!t.open_order && isSittingLong(t.open_order.opened_at, this.now());
  }

  protected async chooseTable(t: DiningTable): Promise<void> {
    if (t.open_order) {
      await this.openOrder(t.open_order.id);
      return;
    }
    if (!['free', 'reserved', 'occupied'].includes(t.state)) {
      this.notices.warning(`الطاولة ${t.label}: ${this.stateLabel(t.state)}`);
      return;
    }
    if (!this.canWrite()) {
      this.notices.error(this.refusal() ?? 'لا اتصال بالخادم — التعديل موقوف حتى يعود');
      return;
    }
    const answer = await this.confirm.confirm({ title: `فتح ${t.label}`, message: 'عدد الضيوف', inputType: 'number', inputValue: String(t.seats || 2), confirmLabel: 'فتح' });
    if (answer.choice !== 'confirm') return;
    await this.busy.run('open-table', async () => {
      try {
        const o = await this.api.openOrder({ table: t.id, guests_count: Math.max(1, Math.floor(Number(answer.input) || 1)) });
        this.active.set(o);
        this.notices.success(`تم فتح ${t.label}`);
        this.mode.set('catalog');
        void this.refresh();
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر فتح الطاولة'));
      }
    });
  }

  protected async takeaway(): Promise<void> {
    if (this.settings()?.takeaway_enabled === false) {
      this.notices.error('الطلبات السفري معطّلة في إعدادات المطعم');
      return;
    }
    await this.busy.run('takeaway', async () => {
      try {
        this.active.set(await this.api.openOrder({ order_type: 'takeaway', guests_count: 1 }));
        this.mode.set('catalog');
        void this.refresh();
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر فتح الطلب'));
      }
    });
  }

  protected showCatalog(): void {
    if (!this.active()) {
      this.notices.warning('اختر طاولة أولاً لإضافة أصناف');
      return;
    }
    this.mode.set('catalog');
  }

  protected add(p: CatalogProduct): void {
    if (!this.active()) {
      this.notices.warning('يرجى اختيار طاولة أو فتح طلب سفري أولاً');
      return;
    }
    const refusal = this.refusal();
    if (refusal) {
      this.notices.error(refusal);
      return;
    }
    void this.edit.addDish(p).then((added) => {
      if (added) this.sounds.play('added');
    });
  }

  protected act(item: OrderItem, action: ItemAction): void {
    void this.edit.act(item, action, this.canVoid());
  }

  protected async send(): Promise<void> {
    const tickets = await this.edit.send();
    if (!tickets || !this.settings()?.auto_print_kitchen_tickets) return;
    let failed = 0;
    for (const t of tickets) if (!(await this.printing.ticket(t))) failed++;
    if (failed) this.notices.warning(`أُرسل الطلب لكن تعذّرت طباعة ${failed} بون — أعد الطباعة من شاشة المطبخ`);
  }

  protected async preBill(): Promise<void> {
    const o = this.active();
    if (!o) return;
    await this.busy.run('prebill', async () => {
      try {
        const r = await this.api.prebill(o.id);
        await this.printing.preBill(r.order, r.footer);
        if (r.order.status === 'open') {
          try {
            this.active.set(await this.api.requestBill(o.id));
          } catch {
            this.notices.warning('طُبع الحساب لكن تعذّر تعليم الطاولة «تنتظر الدفع»');
            return;
          }
        }
        this.notices.success('طُبع الحساب المبدئي');
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّرت طباعة الحساب'));
      }
    });
  }

  /** Open orders that may be merged into the active one: those of tables the user serves, or all with the right to transfer tables. */
  protected readonly mergeable = computed(() => {
    const active = this.active();
    if (!active) return [];
    const me = this.auth.currentUser()?.id;
    const all = this.auth.can('restaurant.transfer_tables');
    const fromTables = this.tables().filter((t) => t.open_order).map((t) => ({ id: t.open_order!.id, waiter: t.open_order!.waiter_id, label: `${t.label} · ${t.open_order!.order_code}` }));
    const loose = this.loose().map((o) => ({ id: o.id, waiter: o.waiter, label: `${o.order_type === 'takeaway' ? 'سفري' : 'حساب منفصل'} · ${o.order_code}` }));
    return [...fromTables, ...loose].filter((o) => String(o.id) !== String(active.id) && (all || String(o.waiter) === String(me)));
  });

  protected async merge(source: string): Promise<void> {
    if (source && (await this.edit.merge(source))) void this.refresh();
  }

  /** Moves chosen items to a bill of their own and offers to open it for payment. */
  protected async split(): Promise<void> {
    const part = await this.edit.split();
    if (!part) return;
    void this.refresh();
    const a = await this.confirm.confirm({ title: 'فصل حساب', message: `أُنشئ الطلب ${part.order_code} بقيمة ${part.total_amount}. هل تفتحه للدفع الآن؟`, confirmLabel: 'فتحه للدفع' });
    if (a.choice === 'confirm') await this.openOrder(part.id);
  }

  protected async discount(): Promise<void> {
    const o = this.active();
    if (!o) return;
    if (!this.auth.can('restaurant.settle') || !this.auth.can('restaurant.discount')) {
      this.notices.error('منح الخصم يحتاج صلاحية «منح خصم على حساب الطاولة»');
      return;
    }
    const answer = await this.confirm.confirm({ title: 'خصم على الحساب', inputPlaceholder: 'قيمة الخصم', inputValue: moneyToText(this.totals().discount, this.decimals()), confirmLabel: 'تطبيق' });
    if (answer.choice !== 'confirm') return;
    const d = this.decimals();
    const value = clampDiscount(toThousandthsOr(answer.input.replace(',', '.')), this.totals().gross, d);
    await this.busy.run('discount', async () => {
      try {
        this.active.set(await this.api.setDiscount(o.id, moneyToText(value, d)));
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر تطبيق الخصم'));
      }
    });
  }

  private openShiftGate(): Promise<void> {
    return this.shiftGate.ask(() => !this.left, () => this.tools.backHome());
  }

  /** Settles the bill once: a second press while it runs does nothing; a lost answer reads the order again. */
  protected async settle(method: BillMethod): Promise<void> {
    const o = this.active();
    if (!o) return;
    await this.busy.run('settle', async () => {
      if (!this.billDialogs.enabled(method)) return void this.notices.error('طريقة الدفع هذه معطّلة في إعدادات المتجر');
      if (!this.auth.can('restaurant.settle')) return void this.notices.error('إقفال الحساب يحتاج صلاحية «إقفال الطاولات»');
      // A bill paid wholly to a supplier moves no cash: it needs no shift.
      if (method !== 'clearing' && this.shifts.gateActive()) {
        await this.openShiftGate();
        if (this.shifts.gateActive()) return;
      }
      const live = o.items.filter((i) => i.status !== 'void');
      const net = this.totals().net;
      if (!live.length || net <= 0) return void this.notices.error('لا يمكن إقفال حسابٍ بقيمة صفر — راجع البنود أو الخصم');
      const drafts = o.items.filter((i) => i.status === 'draft').length;
      if (drafts) {
        const a = await this.confirm.confirm({ title: 'بنودٌ لم تُرسل للمطبخ', message: `في الطلب ${drafts} صنف لم يُرسل للمطبخ، وستُحسب في الفاتورة. هل تتابع الدفع؟`, type: 'warning' });
        if (a.choice !== 'confirm') return;
      }
      const client = this.billClient();
      if (method === 'credit' && !client) return void this.notices.error('البيع الآجل يتطلب اختيار زبون أولاً');
      const policy = this.store.settings();
      const problem = billPolicyProblem(client !== null, this.payment.salePurchaser(), this.payment.saleNote(), policy);
      if (problem) return void this.notices.error(problem);
      const base = this.store.regionalSettings().currency_code || 'ILS';
      const shiftFund = this.shifts.currentShift()?.fund ?? null;
      const paid = await this.billDialogs.ask(method, net, this.decimals(), base, (shiftFund as Id | null) || null, client);
      if (!paid) return;
      const purchaser = billPurchaser(this.payment.salePurchaser(), client?.name ?? null, policy.requireInvoiceRecipient);
      const body = {
        payment_type: paid.paymentType, client: client?.id ?? null, discount: moneyToText(this.totals().discount, this.decimals()), fund: paid.fund, payments: paid.lines, purchaser,
        ...(this.payment.saleNote().trim() ? { note: this.payment.saleNote().trim() } : {}),
        ...(this.payment.saleInternalNote().trim() ? { internal_note: this.payment.saleInternalNote().trim() } : {}),
      };
      let sale: Record<string, unknown> | null = null;
      try {
        sale = (await this.api.settle(o.id, body)).sale;
      } catch (e) {
        if (!(await this.settledAfterAll(o, e))) {
          this.sounds.play('error');
          return void this.notices.error(serverError(e, 'تعذّر إقفال الحساب'));
        }
      }
      this.sounds.play('saved');
      this.notices.success('أُقفل الحساب وحُفظت الفاتورة');
      if (client) this.afterClientBill(client, paid.lines, paid.vouchers, String(sale?.['sale_date'] ?? new Date().toISOString()));
      if (sale) void this.salePrinting.afterSale({ record: sale, lines: [], clientName: client?.name ?? null });
      void this.shifts.loadCurrent();
      this.closeOrder();
      void this.refresh();
    });
  }

  /** What went on the client's account moves the balance shown; a surplus kept becomes the client's receipts. */
  private afterClientBill(client: TillClient, lines: readonly { method: string; amount: string }[], surplus: BillPaymentVouchers, date: string): void {
    const onAccount = addMoney(...lines.filter((l) => l.method === 'credit').map((l) => toThousandthsOr(l.amount)));
    if (onAccount > 0) this.tillClients.addToBalance(client.id, moneyToNumber(onAccount));
    if (!surplus.length) return;
    void this.vouchers.post(client.id, surplus, date, this.decimals(), surplusFailedOnBill).then((balance) => {
      if (balance !== null) this.tillClients.setBalance(client.id, balance);
    });
  }

  /** After a lost answer: whether the server settled the order all the same. */
  private async settledAfterAll(o: TableOrder, e: unknown): Promise<boolean> {
    if (!isNetworkFailure(e) && !(e instanceof HttpErrorResponse && e.status === 0)) return false;
    try {
      return (await this.api.getOrder(o.id)).status === 'settled';
    } catch {
      return false;
    }
  }

  protected toggleFullscreen(): void {
    if (this.doc.fullscreenElement) void this.doc.exitFullscreen?.().finally(() => this.fullscreen.set(false));
    else void this.doc.documentElement.requestFullscreen?.().then(() => this.fullscreen.set(true), () => undefined);
  }

  protected key(e: KeyboardEvent): void {
    if (e.key === 'Escape') {
      if (this.dialogs.openCount() === 0 && this.mode() === 'catalog') this.mode.set('floor');
      return;
    }
    if (this.dialogs.openCount() > 0 || e.ctrlKey || e.altKey || e.metaKey) return;
    const actions: Partial<Record<string, () => void>> = {
      F1: () => this.mode.set('floor'), F2: () => this.showCatalog(), F5: () => void this.send(), F12: () => void this.settle('cash'),
      ...(e.shiftKey ? {} : { F8: () => void this.preBill() }),
    };
    const own = actions[e.key];
    // The till's own keys first; then the shop's payment keys.
    const action = own ? null : this.shortcuts.match(e, { dialogOpen: false, inTextField: isTextField(e.target), fieldEmpty: !(e.target as HTMLInputElement | null)?.value });
    const method = action ? billMethodOfAction(action) : null;
    const run = own ?? (method && this.active() ? () => void this.settle(method) : null);
    if (!run) return;
    e.preventDefault();
    if (e.repeat) return;
    run();
  }
}
