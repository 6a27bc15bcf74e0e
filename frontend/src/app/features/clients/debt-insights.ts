import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { ChartSeries, KitBarChart, isNetworkFailure } from '../../shared';
import { PartyStore } from '../../domain/parties/party-store';
import { collectionRatio, insightPoints, netChange, niceTop, shortAmount } from './debt-analysis';

type Row = Record<string, unknown>;

export const INSIGHT_PERIODS: readonly { days: number; label: string }[] = [
  { days: 7, label: 'أسبوع' }, { days: 30, label: 'شهر' }, { days: 90, label: '3 أشهر' }, { days: 365, label: 'سنة' },
];
export const ANALYTICS_FAILED = 'تعذّر تحميل تحليل الديون';

/** New debt against payments received over a period, with the collection ratio and how much the total owed moved. */
@Component({
  selector: 'app-debt-insights',
  imports: [KitBarChart],
  template: `
    <div class="p-card di" data-testid="debt-insights">
      <div class="p-row">
        <strong>تحليل الديون</strong>
        <span class="spacer"></span>
        <div class="p-seg" role="group" aria-label="الفترة">
          @for (p of periods; track p.days) {
            <button type="button" [attr.data-testid]="'insights-days-' + p.days" [attr.aria-pressed]="days() === p.days" (click)="days.set(p.days)">{{ p.label }}</button>
          }
        </div>
      </div>
      @if (error()) { <p class="p-error" role="alert" data-testid="insights-error">{{ error() }}</p> }
      @else if (!points().length) { <p class="p-note" data-testid="insights-empty">لا بيانات للفترة{{ online() ? '' : ' — التحليل يتطلّب اتصالاً بالخادم' }}</p> }
      @else {
        <div class="p-row di__figures">
          <span>نسبة التحصيل: <strong data-testid="insights-ratio">{{ ratio() === null ? '—' : percent(ratio()!) }}</strong></span>
          <span>صافي التغيّر: <strong data-testid="insights-net">{{ short(net()) }}</strong></span>
        </div>
        <kit-bar-chart testId="insights-chart" [labels]="labels()" [series]="series()" [scale]="scale()" [format]="short" />
      }
    </div>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.di { display: grid; grid-template-columns: minmax(0, 1fr); gap: 8px; margin-bottom: 10px; } .di__figures { gap: 18px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DebtInsightsComponent {
  private readonly data = inject(PartyStore);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly periods = INSIGHT_PERIODS;
  protected readonly days = signal(30);
  private readonly timeline = signal<Row[]>([]);
  protected readonly error = signal<string | null>(null);
  protected readonly points = computed(() => insightPoints(this.timeline(), this.days()));
  protected readonly labels = computed(() => this.points().map((p) => p.date.slice(5)));
  protected readonly series = computed<ChartSeries[]>(() => [
    { name: 'ديون جديدة', color: 'var(--k-warning)', values: this.points().map((p) => p.newDebt) },
    { name: 'تحصيلات', color: 'var(--k-primary)', values: this.points().map((p) => p.payments) },
  ]);
  protected readonly scale = computed(() => niceTop(Math.max(0, ...this.points().flatMap((p) => [p.newDebt, p.payments]))));
  protected readonly ratio = computed(() => collectionRatio(this.points()));
  protected readonly net = computed(() => netChange(this.points()));
  protected readonly short = shortAmount;
  private ticket = 0;

  constructor() {
    effect(() => {
      const days = this.days();
      this.online();
      untracked(() => void this.load(days));
    });
  }

  protected percent(r: number): string {
    return `${Math.round(r * 1000) / 10}%`;
  }

  /** Offline, or when the server cannot be reached, the timeline is empty. */
  private async load(days: number): Promise<void> {
    const ticket = ++this.ticket;
    this.error.set(null);
    if (!this.online()) return void this.timeline.set([]);
    try {
      const reply = await this.data.get<Row>('clients/debt-analytics/', { days });
      if (ticket === this.ticket) this.timeline.set(Array.isArray(reply['timeline']) ? (reply['timeline'] as Row[]) : []);
    } catch (e) {
      if (ticket !== this.ticket) return;
      this.timeline.set([]);
      if (!isNetworkFailure(e)) this.error.set(ANALYTICS_FAILED);
    }
  }
}
