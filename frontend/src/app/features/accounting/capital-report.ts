import { ChangeDetectionStrategy, Component, ElementRef, OnDestroy, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { toThousandthsOr } from '../../core/money';
import { LoadSequence } from '../../shared/list/load-sequence';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { Warehouse, WarehouseService } from '../../domain/inventory/warehouse.service';
import { ChartSeries, DonutPart, KitBarChart, KitDateInput, KitDonutChart } from '../../shared';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { refusalText } from './accounting-errors';
import { AGING_BUCKETS } from './report-rules';
import { CapitalPart, capitalSection, donutParts, readParts } from './capital-rules';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;
type Part = CapitalPart;

const parts = readParts;
const units = (v: unknown): number => toThousandthsOr(v, 0) / 1000;

/** The shop's capital: assets less liabilities at cost or retail, with the server's series drawn by the one chart. */
@Component({
  selector: 'app-capital-report',
  imports: [MoneyPipe, KitDateInput, FormsModule, OfflineGate, KitBarChart, KitDonutChart],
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
        <label class="a-inline">من <kit-date-input [value]="from()" (valueChange)="from.set($event); load()" /></label>
        <label class="a-inline">إلى <kit-date-input [value]="to()" (valueChange)="to.set($event); load()" /></label>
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
        <div class="p-summary"><div class="p-card"><span class="a-muted">صافي رأس المال</span><strong data-testid="capital-net">{{ r['net_capital'] | money: 'plain' }}</strong></div></div>
        <div class="p-card"><h3>شلال رأس المال</h3>
          <kit-bar-chart testId="capital-waterfall" [labels]="labels(waterfall())" [series]="one('القيمة', 'var(--k-primary)', waterfall())" [format]="plain" (pick)="goTo(waterfall()[$event])" /></div>
        <div class="a-row2">
          <section class="p-card" id="capital-assets" data-section="assets"><h3>الأصول</h3>
            <kit-donut-chart testId="capital-donut-assets" caption="الأصول" [parts]="donut(assets())" [format]="plain" (pick)="goTo(assets()[$event])" /></section>
          <section class="p-card" id="capital-liabilities" data-section="liabilities"><h3>الخصوم</h3>
            <kit-donut-chart testId="capital-donut-liabilities" caption="الخصوم" [parts]="donut(chart('liabilities_breakdown'))" [format]="plain" (pick)="goTo(chart('liabilities_breakdown')[$event])" /></section>
          <section class="p-card"><h3>المصروفات حسب البند</h3>
            <kit-donut-chart testId="capital-donut-expenses" caption="المصروفات" [parts]="donut(chart('expenses_by_category'))" [format]="plain" /></section>
        </div>
        <section class="p-card" id="capital-inventory" data-section="inventory"><h3>المخزون</h3>
          <div class="a-row2">
            <div><h4>حسب التصنيف</h4><kit-bar-chart testId="capital-stock-category" [labels]="labels(chart('stock_by_category'))" [series]="one('المخزون', 'var(--k-primary)', chart('stock_by_category'))" [format]="plain" /></div>
            <div><h4>حسب المستودع</h4><kit-bar-chart testId="capital-stock-warehouse" [labels]="labels(chart('stock_by_warehouse'))" [series]="one('المخزون', 'var(--k-primary)', chart('stock_by_warehouse'))" [format]="plain" /></div>
          </div>
        </section>
        <div class="a-row2">
          <section class="p-card" id="capital-receivables" data-section="receivables"><h3>ذمم الزبائن</h3>
            <table class="kit-plain-table">@for (b of aging; track b[0]) { <tr><td>{{ b[1] }}</td><td class="a-num">{{ (agingOf(b[0])) | money: 'plain' }}</td></tr> }</table>
            <h4>أكبر الزبائن</h4>
            <table class="kit-plain-table">@for (p of chart('top_clients'); track $index) { <tr><td>{{ p.label }}</td><td class="a-num">{{ p.value | money: 'plain' }}</td></tr> }
              @empty { <tr><td class="a-muted">لا ذمم.</td></tr> }</table>
          </section>
          <section class="p-card" id="capital-payables" data-section="payables"><h3>ذمم الموردين</h3>
            <table class="kit-plain-table">@for (p of chart('top_suppliers'); track $index) { <tr><td>{{ p.label }}</td><td class="a-num">{{ p.value | money: 'plain' }}</td></tr> }
              @empty { <tr><td class="a-muted">لا ذمم.</td></tr> }</table>
          </section>
        </div>
        <section class="p-card"><h3>المصروفات الشهرية <span class="a-muted">المتوسط {{ charts()['expenses_monthly_average'] | money: 'plain' }}</span></h3>
          <kit-bar-chart testId="capital-expenses-monthly" [labels]="labels(chart('expenses_monthly'))" [format]="plain"
            [series]="[one('المصروفات', 'var(--k-warning)', chart('expenses_monthly'))[0], average()]" /></section>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CapitalReportComponent implements OnDestroy {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);
  protected readonly aging = AGING_BUCKETS;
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

  protected donut(list: Part[]): DonutPart[] {
    return donutParts(list);
  }

  /** The monthly average as a flat second series beside the months. */
  protected average(): ChartSeries {
    const avg = units(this.charts()['expenses_monthly_average']);
    return { name: 'المتوسط', color: 'var(--k-muted)', values: this.chart('expenses_monthly').map(() => avg) };
  }

  /** Scrolls to the section a clicked part stands for. */
  protected goTo(part: Part | undefined): void {
    const section = capitalSection(part);
    const target = section && this.host.nativeElement.querySelector<HTMLElement>(`[data-section="${section}"]`);
    if (!target) return;
    target.scrollIntoView({ behavior: 'smooth', block: 'start' });
    target.classList.add('a-flash');
    setTimeout(() => target.classList.remove('a-flash'), 1200);
  }

  protected readonly plain = (v: number): string => this.formats.formatPlain(v);

  protected async export(): Promise<void> {
    const at = String(this.report()?.['generated_at'] ?? '') || 'اليوم';
    try {
      await this.service.download('accounting/reports/capital/', { ...this.query(), export: 'excel' }, `تقرير_رأس_المال_${at}.xlsx`);
    } catch (e) {
      this.notices.error(refusalText(e, ['detail'], 'تعذّر جلب تقرير رأس المال.'));
    }
  }
}
