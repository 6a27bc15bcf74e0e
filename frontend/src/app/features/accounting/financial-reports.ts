import { ChangeDetectionStrategy, Component, OnDestroy, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LoadSequence } from '../../shared/list/load-sequence';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { Warehouse, WarehouseService } from '../../domain/inventory/warehouse.service';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { isForbidden, refusalText } from './accounting-errors';
import { AGING_BUCKETS, LOAD_ERRORS, NO_EXPORT, REPORT_TABS, ReportFilters, ReportTab, exportName, isReportTab, reportRequest, splitAssets } from './report-rules';
import { KitDateInput } from '../../shared';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;

const CASH_SECTIONS = [
  { key: 'operating_activities', title: '1. الأنشطة التشغيلية', hint: '' },
  { key: 'investing_activities', title: '2. أنشطة الاستثمار (أصول ثابتة)', hint: '' },
  { key: 'financing_activities', title: '3. أنشطة التمويل (رأس مال الشركاء وسحوباتهم)', hint: '' },
  { key: 'unsourced_cash', title: '4. نقد غير مُثبَّت المصدر', hint: 'إيداعات في الصناديق لا يُعرف مصدرها — بندٌ يستحق التدقيق.' },
  { key: 'other_activities', title: '5. حركات أخرى', hint: 'قيود يدوية وافتتاحية وجاري المحلات — كي يطابق الإغلاقُ رصيدَ الدفتر.' },
];

