import { ChangeDetectionStrategy, Component, computed, inject, input, output } from '@angular/core';
import { formatAmount } from '../../core/regional/amount-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitBarChart } from '../../shared/chart/bar-chart';
import { shopDayOf } from '../../domain/expenses/expense-days';
import { dayHeading } from './expense-periods';
import { axisLabel, categoryInsights, changeText, daysText, monthFill, peakText, salesTone, seriesLabel } from './insights-rules';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;
const LRI = '\u2066';
const PDI = '\u2069';

/** The period in figures, from the server's summary: daily rate, the previous period, the month's forecast, share of sales, days, top expenses, categories. */
@Component({
  selector: 'app-expense-insights',
  imports: [MoneyPipe, KitBarChart],
  template: `
    @if (!summary()) {
      <div class="p-summary">@for (n of [1, 2, 3, 4]; track n) { <div class="p-card p-placeholder" aria-hidden="true">…</div> }</div>
    } @else if (!analytics()) {
      <p class="p-card p-note" data-testid="insights-unavailable">التحليل غير متاح الآن — أعد المحاولة بعد قليل.</p>
    } @else {
      <div class="p-summary" data-testid="expense-insights">
        <div class="p-card"><span>معدّل الصرف اليومي</span><strong data-testid="insights-per-day">{{ analytics()!['per_day'] | money }}</strong><span class="p-note">{{ days() }}</span></div>
        <div class="p-card"><span>عن الفترة السابقة</span>
          @if (previous(); as p) {
            <strong [class]="'i-change i-change--' + change().tone">{{ change().tone === 'up' ? '▲' : change().tone === 'down' ? '▼' : '' }} {{ change().text }}</strong>
            <span class="p-note">كانت {{ p['total'] | money }} · مقارنةً بـ {{ previousLabel() }}</span>
          } @else { <strong>—</strong><span class="p-note">اختر فترة محددة للمقارنة</span> }
        </div>
        <div class="p-card"><span>المتوقّع لهذا الشهر</span><strong>{{ month()['forecast'] | money }}</strong>
          <span class="i-bar"><span [style.width.%]="fill()"></span></span>
          <span class="p-note">{{ month()['total'] | money }} حتى اليوم ({{ month()['days_elapsed'] }}/{{ month()['days_in_month'] }}) · {{ month()['per_day'] | money }} لليوم</span></div>
        <div class="p-card"><span>من صافي المبيعات</span>
          @if (sales(); as s) {
            @if (s['expense_pct'] !== null && s['expense_pct'] !== undefined) {
              <strong [class]="'i-tone--' + tone(s['expense_pct'])">{{ s['expense_pct'] }}%</strong><span class="i-bar"><span [style.width.%]="min100(s['expense_pct'])"></span></span>
              <span class="p-note">صافي المبيعات {{ s['net'] | money }}</span>
            } @else { <strong>—</strong><span class="p-note">لا مبيعات في الفترة للمقارنة</span> }
          } @else { <strong>—</strong><span class="p-note">يظهر لمن يملك صلاحية التقارير</span> }
        </div>
      </div>
      <div class="p-card"><h3>{{ analytics()!['granularity'] === 'month' ? 'المصاريف شهراً بشهر' : 'المصاريف يوماً بيوم' }}</h3>
        <p class="p-note" data-testid="insights-chart-period">{{ periodLabel() }}{{ peak() }}</p>
        <kit-bar-chart testId="insights-chart" [labels]="chartLabels()" [axisLabels]="chartAxis()" [maxAxisLabels]="5" [floor]="3" [markPeaks]="true"
          [series]="chartSeries()" [format]="moneyOf" [average]="averageValue()" [averageLabel]="'المتوسط ' + (averageTotal() | money)" [describe]="describeBar" />
      </div>
      <div class="p-card"><h3>أكبر المصاريف في الفترة</h3>
        <ol data-testid="insights-top">@for (e of top(); track e['id']) { <li>{{ e['description'] || e['category_name'] }} — {{ e['category_name'] }} · {{ dayLabel(e['expense_date']) }} <strong>{{ e['amount'] | money }}</strong></li> }
          @empty { <li class="p-note">لا مصاريف في هذه الفترة.</li> }</ol>
      </div>
      <div class="p-card"><h3>التصنيفات في الفترة</h3>
        <table class="kit-plain-table" data-testid="insights-categories">
          <thead><tr><th>التصنيف</th><th>المبلغ</th><th>العمليات</th><th>المتوسط</th><th>الحصّة</th>@if (previous()) { <th>السابقة</th><th>التغيّر</th> }</tr></thead>
          <tbody>@for (c of categories(); track c.category) {
            <tr class="i-click" (click)="categoryPicked.emit(c.category)"><td>{{ c.name }}</td><td class="num">{{ c.total | money }}</td><td>{{ c.count }}</td><td class="num">{{ c.average | money }}</td><td>{{ c.share }}%</td>
              @if (previous()) { <td class="num">{{ c.previous | money }}</td><td [class]="c.change === null || c.change > 0 ? 'i-tone--bad' : 'i-tone--good'">{{ c.change === null ? '—' : c.change + '%' }}</td> }</tr>
          } @empty { <tr><td colspan="7" class="p-note">لا مصاريف في هذه الفترة.</td></tr> }</tbody>
        </table>
      </div>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  styles: `
    .i-bar { display: block; height: 6px; border-radius: 3px; background: var(--k-line, #e5e7eb); overflow: hidden; margin: 6px 0; }
    .i-bar > span { display: block; height: 100%; background: var(--k-primary, #0f766e); }
    .i-change--up, .i-tone--bad { color: #b42318; } .i-change--down, .i-tone--good { color: #067647; } .i-tone--warn { color: #a15c00; }
    .i-click { cursor: pointer; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ExpenseInsightsComponent {
  readonly summary = input<Row | null>(null);
  readonly categoryPicked = output<string>();
  private readonly settings = inject(StoreSettingsService);
  protected readonly analytics = computed(() => (this.summary()?.['analytics'] as Row | undefined) ?? null);
  protected readonly month = computed(() => (this.summary()?.['month'] as Row | undefined) ?? {});
  protected readonly previous = computed(() => (this.analytics()?.['previous'] as Row | undefined) ?? null);
  protected readonly sales = computed(() => (this.analytics()?.['sales'] as Row | undefined) ?? null);
  protected readonly series = computed(() => (this.analytics()?.['series'] as Row[] | undefined) ?? []);
  protected readonly top = computed(() => (this.analytics()?.['top_expenses'] as Row[] | undefined) ?? []);
  /** The period the list shows, as its heading names it. */
  readonly periodLabel = input('');
  /** The shop's today, for the day labels. */
  readonly today = input('');
  private readonly granularity = computed(() => this.analytics()?.['granularity']);
  protected readonly chartLabels = computed(() => this.series().map((b) => seriesLabel(b['date'], this.granularity(), this.today())));
  protected readonly chartAxis = computed(() => this.series().map((b) => axisLabel(b['date'], this.granularity())));
  protected readonly chartSeries = computed(() => [{ name: 'المصاريف', color: 'var(--k-primary, #0f766e)', values: this.series().map((b) => Number(b['total'] ?? 0)) }]);
  protected readonly averageValue = computed(() => Number(this.averageTotal()));
  protected readonly peak = computed(() => {
    const p = this.analytics()?.['peak'] as Row | undefined;
    return p ? peakText(this.granularity(), seriesLabel(p['date'], this.granularity(), this.today()), formatAmount(p['total'], this.settings.regionalSettings())) : '';
  });
  protected readonly moneyOf = (v: number) => formatAmount(v, this.settings.regionalSettings());
  protected readonly describeBar = (i: number) => {
    const b = this.series()[i];
    return b ? `${this.chartLabels()[i]} · ${b['count'] ?? 0} عملية · ${formatAmount(b['total'], this.settings.regionalSettings())}` : '';
  };
  protected readonly change = computed(() => changeText(this.previous()?.['change_pct'], this.previous()?.['total']));
  protected readonly days = computed(() => daysText(Number(this.analytics()?.['days'] ?? 0)));
  protected readonly fill = computed(() => monthFill(this.month()['days_elapsed'], this.month()['days_in_month']));
  protected readonly categories = computed(() => categoryInsights((this.summary()?.['period_by_category'] as Row[] | undefined) ?? [],
    (this.previous()?.['by_category'] as Record<string, unknown> | undefined) ?? null, this.settings.shopDecimals()));
  protected readonly averageTotal = computed(() => {
    const s = this.series();
    return s.length ? (s.reduce((t, r) => t + Number(r['total'] ?? 0), 0) / s.length).toFixed(2) : '0';
  });
  protected readonly tone = salesTone;
  protected readonly min100 = (v: unknown) => Math.min(Number(v) || 0, 100);

  protected previousLabel(): string {
    const p = this.previous()!;
    const start = p['start'] ? this.dayLabel(p['start']) : '…';
    const end = p['end'] ? this.dayLabel(p['end']) : '…';
    return p['start'] && p['start'] === p['end'] ? start : `${LRI}${start}${PDI} ← ${LRI}${end}${PDI}`;
  }

  /** "اليوم", "أمس", else the weekday and date, by the shop's day of the time. */
  protected dayLabel(v: unknown): string {
    return dayHeading(shopDayOf(v, this.settings.regionalSettings().timezone || 'UTC'), this.today());
  }
}
