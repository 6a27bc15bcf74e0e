import { ChangeDetectionStrategy, Component, OnDestroy, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { PagedList } from '../../shared/list/paged-list';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { AppCan } from '../../shared/permission/app-can';
import { AuditTelegramPanel } from './audit-telegram-panel';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { isForbidden } from '../accounting/accounting-errors';
import { AuditEntry as Entry, AuditLogService } from './audit-log.service';
import { AuditPeriod, PERIOD_LABELS, RISK_LABELS, clockTime, periodDates, relativeTime } from './audit-log-rules';
import { KitDateInput } from '../../shared';

type Row = Record<string, unknown>;

const LOAD_FAILED = 'تعذّر تحميل السجلّ من الخادم. تحقّق من الاتصال ثم اضغط «تحديث».';
const FORBIDDEN = 'ليست لديك صلاحية «عرض سجل التدقيق». اطلبها من مدير المحل.';

/** Who did what and when, by risk, action, user and period, a page of 50 at a time. */
@Component({
  selector: 'app-audit-log',
  imports: [KitDateInput, FormsModule, OfflineGate, AppCan, AuditTelegramPanel],
  template: `
    <section class="p-screen" dir="rtl" data-testid="audit-log">
      <header class="p-head">
        <div class="p-head__text"><h1>سجل التدقيق والأمان</h1><p>الإلغاءات والحذف وتعديل الأسعار وتصحيح الأرصدة ونقدية الورديات والصلاحيات</p></div>
        <span class="spacer"></span>
        <button type="button" class="btn" data-testid="audit-refresh" (click)="reload()">تحديث</button>
        <button type="button" class="btn" data-testid="audit-export" (click)="export()">تصدير Excel</button>
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <app-audit-telegram-panel *appCan="'telegram.manage'" />
        <div class="p-summary">
          <div class="p-card"><span class="a-muted">عالية الخطورة</span><strong data-testid="audit-high">{{ summary()['high_risk'] ?? 0 }}</strong></div>
          <div class="p-card"><span class="a-muted">متوسطة</span><strong>{{ summary()['medium_risk'] ?? 0 }}</strong></div>
          <div class="p-card"><span class="a-muted">اليوم</span><strong data-testid="audit-today">{{ summary()['today'] ?? 0 }}</strong></div>
        </div>
        <div class="p-card p-filters">
          <input class="k-input p-search" data-testid="audit-search" placeholder="بحث في السجل" [ngModel]="search()" (ngModelChange)="typed($event)" />
          <div class="p-chips">@for (r of risks; track r[0]) { <button type="button" class="p-chip" [attr.aria-pressed]="risk() === r[0]" (click)="chooseRisk(r[0])">{{ r[1] }}</button> }</div>
          <select class="k-input" [ngModel]="action()" (ngModelChange)="action.set($event); reload()">
            <option value="">كل الإجراءات</option>
            @for (a of actions(); track a['key']) { <option [value]="a['key']">{{ a['label'] }}</option> }
          </select>
          @if (user()) { <button type="button" class="p-chip" aria-pressed="true" (click)="user.set(''); reload()">{{ user() === 'system' ? 'النظام' : user() }} ✕</button> }
        </div>
        <div class="p-card p-filters">
          <div class="p-chips">@for (p of periods; track p[0]) { <button type="button" class="p-chip" [attr.data-testid]="'audit-period-' + p[0]" [attr.aria-pressed]="period() === p[0]" (click)="choosePeriod(p[0])">{{ p[1] }}</button> }</div>
          @if (period() === 'custom') {
            <kit-date-input [value]="from()" (valueChange)="from.set($event)" />
            <kit-date-input [value]="to()" (valueChange)="to.set($event)" />
            <button type="button" class="btn btn--small" (click)="reload()">عرض</button>
          }
          <span class="a-muted" data-testid="audit-range">{{ rangeText() }}</span>
        </div>
        @if (list.error()) { <div class="k-alert k-alert--error" data-testid="audit-error">{{ list.error() }}</div> }
        <div class="p-card">
          <table class="kit-plain-table" data-testid="audit-table">
            <thead><tr><th>الوقت</th><th>المستخدم</th><th>الإجراء</th><th>الخطورة</th><th>التفاصيل</th></tr></thead>
            <tbody>
              @for (v of view(); track v.e.id) {
                @let e = v.e;
                <tr data-testid="audit-row" (click)="details(e)">
                  <td [attr.title]="v.time">{{ v.ago }}</td>
                  <td><button type="button" class="btn btn--small" (click)="$event.stopPropagation(); byUser(e)">{{ e.user_name ?? 'النظام' }}</button></td>
                  <td>{{ e.action_label ?? e.action }}</td><td>{{ v.risk }}</td><td>{{ e.description }}</td>
                </tr>
                @if (open() === e.id) {
                  <tr data-testid="audit-history"><td colspan="5">
                    @for (h of history(); track h.id) { <div class="a-muted">{{ ago(h.created_at) }} — {{ h.action_label ?? h.action }}: {{ h.description }}</div> }
                  </td></tr>
                }
              } @empty { @if (!list.loading()) { <tr><td colspan="5" class="a-muted">لا عمليات في هذه الفترة.</td></tr> } }
            </tbody>
          </table>
          @if (list.hasMore()) { <button type="button" class="btn btn--small" (click)="list.more()">المزيد</button> }
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AuditLogComponent implements OnDestroy {
  private readonly service = inject(AuditLogService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly accounting = inject(AccountingService);
  protected readonly risks = Object.entries(RISK_LABELS);
  protected readonly periods = Object.entries(PERIOD_LABELS) as [AuditPeriod, string][];
  protected readonly screen: FallbackScreen<true> = new FallbackScreen<true>((): Promise<void> => this.reload());
  protected readonly search = signal('');
  protected readonly risk = signal('');
  protected readonly action = signal('');
  protected readonly user = signal('');
  protected readonly period = signal<AuditPeriod>('30d');
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly summary = signal<Row>({});
  protected readonly actions = signal<Row[]>([]);
  protected readonly open = signal<number | null>(null);
  protected readonly history = signal<Entry[]>([]);
  private typing: ReturnType<typeof setTimeout> | null = null;
  private optionsLoaded = false;
  protected readonly list: PagedList<Entry> = new PagedList<Entry>(async (page) => {
    if (!this.reach.isOnline()) throw Object.assign(new Error('offline'), { status: 0 });
    const answer = await this.service.page({ ...this.filters(), page, page_size: 50 });
    this.screen.show({ data: true, fromCache: false, savedAt: null });
    return answer;
  }, { key: (e) => String(e.id), errorText: (e): string => (this.screen.failed(e) ? '' : isForbidden(e) ? FORBIDDEN : LOAD_FAILED) });
  /** Ticks once a minute, so that relative times move on. */
  private readonly minute = signal(0);
  /** The rows with their texts, made when rows arrive (not on every check of a log of thousands). */
  protected readonly view = computed(() => {
    this.minute();
    const now = this.now();
    const zone = this.formats.timezone() || 'UTC';
    return this.list.rows().map((e) => ({ e, ago: relativeTime(e.created_at, now, zone), time: clockTime(e.created_at, zone), risk: this.riskLabel(e.risk) }));
  });
  private readonly ticker = setInterval(() => this.minute.update((n) => n + 1), 60_000);
  protected readonly rangeText = computed(() => {
    const d = periodDates(this.period(), this.accounting.shopToday(), { from: this.from(), to: this.to() });
    return d.date_from || d.date_to ? `${d.date_from ?? '…'} — ${d.date_to ?? '…'}` : '';
  });

  constructor() {
    void this.reload();
  }

  ngOnDestroy(): void {
    clearInterval(this.ticker);
    this.list.stop();
    if (this.typing) clearTimeout(this.typing);
  }

  private filters(): Record<string, string> {
    return { search: this.search().trim(), risk: this.risk(), action: this.action(), user: this.user(),
      ...periodDates(this.period(), this.accounting.shopToday(), { from: this.from(), to: this.to() }) };
  }

  async reload(): Promise<void> {
    this.open.set(null);
    const summary = this.reach.isOnline() ? this.service.summary(this.filters()).then((s) => this.summary.set(s), () => undefined) : Promise.resolve();
    if (!this.optionsLoaded && this.reach.isOnline()) {
      void this.service.options().then((o) => {
        this.optionsLoaded = true;
        this.actions.set(Array.isArray(o['actions']) ? (o['actions'] as Row[]) : []);
      }, () => undefined);
    }
    await Promise.all([this.list.reload(), summary]);
  }

  protected typed(text: string): void {
    this.search.set(text);
    if (this.typing) clearTimeout(this.typing);
    this.typing = setTimeout(() => void this.reload(), 350);
  }

  protected chooseRisk(r: string): void {
    this.risk.set(this.risk() === r ? '' : r);
    void this.reload();
  }

  protected choosePeriod(p: AuditPeriod): void {
    this.period.set(p);
    if (p !== 'custom') void this.reload();
  }

  protected byUser(e: Entry): void {
    this.user.set(e.user_name ?? 'system');
    void this.reload();
  }

  protected async details(e: Entry): Promise<void> {
    if (this.open() === e.id) return this.open.set(null);
    this.open.set(e.id);
    this.history.set([]);
    if (e.entity_id === null) return;
    try {
      const page = await this.service.page({ entity_id: e.entity_id, page_size: 100 });
      if (this.open() === e.id) this.history.set(page.results);
    } catch {
      /* the row stays open without its history */
    }
  }

  private now(): number {
    return Date.now() + (this.reach.clockOffsetMs() ?? 0);
  }

  protected ago(iso: string): string {
    return relativeTime(iso, this.now(), this.formats.timezone() || 'UTC');
  }

  protected riskLabel(r: string): string {
    return RISK_LABELS[r] ?? r;
  }

  protected async export(): Promise<void> {
    try {
      await this.service.export(this.filters(), `سجل_التدقيق_${this.accounting.shopToday()}.xlsx`);
    } catch {
      this.notices.error(LOAD_FAILED);
    }
  }
}
