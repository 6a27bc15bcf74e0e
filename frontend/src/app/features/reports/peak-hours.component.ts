import { MoneyFixedPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { DashboardService, PeakCell } from './dashboard.service';
import { DAY_NAMES, GridCell, LEVEL_LABELS, peakHoursView } from './peak-hours';

/** The heat map of the last 30 days' sales by weekday and hour (online only). */
@Component({
  selector: 'app-peak-hours',
  imports: [MoneyFixedPipe, OfflineGate],
  template: `
    <section class="ph" dir="rtl">
      <h2>الخريطة الحرارية لأوقات الذروة</h2>
      <p class="muted">تحليل أنماط الزبائن عبر ساعات اليوم وأيام الأسبوع من فواتير آخر 30 يوماً</p>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (failed()) {
        <div class="k-alert k-alert--error" data-testid="ph-error">
          <strong>تعذّر تحميل بيانات ساعات الذروة</strong> <span>تحقّق من الاتصال بالخادم وأعد المحاولة.</span>
          <button type="button" class="btn" (click)="load()">إعادة المحاولة</button>
        </div>
      } @else if (cells() && !cells()!.length) {
        <div class="k-alert" data-testid="ph-empty">
          <strong>لا توجد مبيعات كافية في هذه الفترة لتحليل ساعات الذروة</strong>
          <p>تظهر الخريطة الحرارية وتوزيع فترات العمل تلقائياً عند توفر فواتير مبيعات خلال آخر 30 يوماً.</p>
        </div>
      } @else if (cells()) {
        @let v = view();
        <div class="ph__cards">
          <div class="k-card ph__card"><span class="muted">أعلى ساعة مبيعاً (الذروة)</span><strong data-testid="ph-peak">{{ v.peak ? days[v.peak.day] + ' ' + v.peak.label : '—' }}</strong></div>
          <div class="k-card ph__card"><span class="muted">أكثر أيام الأسبوع إقبالاً</span><strong data-testid="ph-day">{{ v.busiestDay ?? '—' }}</strong></div>
          <div class="k-card ph__card"><span class="muted">إجمالي مبيعات الفترة</span><strong data-testid="ph-total">{{ v.sales | moneyFixed: 0 }}</strong><span class="muted" data-testid="ph-invoices">{{ v.invoices }} فاتورة</span></div>
          <div class="k-card ph__card"><span class="muted">متوسط قيمة الفاتورة</span><strong>{{ v.average | moneyFixed: 0 }}</strong></div>
        </div>
        <div class="ph__switch" role="group">
          <button type="button" class="ph__chip" [attr.aria-pressed]="!counts()" (click)="counts.set(false)">كثافة المبيعات ({{ symbol() }})</button>
          <button type="button" class="ph__chip" [attr.aria-pressed]="counts()" (click)="counts.set(true)">عدد الفواتير والزبائن</button>
        </div>
        <div class="ph__grid k-card" data-testid="ph-grid">
          <span></span>
          @for (h of v.grid[0]; track h.hour) { <span class="ph__hour">{{ h.label }}</span> }
          @for (row of v.grid; track $index) {
            <span class="ph__dayname">{{ days[$index] }}</span>
            @for (c of row; track c.hour) {
              <button type="button" class="ph__cell" [class]="'ph__cell ph__cell--' + c.level" [attr.title]="levels[c.level]" (click)="chosen.set(c)">{{ counts() ? c.invoices || '' : c.sales || '' }}</button>
            }
          }
        </div>
        @if (chosen(); as c) {
          <div class="k-card ph__chosen" data-testid="ph-chosen">
            <strong>{{ days[c.day] }} {{ c.label }}</strong> · {{ c.sales | moneyFixed: 0 }} · {{ c.invoices }} زبون · {{ c.average | moneyFixed: 0 }}
            @if (c.level === 4) { <p><b>حالة ضغط قصوى</b> ينصح بفتح مسارات كاشير إضافية لتفادي تراكم الزبائن.</p> }
            @else { <p><b>وتيرة العمل طبيعية</b> الكوادر الحالية كافية لتغطية حجم الطلبات.</p> }
          </div>
        }
        @if (v.periods.length) {
          <h3>توزيع المبيعات حسب فترات العمل</h3>
          <div class="ph__periods">
            @for (p of v.periods; track p.name) {
              <div class="k-card ph__card" [class.ph__peak]="p.peak"><strong>{{ p.name }}</strong><span class="muted">{{ p.label }}</span><span>{{ p.sales | moneyFixed: 0 }} · {{ p.share }}%</span><span class="muted">{{ p.note }}</span></div>
            }
          </div>
        }
      }
    </section>
  `,
  styles: `
    :host { display: block; }
    h2 { font-size: 18px; margin: 8px 0 4px; }
    .ph__cards, .ph__periods { display: grid; grid-template-columns: repeat(auto-fit, minmax(180px, 1fr)); gap: 12px; margin: 12px 0; }
    .ph__card { padding: 12px; display: flex; flex-direction: column; gap: 4px; }
    .ph__card strong { font-size: 18px; }
    .ph__peak { outline: 2px solid var(--k-primary); }
    .ph__switch { display: flex; gap: 6px; margin: 8px 0; }
    .ph__chip { border: 1px solid var(--k-line); background: transparent; border-radius: 8px; padding: 6px 12px; cursor: pointer; }
    .ph__chip[aria-pressed='true'] { background: var(--k-primary); color: #fff; }
    .ph__grid { display: grid; grid-template-columns: 70px repeat(16, 1fr); gap: 3px; padding: 10px; overflow-x: auto; }
    .ph__hour { font-size: 11px; text-align: center; }
    .ph__dayname { font-size: 13px; align-self: center; }
    .ph__cell { height: 30px; border: 0; border-radius: 4px; font-size: 11px; cursor: pointer; }
    .ph__cell--0 { background: #f1f4f2; } .ph__cell--1 { background: #d6ece0; } .ph__cell--2 { background: #a8d8bd; }
    .ph__cell--3 { background: #5db98a; color: #fff; } .ph__cell--4 { background: #1f7a50; color: #fff; }
    .ph__chosen { padding: 12px; margin-top: 10px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PeakHoursComponent {
  private readonly service = inject(DashboardService);
  private readonly reach = inject(ReachabilityService);
  private readonly money = inject(CurrencyConfigService);
  protected readonly days = DAY_NAMES;
  protected readonly levels = LEVEL_LABELS;
  protected readonly screen = new FallbackScreen<PeakCell[]>(() => this.load());
  protected readonly cells = this.screen.data;
  protected readonly failed = signal(false);
  protected readonly counts = signal(false);
  protected readonly chosen = signal<GridCell | null>(null);
  protected readonly view = computed(() => peakHoursView(this.cells() ?? []));

  constructor() {
    void this.load();
  }

  protected symbol(): string {
    return this.money.symbol();
  }

  async load(): Promise<void> {
    this.failed.set(false);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      this.screen.show({ data: await this.service.peakHours(30), fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.failed.set(true);
    }
  }
}
