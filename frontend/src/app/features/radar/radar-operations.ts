import { HttpErrorResponse } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, computed, effect, inject, input, signal, untracked } from '@angular/core';
import { RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { formatDateTime, todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { saveFile } from '../../shared/download/save-file';
import { LoadSequence } from '../../shared/list/load-sequence';
import { COST_STATUS_LABELS, OPERATION_LABELS, marginText, operationLabel, operationParams, previewKindOf } from './radar-rules';
import { DocumentPreviewService } from '../../printing/preview/document-preview.service';
import { InvoiceTimelineService } from '../../printing/timeline/invoice-timeline.service';
import { RadarOperationRecord } from './radar-operation-record';
import { RadarService } from './radar.service';
import { KitDateInput } from '../../shared';

type Rec = Record<string, unknown>;
const METHODS = [['all', 'كل طرق الدفع'], ['cash', 'نقدي'], ['bank', 'بنكي'], ['card', 'بطاقة'], ['bank_transfer', 'حوالة / محفظة'], ['clearing', 'مقاصة لمورد'], ['credit', 'على الحساب'], ['mixed', 'مختلط']] as const;
const STATUSES = [['all', 'كل الحالات'], ['active', 'القائمة فقط'], ['cancelled', 'الملغاة فقط']] as const;
const PERIODS = [['today', 'اليوم'], ['week', 'آخر ٧ أيام'], ['month', 'آخر ٣٠ يوماً'], ['all', 'الكل'], ['custom', 'فترة محددة']] as const;
const SEVERITIES = [['all', 'كل مستويات التنبيه'], ['critical', 'تنبيه عاجل فقط'], ['warning', 'تنبيه للمراجعة فقط'], ['info', 'معلومة فقط']] as const;
const PROFITS = [['all', 'كل المبيعات والربح'], ['loss', 'فواتير خاسرة فقط'], ['uncosted', 'تكلفة ناقصة أو بلا تكلفة']] as const;

/** The radar's operations log: sales, returns, vouchers, purchases, expenses and transfers with profit and radar notes. */
@Component({
  selector: 'app-radar-operations',
  imports: [KitDateInput, MoneyPipe, RouterLink, RadarOperationRecord],
  template: `
    <div class="filters" data-testid="ops-filters">
      <input class="k-input" type="search" placeholder="بحث برقم المستند أو الاسم…" data-testid="ops-search" (input)="searchSoon($any($event.target).value)" />
      <select class="k-input" data-testid="ops-type" (change)="set('type', $any($event.target).value)">
        <option value="all">كل العمليات</option>
        @for (t of types; track t[0]) { <option [value]="t[0]">{{ t[1] }}{{ byType()[t[0]] !== undefined ? ' (' + byType()[t[0]] + ')' : '' }}</option> }
      </select>
      <select class="k-input" data-testid="ops-method" (change)="set('method', $any($event.target).value)">@for (m of methods; track m[0]) { <option [value]="m[0]">{{ m[1] }}</option> }</select>
      <select class="k-input" data-testid="ops-status" (change)="set('status', $any($event.target).value)">@for (m of statuses; track m[0]) { <option [value]="m[0]">{{ m[1] }}</option> }</select>
      <select class="k-input" data-testid="ops-user" (change)="set('user', $any($event.target).value)">
        <option value="all">كل المستخدمين</option>
        @for (u of users(); track u['id']) { <option [value]="'' + u['id']">{{ u['name'] }}</option> }
      </select>
      <select class="k-input" data-testid="ops-period" [value]="filters()['date_range']" (change)="setPeriod($any($event.target).value)">@for (p of periods; track p[0]) { <option [value]="p[0]">{{ p[1] }}</option> }</select>
      @if (filters()['date_range'] === 'custom') {
        <kit-date-input testId="ops-from" [value]="$any(filters()['date_from'])" (valueChange)="set('date_from', $event)" />
        <kit-date-input testId="ops-to" [value]="$any(filters()['date_to'])" (valueChange)="set('date_to', $event)" />
      }
      <label><input type="checkbox" data-testid="ops-radar-only" (change)="set('radar_only', $any($event.target).checked)" /> بها ملاحظات رادار فقط</label>
      <select class="k-input" data-testid="ops-severity" (change)="set('alert_severity', $any($event.target).value)">@for (m of severities; track m[0]) { <option [value]="m[0]">{{ m[1] }}</option> }</select>
      @if (canProfits()) {
        <select class="k-input" data-testid="ops-profit" (change)="set('profit_filter', $any($event.target).value)">@for (m of profits; track m[0]) { <option [value]="m[0]">{{ m[1] }}</option> }</select>
      }
      <button type="button" class="btn btn--small" data-testid="ops-export" [disabled]="exporting()" (click)="export()">تصدير Excel</button>
    </div>
    @if (error(); as e) { <p class="k-alert k-alert--danger">{{ e }}</p> }
    <p class="muted" data-testid="ops-count">{{ count() }} عملية</p>
    <table class="k-table ops" data-testid="ops-table">
      <thead><tr><th>العملية</th><th>الرقم</th><th>الطرف</th><th>المستخدم</th><th>المبلغ</th><th>الربح</th><th>الرادار</th><th>الوقت</th></tr></thead>
      <tbody>
        @for (o of rows(); track o['type'] + ':' + o['id']) {
          <tr data-testid="ops-row" [class.cancelled]="o['is_cancelled']" (click)="open.set(o)">
            <td>{{ typeLabel(o) }}</td><td dir="ltr">{{ o['ref'] }}</td><td>{{ o['counterparty'] || '—' }}</td><td>{{ o['user_name'] }}</td>
            <td>{{ o['amount'] | money }}</td>
            <td>@if (o['profit'] !== undefined && o['profit'] !== null) { {{ o['profit'] | money }} <small class="muted">{{ margin(o['margin_pct']) }} {{ cost(o['cost_status']) }}</small> }</td>
            <td>@for (n of notes(o); track n) { <span class="tag tag--{{ o['radar_severity'] }}">{{ n }}</span> }</td>
            <td>{{ when(o['occurred_at']) }}</td>
          </tr>
        } @empty { <tr><td colspan="8" class="muted">لا توجد عمليات بهذه المعايير.</td></tr> }
      </tbody>
    </table>
    @if (rows().length < count()) { <button type="button" class="btn" data-testid="ops-more" (click)="load(false)">المزيد</button> }
    @if (open(); as o) {
      <aside class="side" data-testid="ops-panel">
        <header><strong>{{ typeLabel(o) }} {{ o['ref'] }}</strong><button type="button" class="btn btn--small" aria-label="إغلاق" (click)="open.set(null)">×</button></header>
        <p>{{ o['counterparty'] }} · {{ o['amount'] | money }}</p>
        @if (recordKind(o); as kind) { <app-radar-operation-record [kind]="kind" [id]="'' + o['id']" /> }
        @if (o['client_id'] && auth.can('clients.view')) { <a [routerLink]="['/clients-page', o['client_id'], 'statement']">كشف حساب الزبون</a> }
        @if (o['supplier_id'] && auth.can('suppliers.view')) { <a [routerLink]="['/suppliers', o['supplier_id'], 'statement']">كشف حساب المورد</a> }
        @if (previewKind(o); as kind) { <button type="button" class="btn btn--small" data-testid="ops-document" (click)="preview.open(kind, o['id'])">المستند كاملاً</button> }
        @if ((o['type'] === 'sale' || o['type'] === 'purchase') && timeline.canOpen($any(o['type']))) {
          <button type="button" class="btn btn--small" data-testid="ops-timeline" (click)="timeline.open($any(o['type']), o['id'])">سجل الفاتورة</button>
        }
        <button type="button" class="btn btn--small" data-testid="ops-copy" (click)="copy('' + o['ref'])">نسخ رقم المستند</button>
      </aside>
    }
  `,
  styles: `
    :host { display: flex; flex-direction: column; gap: 10px; }
    .filters { display: flex; gap: 8px; flex-wrap: wrap; align-items: center; }
    .filters .k-input { width: auto; min-width: 140px; }
    .ops tr { cursor: pointer; }
    .cancelled { opacity: .6; }
    .tag { display: inline-block; padding: 0 6px; border-radius: 999px; font-size: 12px; background: var(--k-bg); margin-inline-end: 4px; }
    .tag--critical { background: var(--k-danger-soft); color: var(--k-danger); }
    .tag--warning { background: var(--k-warning-soft); color: var(--k-warning); }
    .side { position: fixed; inset-block: 0; inset-inline-start: 0; width: min(420px, 100vw); overflow-y: auto; background: var(--k-surface); box-shadow: 6px 0 24px rgb(0 0 0 / 15%); z-index: var(--kit-layer-sticky); padding: 16px; display: flex; flex-direction: column; gap: 8px; }
    .side header { display: flex; justify-content: space-between; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RadarOperations {
  /** Bumped by the alerts tab when an action made the log stale. */
  readonly stale = input(0);
  private readonly radar = inject(RadarService);
  protected readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  protected readonly preview = inject(DocumentPreviewService);
  protected readonly timeline = inject(InvoiceTimelineService);
  protected readonly previewKind = (o: Record<string, unknown>) => previewKindOf(o['type']);
  /** A sale shows its whole record in the panel, a return its lines. */
  protected readonly recordKind = (o: Record<string, unknown>): 'sale' | 'sale_return' | null => (o['type'] === 'sale' || o['type'] === 'sale_return' ? o['type'] : null);
  private readonly seq = new LoadSequence();
  private timer: ReturnType<typeof setTimeout> | null = null;
  protected readonly types = Object.entries(OPERATION_LABELS);
  protected readonly methods = METHODS;
  protected readonly statuses = STATUSES;
  protected readonly periods = PERIODS;
  protected readonly severities = SEVERITIES;
  protected readonly profits = PROFITS;
  protected readonly filters = signal<Record<string, string | boolean>>({ search: '', type: 'all', method: 'all', status: 'all', user: 'all', date_range: 'week', date_from: '', date_to: '', radar_only: false, alert_severity: 'all', profit_filter: 'all' });
  protected readonly rows = signal<Rec[]>([]);
  protected readonly count = signal(0);
  protected readonly summary = signal<Rec | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly exporting = signal(false);
  protected readonly open = signal<Rec | null>(null);
  private page = 1;
  private pageSize = 30;
  private usersList: Rec[] = [];
  protected readonly byType = computed(() => (this.summary()?.['by_type'] as Record<string, number> | undefined) ?? {});
  protected readonly canProfits = computed(() => this.summary()?.['can_view_profits'] === true);
  protected readonly users = computed(() => {
    const list = this.summary()?.['users'];
    if (Array.isArray(list) && this.filters()['user'] === 'all') this.usersList = list as Rec[];
    return this.usersList;
  });

  constructor() {
    effect(() => {
      this.stale();
      untracked(() => void this.load(true));
    });
  }

  /** The shop's today, by the server's clock in the shop's zone. */
  private today(): string {
    return todayIn(this.settings.regionalSettings().timezone || 'UTC', Date.now() + this.reach.clockOffsetMs());
  }

  protected set(key: string, value: string | boolean): void {
    this.filters.update((f) => ({ ...f, [key]: value }));
    void this.load(true);
  }

  protected setPeriod(v: string): void {
    const today = this.today();
    this.filters.update((f) => ({ ...f, date_range: v, ...(v === 'custom' ? { date_from: f['date_from'] || today, date_to: f['date_to'] || today } : {}) }));
    void this.load(true);
  }

  protected searchSoon(v: string): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.set('search', v), 350);
  }

  async load(reset: boolean): Promise<void> {
    const ticket = this.seq.begin();
    const page = reset ? 1 : this.page + 1;
    const f = this.filters();
    try {
      const [list, summary] = await Promise.all([
        this.radar.operations(operationParams(f, { page, pageSize: this.pageSize })),
        reset ? this.radar.operationsSummary(operationParams(f)) : Promise.resolve(this.summary()),
      ]);
      // An answer to older filters is dropped, never appended.
      if (!this.seq.isCurrent(ticket)) return;
      this.page = page;
      this.rows.set(reset ? list.results : [...this.rows(), ...list.results]);
      this.count.set(list.count);
      if (summary) this.summary.set(summary);
      this.error.set(null);
    } catch (e) {
      if (!this.seq.isCurrent(ticket)) return;
      this.error.set((e as HttpErrorResponse)?.status === 403 ? 'ليست لديك صلاحية عرض سجل عمليات الرادار.' : 'تعذّر تحميل سجل العمليات من الخادم — حاول التحديث بعد لحظات.');
    }
  }

  protected async export(): Promise<void> {
    if (this.exporting()) return;
    this.exporting.set(true);
    try {
      saveFile(await this.radar.exportOperations(operationParams(this.filters())), 'سجل_عمليات_رادار_كستو.xlsx');
    } catch {
      this.notices.error('تعذّر تصدير سجل العمليات');
    } finally {
      this.exporting.set(false);
    }
  }

  protected typeLabel(o: Rec): string {
    return operationLabel(String(o['type'] ?? ''), o['is_cancelled'] === true);
  }

  protected margin(v: unknown): string {
    return marginText(v);
  }

  protected cost(v: unknown): string {
    return COST_STATUS_LABELS[String(v)] ?? '';
  }

  protected notes(o: Rec): string[] {
    return Array.isArray(o['radar_notes']) ? (o['radar_notes'] as string[]) : [];
  }

  protected when(v: unknown): string {
    return formatDateTime(v, this.settings.regionalSettings());
  }

  protected async copy(ref: string): Promise<void> {
    try {
      await navigator.clipboard.writeText(ref);
      this.notices.success('نُسخ رقم المستند');
    } catch {
      this.notices.error('تعذّر النسخ');
    }
  }
}