/** The financial statements by tab, with their filters and exports. */
@Component({
  selector: 'app-financial-reports',
  imports: [MoneyPipe, KitDateInput, FormsModule, OfflineGate],
  template: `
    <section class="p-screen" dir="rtl" data-testid="fin-reports">
      <header class="p-head"><div class="p-head__text"><h1>القوائم والتقارير المالية</h1><p>محسوبة من قيود الدفتر العام</p></div></header>
      <div class="p-tabs" role="tablist">
        @for (t of tabs; track t.id) { <button type="button" role="tab" [attr.aria-selected]="tab() === t.id" [attr.data-testid]="'fin-tab-' + t.id" (click)="choose(t.id)">{{ t.label }}</button> }
      </div>
      <div class="p-card p-filters">
        <label class="a-inline">من <kit-date-input testId="fin-from" [value]="filters().from" (valueChange)="filter({ from: $event })" /></label>
        <label class="a-inline">إلى <kit-date-input testId="fin-to" [value]="filters().to" (valueChange)="filter({ to: $event })" /></label>
        <select class="k-input" [ngModel]="filters().warehouse" (ngModelChange)="filter({ warehouse: $event })">
          <option value="">كل المستودعات</option>
          @for (w of warehouses(); track w.id) { <option [value]="'' + w.id">{{ w.name }}</option> }
        </select>
        @if (tab() === 'aged-balances') {
          <select class="k-input" data-testid="fin-aged" [ngModel]="filters().aged" (ngModelChange)="filter({ aged: $event })">
            <option value="receivables">ذمم الزبائن</option><option value="payables">ذمم الموردين</option>
          </select>
        }
        <span class="spacer"></span>
        @if (canExport()) {
          <button type="button" class="btn btn--small" data-testid="fin-export-excel" (click)="export('xlsx')">تصدير Excel</button>
          <button type="button" class="btn btn--small" data-testid="fin-export-pdf" (click)="export('pdf')">طباعة PDF</button>
        } @else { <span class="a-muted" data-testid="fin-no-export">{{ noExport }}</span> }
      </div>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (error()) {
        <div class="k-alert k-alert--error" data-testid="fin-error">{{ error() }} <button type="button" class="btn btn--small" (click)="load()">إعادة المحاولة</button></div>
      } @else if (report(); as r) {
        <div class="p-card" data-testid="fin-report" [attr.data-tab]="shownTab()">
          @switch (shownTab()) {
            @case ('trial-balance') {
              <table class="kit-plain-table"><thead><tr><th>الرمز</th><th>الحساب</th><th class="a-num">مدين</th><th class="a-num">دائن</th></tr></thead><tbody>
                @for (l of rows(r, 'lines'); track $index) { <tr><td>{{ l['account_code'] }}</td><td>{{ l['account_name'] }}</td><td class="a-num">{{ l['debit'] | money: 'plain' }}</td><td class="a-num">{{ l['credit'] | money: 'plain' }}</td></tr> }
                <tr><th colspan="2">الإجمالي</th><th class="a-num" data-testid="fin-total-debit">{{ r['total_debit'] | money: 'plain' }}</th><th class="a-num">{{ r['total_credit'] | money: 'plain' }}</th></tr>
              </tbody></table>
            }
            @case ('income-statement') {
              <h3>الإيرادات</h3>
              <table class="kit-plain-table">@for (l of rows(r, 'revenue'); track $index) { <tr><td>{{ l['account_name'] }}</td><td class="a-num">{{ l['amount'] | money: 'plain' }}</td></tr> }</table>
              <h3>المصروفات</h3>
              <table class="kit-plain-table">@for (l of rows(r, 'expenses'); track $index) { <tr><td>{{ l['account_name'] }}</td><td class="a-num">{{ l['amount'] | money: 'plain' }}</td></tr> }</table>
              <p><strong>صافي الدخل: <span data-testid="fin-net">{{ r['net_income'] | money: 'plain' }}</span></strong></p>
            }
            @case ('balance-sheet') {
              @let assets = split(rows(r, 'assets'));
              <h3>الأصول المتداولة</h3>
              <table class="kit-plain-table">@for (l of assets.current; track $index) { <tr><td>{{ l['account_code'] }} {{ l['account_name'] }}</td><td class="a-num">{{ l['balance'] | money: 'plain' }}</td></tr> }</table>
              <h3>الأصول الثابتة</h3>
              <table class="kit-plain-table">@for (l of assets.fixed; track $index) { <tr><td>{{ l['account_code'] }} {{ l['account_name'] }}</td><td class="a-num">{{ l['balance'] | money: 'plain' }}</td></tr> }</table>
              <h3>الخصوم</h3>
              <table class="kit-plain-table">@for (l of rows(r, 'liabilities'); track $index) { <tr><td>{{ l['account_code'] }} {{ l['account_name'] }}</td><td class="a-num">{{ l['balance'] | money: 'plain' }}</td></tr> }</table>
              <h3>حقوق الملكية</h3>
              <table class="kit-plain-table">@for (l of rows(r, 'equity'); track $index) { <tr><td>{{ l['account_code'] }} {{ l['account_name'] }}</td><td class="a-num">{{ l['balance'] | money: 'plain' }}</td></tr> }</table>
            }
            @case ('cash-flow') {
              @for (s of cashSections; track s.key) {
                <h3>{{ s.title }}</h3>
                @if (s.hint) { <p class="a-muted">{{ s.hint }}</p> }
                <table class="kit-plain-table" [attr.data-testid]="'fin-cash-' + s.key">@for (l of rows(r, s.key); track $index) { <tr><td>{{ l['label'] ?? l['description'] }}</td><td class="a-num">{{ l['amount'] | money: 'plain' }}</td></tr> }
                  @empty { <tr><td class="a-muted">لا حركات.</td></tr> }</table>
              }
              <table class="kit-plain-table a-cash-totals">
                <tr><td>النقد أول الفترة</td><td class="a-num">{{ r['opening_cash'] | money: 'plain' }}</td></tr>
                <tr><td>صافي التغير في النقد</td><td class="a-num" data-testid="fin-cash-net">{{ r['net_change'] | money: 'plain' }}</td></tr>
                <tr><th>النقد آخر الفترة</th><th class="a-num" data-testid="fin-cash-closing">{{ r['closing_cash'] | money: 'plain' }}</th></tr>
              </table>
            }
            @case ('aged-balances') {
              <table class="kit-plain-table"><tbody>
                @for (b of aging; track b[0]) { <tr><td>{{ b[1] }}</td><td class="a-num" [attr.data-testid]="'fin-bucket-' + b[0]">{{ (bucket(r, b[0])) | money: 'plain' }}</td></tr> }
              </tbody></table>
              @if (rows(r, 'rows').length) {
                <table class="kit-plain-table" data-testid="fin-aged-rows"><thead><tr><th>{{ filters().aged === 'payables' ? 'المورّد' : 'الزبون' }}</th><th class="a-num">الرصيد</th>
                  @for (b of aging; track b[0]) { <th class="a-num">{{ b[1] }}</th> }</tr></thead><tbody>
                  @for (p of rows(r, 'rows'); track $index) {
                    <tr><td>{{ p['name'] }}</td><td class="a-num">{{ p['balance'] | money: 'plain' }}</td>@for (b of aging; track b[0]) { <td class="a-num">{{ p[b[0]] | money: 'plain' }}</td> }</tr>
                  }
                </tbody></table>
              }
            }
            @case ('branch-profitability') {
              <table class="kit-plain-table" data-testid="fin-branches"><thead><tr><th>الفرع</th><th class="a-num">الإيرادات</th><th class="a-num">التكلفة</th><th class="a-num">الربح</th></tr></thead><tbody>
                @for (b of rows(r, 'branches'); track $index) {
                  <tr><td>{{ b['name'] }}</td><td class="a-num">{{ b['revenue'] | money: 'plain' }}</td><td class="a-num">{{ b['cost'] | money: 'plain' }}</td><td class="a-num">{{ b['profit'] | money: 'plain' }}</td></tr>
                }
                @if (r['total_revenue'] !== undefined) {
                  <tr><th>الإجمالي</th><th class="a-num">{{ r['total_revenue'] | money: 'plain' }}</th><th class="a-num">{{ r['total_cost'] | money: 'plain' }}</th><th class="a-num" data-testid="fin-branches-profit">{{ r['total_profit'] | money: 'plain' }}</th></tr>
                }
              </tbody></table>
            }
          }
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FinancialReportsComponent implements OnDestroy {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  protected readonly tabs = REPORT_TABS;
  protected readonly cashSections = CASH_SECTIONS;
  protected readonly aging = AGING_BUCKETS;
  protected readonly noExport = NO_EXPORT;
  protected readonly tab = signal<ReportTab>('trial-balance');
  protected readonly shownTab = signal<ReportTab>('trial-balance');
  protected readonly filters = signal<ReportFilters>({ from: '', to: '', warehouse: '', aged: 'receivables' });
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly report = signal<Row | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly canExport = computed(() => exportName(this.tab(), this.filters()) !== null);
  private readonly loads = new LoadSequence();

  constructor() {
    const wanted = this.route.snapshot.queryParamMap.get('tab');
    if (isReportTab(wanted)) this.tab.set(wanted);
    void inject(WarehouseService).list(true).then((w) => this.warehouses.set(w), () => undefined);
    void this.load();
  }

  ngOnDestroy(): void {
    this.loads.invalidate();
  }

  protected choose(tab: ReportTab): void {
    this.tab.set(tab);
    void this.router.navigate([], { relativeTo: this.route, queryParams: { tab: tab === 'trial-balance' ? null : tab }, queryParamsHandling: 'merge', replaceUrl: true });
    void this.load();
  }

  protected filter(p: Partial<ReportFilters>): void {
    this.filters.update((f) => ({ ...f, ...p }));
    void this.load();
  }

  async load(): Promise<void> {
    const ticket = this.loads.begin();
    const tab = this.tab();
    this.error.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const { kind, query } = reportRequest(tab, this.filters());
      const r = await this.service.report(kind, query);
      if (!this.loads.isCurrent(ticket)) return;
      this.shownTab.set(tab);
      this.report.set(r);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.loads.isCurrent(ticket) || this.screen.failed(e)) return;
      this.report.set(null);
      this.error.set(isForbidden(e) ? refusalText(e, ['detail'], LOAD_ERRORS[tab]) : LOAD_ERRORS[tab]);
    }
  }

  protected rows(r: Row, key: string): Row[] {
    const v = r[key];
    return Array.isArray(v) ? (v as Row[]) : [];
  }

  protected split = splitAssets;


  protected bucket(r: Row, key: string): unknown {
    return ((r['buckets'] ?? {}) as Row)[key];
  }
  protected async export(kind: 'xlsx' | 'pdf'): Promise<void> {
    const name = exportName(this.tab(), this.filters());
    if (!name) return void this.notices.info(NO_EXPORT);
    const { kind: report, query } = reportRequest(this.tab(), this.filters());
    try {
      await this.service.download(`accounting/reports/${report}/`, { ...query, export: kind === 'xlsx' ? 'excel' : 'pdf' }, `${name}.${kind}`);
    } catch (e) {
      this.notices.error(refusalText(e, ['detail'], LOAD_ERRORS[this.tab()]));
    }
  }
}
