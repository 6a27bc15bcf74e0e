import { ChangeDetectionStrategy, Component, OnDestroy, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { toThousandthsOr } from '../../core/money';
import { LoadSequence } from '../../shared/list/load-sequence';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { Warehouse, WarehouseService } from '../inventory/warehouse.service';
import { ChartSeries, KitBarChart } from '../../shared';
import { AccountingService } from './accounting.service';
import { refusalText } from './accounting-errors';

type Row = Record<string, unknown>;
interface Part { label: string; value: unknown }

const AGING: [string, string][] = [['0_30', '٠–٣٠ يوماً (حديثة)'], ['31_60', '٣١–٦٠ يوماً'], ['61_90', '٦١–٩٠ يوماً'], ['over_90', 'أكثر من ٩٠ يوماً (متأخرة)']];
const parts = (v: unknown): Part[] => (Array.isArray(v) ? (v as Part[]) : []);
const units = (v: unknown): number => toThousandthsOr(v, 0) / 1000;

/** The shop's capital: assets less liabilities at cost or retail, with the server's series drawn by the one chart. */
@Component({
  selector: 'app-capital-report',
  imports: [FormsModule, OfflineGate, KitBarChart],
  template: `
    <section class="p-screen" dir="rtl" data-testid="capital">
      <header class="p-head">
        <div class="p-head__text"><h1>تقرير رأس المال</h1><p>الأصول مطروحاً منها الخصوم</p></div>
        <span class="spacer"></span>
        <button type="button" class="btn" data-testid="capital-export" (click)="export()">تصدير Excel</button>
      </header>
      <div class="p-card p-filters">
        <select class="k-input" [ngModel]="warehouse()" (ngModelChange)="warehouse.set($event); load()">
          <option value="">كل المستودعات</option>
          @for (w of warehouses(); track w.id) { <option [value]="'' + w.id">{{ w.name }}</option> }
        </select>
        <label class="a-inline">من <input class="k-input" type="date" [ngModel]="from()" (ngModelChange)="from.set($event); load()" /></label>
        <label class="a-inline">إلى <input class="k-input" type="date" [ngModel]="to()" (ngModelChange)="to.set($event); load()" /></label>
        <div class="p-chips">
          <button type="button" class="p-chip" [attr.aria-pressed]="valuation() === 'cost'" (click)="valuation.set('cost')">بالتكلفة</button>
          <button type="button" class="p-chip" data-testid="capital-retail" [attr.aria-pressed]="valuation() === 'retail'" (click)="valuation.set('retail')">بسعر البيع</button>
        </div>
      </div>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (error()) {
        <div class="k-alert k-alert--error" data-testid="capital-error">{{ error() }} <button type="button" class="btn btn--small" (click)="load()">إعادة المحاولة</button></div>
      } @else if (report(); as r) {
        <div class="p-summary"><div class="p-card"><span class="a-muted">صافي رأس المال</span><strong data-testid="capital-net">{{ money(r['net_capital']) }}</strong></div></div>
        <div class="p-card"><h3>شلال رأس المال</h3><kit-bar-chart testId="capital-waterfall" [labels]="labels(waterfall())" [series]="one('القيمة', 'var(--k-primary)', waterfall())" /></div>
        <div class="a-row2">
          <div class="p-card" id="capital-assets"><h3>الأصول</h3><kit-bar-chart [labels]="labels(assets())" [series]="one('الأصول', 'var(--k-primary)', assets())" /></div>
          <div class="p-card" id="capital-liabilities"><h3>الخصوم</h3><kit-bar-chart [labels]="labels(chart('liabilities_breakdown'))" [series]="one('الخصوم', 'var(--k-danger)', chart('liabilities_breakdown'))" /></div>
          <div class="p-card"><h3>المصروفات حسب البند</h3><kit-bar-chart [labels]="labels(chart('expenses_by_category'))" [series]="one('المصروفات', 'var(--k-warning)', chart('expenses_by_category'))" /></div>
          <div class="p-card"><h3>المصروفات الشهرية <span class="a-muted">المتوسط {{ money(charts()['expenses_monthly_average']) }}</span></h3>
            <kit-bar-chart [labels]="labels(chart('expenses_monthly'))" [series]="one('المصروفات', 'var(--k-warning)', chart('expenses_monthly'))" /></div>
          <div class="p-card" id="capital-receivables"><h3>أعمار ذمم الزبائن</h3>
            <table class="p-table">@for (b of aging; track b[0]) { <tr><td>{{ b[1] }}</td><td class="a-num">{{ money(agingOf(b[0])) }}</td></tr> }</table></div>
          <div class="p-card"><h3>أكبر الموردين والزبائن</h3>
            <table class="p-table">@for (p of chart('top_suppliers'); track $index) { <tr><td>{{ p.label }}</td><td class="a-num">{{ money(p.value) }}</td></tr> }
              @for (p of chart('top_clients'); track $index) { <tr><td>{{ p.label }}</td><td class="a-num">{{ money(p.value) }}</td></tr> }</table></div>
        </div>
      }
    </section>
  `,
  styleUrls: ['../parties/party-screens.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CapitalReportComponent implements OnDestroy {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  protected readonly aging = AGING;
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly warehouse = signal('');
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly valuation = signal<'cost' | 'retail'>('cost');
  protected readonly report = signal<Row | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly charts = computed(() => (this.report()?.['charts'] ?? {}) as Row);
  protected readonly waterfall = computed(() => parts(this.charts()[`waterfall_${this.valuation()}`]));
  protected readonly assets = computed(() => parts(this.charts()[`assets_breakdown_${this.valuation()}`]));
  private readonly loads = new LoadSequence();

  constructor() {
    void inject(WarehouseService).list(true).then((w) => this.warehouses.set(w), () => undefined);
    void this.load();
  }

  ngOnDestroy(): void {
    this.loads.invalidate();
  }

  private query(): Record<string, string> {
    return { warehouse: this.warehouse(), from_date: this.from(), to_date: this.to() };
  }

  async load(): Promise<void> {
    const ticket = this.loads.begin();
    this.error.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const r = await this.service.report('capital', this.query());
      if (!this.loads.isCurrent(ticket)) return;
      this.report.set(r);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
    } catch (e) {
      if (this.loads.isCurrent(ticket) && !this.screen.failed(e)) this.error.set(refusalText(e, ['detail'], 'تعذّر جلب تقرير رأس المال.'));
    }
  }

  protected chart(key: string): Part[] {
    return parts(this.charts()[key]);
  }

  protected agingOf(key: string): unknown {
    return ((this.charts()['aging'] ?? {}) as Row)[key] ?? 0;
  }

  protected labels(list: Part[]): string[] {
    return list.map((p) => p.label);
  }

  protected one(name: string, color: string, list: Part[]): ChartSeries[] {
    return [{ name, color, values: list.map((p) => units(p.value)) }];
  }

  protected money(v: unknown): string {
    return this.formats.formatPlain(v ?? 0);
  }

  protected async export(): Promise<void> {
    const at = String(this.report()?.['generated_at'] ?? '') || 'اليوم';
    try {
      await this.service.download('accounting/reports/capital/', { ...this.query(), export: 'excel' }, `تقرير_رأس_المال_${at}.xlsx`);
    } catch (e) {
      this.notices.error(refusalText(e, ['detail'], 'تعذّر جلب تقرير رأس المال.'));
    }
  }
}
