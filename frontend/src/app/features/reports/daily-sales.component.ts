import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, signal, viewChild } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { SensitiveActionService } from '../../core/session/sensitive-action.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { addDays } from '../../offline/projections/projection-rows';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { ReceiptPrinter } from '../../printing/receipt/receipt-printer';
import { KitBarChart, KitDateInput, KitDialogService } from '../../shared';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { OfflineSnapshotBanner } from '../../shared/offline-read/offline-snapshot-banner';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { DailySalesService, cancelOutcome } from './daily-sales.service';
import { SaleInvoiceDialog } from './sale-invoice-dialog';
import {
  AuditFilter, CostFilter, barFloors, bestAndWorst, dailyChart, dayLabelStep, filterFeed, historyRows, hourlyChart, monthProgress, profitIsApproximate, weekdayStats,
} from './sales-report-view';
import { PERIOD_TABS, SalesPeriod, SalesWindow, queryDate, salesRequest, stepWindow, windowOf } from './sales-window';

type Row = Record<string, unknown>;
const STATUS_LABELS: Record<string, string> = {
  paid: 'مدفوعة', credit: 'آجلة', partial: 'دفع متعدد', cancelled: 'ملغاة', edited: 'معدّلة', exchanged: 'تم الاستبدال', refunded: 'مسترد', received: 'تم التحصيل',
};

/** The sales report of a day, a week, a month or a window: figures, the feed, audit and delivery. */
@Component({
  selector: 'app-daily-sales',
  imports: [MoneyPipe, KitDateInput, OfflineGate, OfflineSnapshotBanner, RouterLink, KitBarChart],
  templateUrl: './daily-sales.component.html',
  styleUrl: './daily-sales.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DailySalesComponent {
  private readonly service = inject(DailySalesService);
  private readonly settings = inject(StoreSettingsService);
  private readonly money = inject(CurrencyConfigService);
  private readonly reach = inject(ReachabilityService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirm = inject(ConfirmService);
  private readonly sensitive = inject(SensitiveActionService);
  private readonly printer = inject(ReceiptPrinter);
  private readonly sheet = viewChild<ElementRef<HTMLElement>>('sheet');

  protected readonly tabs = PERIOD_TABS;
  protected readonly period = signal<SalesPeriod>('day');
  protected readonly window = signal<SalesWindow>({ from: '', to: '' });
  protected readonly method = signal('all');
  protected readonly type = signal('all');
  protected readonly audit = signal<AuditFilter>('all');
  protected readonly cost = signal<CostFilter>('all');
  protected readonly delivery = signal('all');
  /** Sales cancelled from this screen: queued ones show cancelled and pending, folded ones leave the feed. */
  private readonly cancelledHere = signal<ReadonlyMap<string, 'queued' | 'folded'>>(new Map());
  protected readonly floors = { hours: barFloors('hours'), days: barFloors('days'), weekdays: barFloors('weekdays'), history: barFloors('history') };
  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  protected readonly data = this.screen.data;
  protected readonly error = signal<string | null>(null);
  private readonly busy = new Set<string>();
  private ticket = 0;

  protected readonly title = computed(() => 'تقرير المبيعات ' + (PERIOD_TABS.find((t) => t.id === this.period())?.title ?? ''));
  protected readonly kpis = computed(() => (this.data()?.['kpis'] as Row) ?? {});
  protected readonly meta = computed(() => (this.data()?.['meta'] as Row) ?? {});
  protected readonly canForward = computed(() => stepWindow(this.period(), this.window(), 1, this.today()) !== null);
  protected readonly employees = computed(() => (this.data()?.['delivery_employees'] as Row[]) ?? []);
  protected readonly feed = computed(() => {
    let rows = (this.data()?.['unified_feed'] as Row[]) ?? [];
    if (this.period() === 'day') {
      if (this.method() !== 'all') rows = rows.filter((r) => r['payment_method'] === this.method());
      if (this.type() !== 'all') rows = rows.filter((r) => r['type'] === this.type());
    }
    const here = this.cancelledHere();
    rows = rows.filter((r) => !(r['type'] === 'sale' && here.get(String(r['id'])) === 'folded'))
      .map((r) => (r['type'] === 'sale' && here.get(String(r['id'])) === 'queued' ? { ...r, is_cancelled: true, is_pending_sync: true, is_pending_cancel: true } : r))
      .map((r) => (r['is_pending_cancel'] ? { ...r, is_cancelled: true } : r));
    return filterFeed(rows, { cost: this.cost(), audit: this.audit(), delivery: this.delivery() });
  });
  protected readonly filtered = computed(() => this.period() === 'day' || this.audit() !== 'all' || this.cost() !== 'all' || this.delivery() !== 'all');
  protected readonly hourly = computed(() => hourlyChart(this.data()?.['hourly']));
  protected readonly daily = computed(() => dailyChart(this.data()?.['daily']));
  /** Every 5th day label above 40 bars, every 3rd above 16; every month's. */
  protected readonly dailyAxisLabels = computed(() => {
    const n = this.daily().labels.length;
    return this.daily().monthly ? n : Math.ceil(n / dayLabelStep(n));
  });
  protected readonly days = computed(() => bestAndWorst(this.data()?.['daily']));
  protected readonly weekdays = computed(() => weekdayStats(this.data()?.['daily']));
  protected readonly history = computed(() => historyRows(this.data()?.['history']));
  private readonly historyTop = computed(() => Math.max(0, ...this.history().map((h) => Math.abs(h.net))));
  protected readonly weekdayChart = computed(() => { const w = this.weekdays() ?? []; return { labels: w.map((d) => d.name), values: w.map((d) => d.average) }; });
  protected readonly monthPct = computed(() => monthProgress(this.data()?.['month_to_date']));
  protected readonly approximate = computed(() => profitIsApproximate(this.kpis(), this.data() ?? {}));
  protected readonly previousLabel = computed(() => PERIOD_TABS.find((t) => t.id === this.period())?.previous ?? '');
  protected readonly fmtNumber = (v: number): string => this.money.format(v);
  protected readonly shownCount = computed(() => (this.filtered() ? this.feed().length : Number(this.data()?.['feed_total'] ?? this.feed().length)));
  protected readonly cut = computed(() => !this.filtered() && Number(this.data()?.['feed_total'] ?? 0) > this.feed().length);

  constructor() {
    const q = this.route.snapshot.queryParamMap;
    const p = q.get('period');
    const period: SalesPeriod = p === 'week' || p === 'month' || p === 'custom' ? p : 'day';
    const date = queryDate(q.get('date')) ?? this.today();
    const from = queryDate(q.get('from')) ?? undefined;
    const to = queryDate(q.get('to')) ?? undefined;
    this.period.set(period);
    this.window.set(windowOf(period, date, this.today(), from, to));
    void this.load();
  }

  /** The shop's calendar date, not the device's. */
  private today(): string {
    return todayIn(this.settings.regionalSettings().timezone);
  }

  protected choose(period: SalesPeriod): void {
    this.period.set(period);
    this.window.set(windowOf(period, this.today(), this.today()));
    this.changed();
  }

  protected quick(which: 'this' | 'last'): void {
    const t = this.today();
    const p = this.period();
    if (p === 'day') this.window.set(windowOf('day', which === 'this' ? t : addDays(t, -1), t));
    else if (p === 'week') this.window.set(windowOf('week', which === 'this' ? t : addDays(t, -7), t));
    else if (p === 'month') this.window.set(which === 'this' ? windowOf('month', t, t) : stepWindow('month', windowOf('month', t, t), -1, t)!);
    else this.window.set({ from: addDays(t, which === 'this' ? -6 : -29), to: t });
    this.changed();
  }

  protected quickLabels(): [string, string] {
    return ({ day: ['اليوم', 'أمس'], week: ['هذا الأسبوع', 'الأسبوع الماضي'], month: ['هذا الشهر', 'الشهر الماضي'], custom: ['آخر ٧ أيام', 'آخر ٣٠ يوماً'] } as Record<SalesPeriod, [string, string]>)[this.period()];
  }

  protected step(dir: 1 | -1): void {
    const next = stepWindow(this.period(), this.window(), dir, this.today());
    if (!next) return;
    this.window.set(next);
    this.changed();
  }

  protected setCustom(which: 'from' | 'to', value: string): void {
    if (!queryDate(value)) return;
    const w = { ...this.window(), [which]: value };
    this.window.set(windowOf('custom', w.from, this.today(), w.from, w.to));
    this.changed();
  }

  protected setFeed(which: 'method' | 'type', value: string): void {
    this[which].set(value);
    if (this.period() !== 'day') void this.load();
  }

  private changed(): void {
    const w = this.window();
    const p = this.period();
    const queryParams = { period: p === 'day' ? null : p, date: p === 'day' ? w.from : w.to, from: p === 'custom' ? w.from : null, to: p === 'custom' ? w.to : null };
    void this.router.navigate([], { queryParams, queryParamsHandling: 'merge', replaceUrl: true });
    void this.load();
  }

  async load(): Promise<void> {
    const ticket = ++this.ticket;
    this.error.set(null);
    try {
      const read = await this.service.getDailySalesReportWithSnapshot(salesRequest(this.period(), this.window(), this.method(), this.type()));
      if (ticket !== this.ticket) return;
      this.screen.show(read);
    } catch (e) {
      if (ticket !== this.ticket || this.screen.failed(e)) return;
      this.error.set(fieldText(errorBody(e), 'error') ?? fieldText(errorBody(e), 'detail') ?? 'تعذر تحميل تقرير المبيعات اليومي. يرجى المحاولة لاحقاً.');
    }
  }

  private patchRow(id: unknown, patch: Row): void {
    const d = this.data();
    if (!d) return;
    this.data.set({ ...d, unified_feed: ((d['unified_feed'] as Row[]) ?? []).map((r) => (r['id'] === id && r['type'] === 'sale' ? { ...r, ...patch } : r)) });
  }

  protected async toggleAudit(r: Row): Promise<void> {
    if (!this.reach.isOnline()) return void this.notices.error('اعتماد الفواتير يتطلب اتصالاً بالخادم');
    const key = `audit:${r['id']}`;
    if (this.busy.has(key)) return;
    this.busy.add(key);
    try {
      const reply = await this.service.toggleSaleAudit(r['id'], r['is_audited'] !== true);
      this.patchRow(r['id'], reply);
      this.notices.success(reply['is_audited'] ? 'تم اعتماد الفاتورة بنجاح' : 'تم إلغاء اعتماد الفاتورة');
    } catch (e) {
      this.notices.error(fieldText(errorBody(e), 'error') ?? 'تعذّر تحديث حالة الاعتماد');
    } finally {
      this.busy.delete(key);
    }
  }

  protected async setDelivery(r: Row, value: string): Promise<void> {
    if (!this.reach.isOnline()) return void this.notices.error('تعيين مندوب التوصيل يتطلب اتصالاً بالخادم');
    const key = `delivery:${r['id']}`;
    if (this.busy.has(key)) return;
    this.busy.add(key);
    try {
      const reply = await this.service.setSaleDelivery(r['id'], value ? value : null);
      this.patchRow(r['id'], reply);
      this.notices.success(reply['delivered_by'] ? 'تم تعيين المندوب: ' + String(reply['delivered_by_name'] ?? '') : 'تمت إزالة مندوب التوصيل');
    } catch {
      this.notices.error('تعذّر حفظ مندوب التوصيل');
    } finally {
      this.busy.delete(key);
    }
  }

  protected statusLabel(r: Row): string {
    const given = r['payment_status_label'];
    if (typeof given === 'string' && given) return given;
    return STATUS_LABELS[String(r['payment_status'] ?? '')] ?? '';
  }

  protected can(p: string): boolean {
    return this.auth.can(p);
  }

  /** A window's bar in the history, a share of the largest, never thinner than the floor. */
  protected historyWidth(net: number): number {
    const top = this.historyTop();
    return top > 0 ? Math.max(this.floors.history, Math.round((Math.abs(net) / top) * 100)) : this.floors.history;
  }

  protected setCost(value: string): void {
    this.cost.set(value === 'uncosted' || value === 'estimated' ? value : 'all');
  }

  /** The sale of a row (an exchange's new sale) opened as its invoice. */
  protected async view(r: Row): Promise<void> {
    const id = r['type'] === 'exchange' ? r['exchange_sale_id'] : r['id'];
    let sale: Row;
    try {
      sale = await this.service.getInvoiceDetails(id);
    } catch (e) {
      const given = fieldText(errorBody(e), 'error') ?? (e instanceof Error && !(e as { status?: unknown }).status ? e.message : null);
      this.notices.error('خطأ في تحميل الفاتورة', given ?? 'تعذر تحميل بيانات الفاتورة');
      return;
    }
    await this.dialogs.open<void, Row>(SaleInvoiceDialog, sale);
  }

  protected async cancel(r: Row): Promise<void> {
    const id = String(r['id'] ?? '');
    const key = `cancel:${id}`;
    if (this.busy.has(key)) return;
    if (!this.reach.isOnline() && !id.startsWith('offline-') && this.service.cancelIsOnlineOnly()) {
      return void this.notices.error('سياسة المحل تمنع الإلغاء أوفلاين', 'إلغاء الفاتورة مضبوط «متصل فقط» حسب سياسة المحل');
    }
    if (!this.can('sales.cancel')) return void this.notices.error('صلاحية غير كافية', 'ليس لديك صلاحية لإلغاء فواتير البيع');
    this.busy.add(key);
    try {
      const answer = await this.confirm.ask({
        title: 'إلغاء الفاتورة ' + String(r['serial'] ?? ''), message: 'ستُعكس القيود المالية والمخزنية للفاتورة.', type: 'warning',
        inputPlaceholder: 'سبب الإلغاء', confirmLabel: 'إلغاء الفاتورة', cancelLabel: 'رجوع',
      });
      if (answer.choice !== 'confirm') return;
      if ((answer.input ?? '').trim().length < 3) return void this.notices.error('يجب إدخال سبب صريح ومفصل لإلغاء الفاتورة (٣ حروف على الأقل)');
      if (!(await this.sensitive.confirm('إلغاء الفاتورة'))) return;
      let reply: Row;
      try {
        reply = await this.service.cancelSaleInvoice(id, answer.input, r);
      } catch (e) {
        const body = errorBody(e);
        const own = e instanceof Error && !(e as { status?: unknown }).status && e.message ? e.message : null;
        return void this.notices.error(fieldText(body, 'error') ?? fieldText(body, 'message') ?? own ?? 'فشل إلغاء الفاتورة. قد تكون مقفلة أو مرتبطة بمرتجع.');
      }
      const outcome = cancelOutcome(reply);
      if (outcome === 'online') {
        this.notices.success('تم الإلغاء بنجاح', 'تم إلغاء الفاتورة وعكس القيود المالية والمخزنية');
        await this.load();
        return;
      }
      this.cancelledHere.update((m) => new Map(m).set(id, outcome));
      if (outcome === 'folded') this.notices.success('تم الإلغاء محلياً', 'تم إلغاء الفاتورة المحلية وعكس أثرها فوراً');
      else this.notices.success('تم الإلغاء محلياً (بانتظار المزامنة)', 'تم حفظ طلب إلغاء الفاتورة وعكس أثرها محلياً وسيُرفع تلقائياً عند الاتصال');
    } finally {
      this.busy.delete(key);
    }
  }

  protected async printPage(): Promise<void> {
    const el = this.sheet()?.nativeElement;
    if (el) await this.printer.printElement(el, 'daily_sales', 'تقرير المبيعات اليومية');
  }
}
