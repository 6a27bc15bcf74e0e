import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { ChangeDetectionStrategy, Component, computed, effect, inject, input, signal, untracked } from '@angular/core';
import { moneyToText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { STOCK_REPORT_TITLES, StockReportKind } from '../../printing/pdf/documents/stock-reports';
import { DEFAULT_PARTY_FILTER } from '../../domain/parties/party-filter';
import { PRODUCT_TYPES } from '../products/product-list-rules';
import { ProductCategory, ProductService } from '../../domain/products/product.service';
import { SupplierService } from '../../domain/suppliers/supplier.service';
import { NO_FILTER, RANGE_KEYS, RangeKey, STOCK_SORTS, StockFilter, filterStock, lowStockRows, rowState, stockFigures } from './stock-filters';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitCell, KitColumn, KitDateInput, KitDialogService, KitVirtualTable, LoadSequence, NoLocalCopyNotice } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { AdjustDialog } from './adjust-dialog';
import { InventoryService } from '../../domain/inventory/inventory.service';
import { OfflineNote } from './offline-note';
import { Warehouse } from '../../domain/inventory/warehouse.service';

type Row = Record<string, unknown>;

const ACTIVITY_KEYS = ['purchased_from', 'purchased_to', 'sold_from', 'sold_to', 'moved_from', 'moved_to', 'supplier'] as const;
type ActivityKey = (typeof ACTIVITY_KEYS)[number];
const REPORTS: { id: StockReportKind; label: string }[] = [
  { id: 'stock', label: STOCK_REPORT_TITLES.stock }, { id: 'count', label: STOCK_REPORT_TITLES.count }, { id: 'blind', label: STOCK_REPORT_TITLES.blind }, { id: 'low', label: STOCK_REPORT_TITLES.low },
];

/** Balances per product (per warehouse when one is chosen), with the adjustment. */
@Component({
  selector: 'app-stock-tab',
  imports: [MoneyTextPipe, KitDateInput, KitVirtualTable, KitCell, OfflineNote, NoLocalCopyNotice],
  template: `
    <div class="p-filters p-card">
      <select class="k-input" aria-label="المخزن" data-testid="stock-warehouse" (change)="warehouse.set($any($event.target).value)">
        <option value="" [selected]="!warehouse()">كل المخازن</option>
        @for (w of warehouses(); track w.id) { <option [value]="w.id" [selected]="str(w.id) === warehouse()">{{ w.name }}</option> }
      </select>
      <input class="k-input p-search" type="search" placeholder="بحث بالاسم أو الباركود" data-testid="stock-search" [value]="f().q" (input)="patch({ q: $any($event.target).value })" />
      <select class="k-input" aria-label="القسم" data-testid="stock-category" (change)="patch({ category: $any($event.target).value })">
        <option value="">كل الأقسام</option><option value="none">بدون قسم / عام</option>
        @for (c of categories(); track c.id) { <option [value]="c.id">{{ c.name }}</option> }
      </select>
      <select class="k-input" aria-label="حالة الرصيد" data-testid="stock-state" (change)="patch({ state: $any($event.target).value })">
        <option value="">كل الحالات</option><option value="ok">متوفر</option><option value="low">منخفض</option><option value="zero">صفر</option><option value="negative">سالب</option>
      </select>
      <select class="k-input" aria-label="نوع الصنف" data-testid="stock-type" (change)="patch({ type: $any($event.target).value })">
        <option value="">كل الأنواع</option>
        @for (t of types; track t.id) { <option [value]="t.id">{{ t.label }}</option> }
      </select>
      @if (seesProfit()) {
        <select class="k-input" aria-label="الربحية" data-testid="stock-profit" (change)="patch({ profit: $any($event.target).value })">
          <option value="">كل الربحية</option><option value="profit">رابح</option><option value="loss">خاسر (البيع أقل من التكلفة)</option><option value="no_cost">بلا تكلفة</option>
        </select>
      }
      <select class="k-input" aria-label="الترتيب" data-testid="stock-sort" (change)="patch({ sort: $any($event.target).value })">
        @for (o of sorts(); track o.id) { <option [value]="o.id">{{ o.label }}</option> }
      </select>
      <label class="p-row"><input type="checkbox" data-testid="stock-zero" [checked]="zero()" (change)="zero.set(!zero())" /> مع الأرصدة الصفرية</label>
      <span class="spacer"></span>
      <select class="k-input" aria-label="التقرير" data-testid="stock-report" [value]="report()" (change)="report.set($any($event.target).value)">
        @for (r of reports; track r.id) { <option [value]="r.id">{{ r.label }}</option> }
      </select>
      <button type="button" class="btn" data-testid="stock-print" [disabled]="!shown().length || printing()" (click)="print()">طباعة</button>
    </div>
    <details class="p-card st-more" data-testid="stock-more">
      <summary>نطاقات وتواريخ الحركة</summary>
      <div class="st-ranges">
        @for (r of ranges(); track r.key) {
          <label class="st-range">{{ r.label }}
            <input class="k-input" inputmode="decimal" placeholder="من" [attr.data-testid]="'range-' + r.key + '-from'" (change)="setRange(r.key, 0, $any($event.target).value)" />
            <input class="k-input" inputmode="decimal" placeholder="إلى" [attr.data-testid]="'range-' + r.key + '-to'" (change)="setRange(r.key, 1, $any($event.target).value)" />
          </label>
        }
      </div>
      <div class="st-ranges">
        @for (d of dates; track d.from) {
          <label class="st-range">{{ d.label }}
            <kit-date-input [testId]="'activity-' + d.from" (valueChange)="setActivity(d.from, $event)" />
            <kit-date-input [testId]="'activity-' + d.to" (valueChange)="setActivity(d.to, $event)" />
          </label>
        }
        <label class="st-range">المورّد
          <select class="k-input" data-testid="activity-supplier" (change)="setActivity('supplier', $any($event.target).value)">
            <option value="">أي مورّد</option>
            @for (s of suppliers(); track s['id']) { <option [value]="s['id']">{{ s['supplier_name'] ?? s['name'] }}</option> }
          </select>
        </label>
      </div>
    </details>
    <app-offline-note [offline]="offline() && !noCopy.shown()" [at]="syncedAt()" />
    <app-no-local-copy #noCopy [tables]="['products', 'product_stocks']" (retry)="reload()" />
    @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    <p class="p-note" data-testid="stock-count">{{ shown().length }} صنف — قيمة المخزون {{ totalValue() | moneyText: settings.shopDecimals() }}</p>
    <kit-virtual-table class="p-list" testId="stock-table" [rows]="shown()" [columns]="columns()" [rowHeight]="46" [emptyText]="noCopy.shown() ? '' : 'لا توجد أرصدة'">
      <ng-template kitCell="name" let-row><bdi data-testid="stock-name">{{ row.product_name }}</bdi></ng-template>
      <ng-template kitCell="quantity" let-row><span data-testid="stock-quantity" [class]="'st-' + state(row)">{{ qty(row.quantity) }}</span></ng-template>
      <ng-template kitCell="actions" let-row>
        @if (can('inventory.adjust')) { <button type="button" class="btn btn--small" data-testid="stock-adjust" (click)="adjust(row)">تسوية</button> }
      </ng-template>
    </kit-virtual-table>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.st-more summary { cursor: pointer; font-weight: 600; } .st-ranges { display: flex; flex-wrap: wrap; gap: 12px; margin-top: 8px; }
    .st-range { display: flex; align-items: center; gap: 6px; } .st-range .k-input { width: 110px; } .st-range input[type=date] { width: 150px; }
    .st-negative { color: var(--k-danger); font-weight: 700; } .st-zero { color: var(--k-muted); } .st-low { color: var(--k-warning); font-weight: 700; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StockTabComponent {
  private readonly inventory = inject(InventoryService);
  protected readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly dialogs = inject(KitDialogService);
  private readonly printer = inject(DocumentPrinter);
  private readonly notices = inject(NoticeService);
  protected readonly str = (v: unknown) => String(v);
  readonly warehouses = input<Warehouse[]>([]);
  protected readonly warehouse = signal('');
  protected readonly zero = signal(false);
  protected readonly f = signal<StockFilter>({ ...NO_FILTER });
  protected readonly activityQuery = signal<Partial<Record<ActivityKey, string>>>({});
  /** The products the activity dates keep; null while none is set. */
  private readonly active = signal<ReadonlySet<string> | null>(null);
  protected readonly rows = signal<Row[]>([]);
  protected readonly categories = signal<ProductCategory[]>([]);
  protected readonly suppliers = signal<Row[]>([]);
  protected readonly offline = signal(false);
  protected readonly syncedAt = signal<number | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly report = signal<StockReportKind>('stock');
  protected readonly printing = signal(false);
  protected readonly types = PRODUCT_TYPES;
  protected readonly reports = REPORTS;
  protected readonly dates = [
    { label: 'اشتُري', from: 'purchased_from', to: 'purchased_to' }, { label: 'بيع', from: 'sold_from', to: 'sold_to' }, { label: 'تحرّك', from: 'moved_from', to: 'moved_to' },
  ] as const;
  private readonly loads = new LoadSequence();
  private readonly activityLoads = new LoadSequence();
  protected readonly seesProfit = computed(() => {
    this.auth.currentUser();
    return this.auth.can('sales.view_profit');
  });
  protected readonly sorts = computed(() => STOCK_SORTS.filter((s) => !s.profit || this.seesProfit()));
  protected readonly ranges = computed(() => RANGE_KEYS.filter((r) => this.seesProfit() || (r.key !== 'profit' && r.key !== 'margin')));
  protected readonly shown = computed(() => filterStock(this.rows(), this.f(), this.active()));
  protected readonly totalValue = computed(() => this.shown().reduce((s, r) => s + stockFigures(r).stock_value, 0));
  private readonly baseColumns: KitColumn<Row>[] = [
    { key: 'name', header: 'الصنف', width: 'minmax(160px, 2fr)' },
    { key: 'quantity', header: 'الكمية', width: '80px', align: 'end' },
    { key: 'unit', header: 'الوحدة', width: '60px', text: (r) => String(r['unit'] ?? '') },
    { key: 'price', header: 'سعر البيع', width: '90px', align: 'end', text: (r) => moneyToText(stockFigures(r).sale_price, this.settings.shopDecimals()) },
    { key: 'cost', header: 'التكلفة', width: '90px', align: 'end', text: (r) => moneyToText(stockFigures(r).cost, this.settings.shopDecimals()) },
    { key: 'value', header: 'قيمة المخزون', width: '100px', align: 'end', text: (r) => moneyToText(stockFigures(r).stock_value, this.settings.shopDecimals()) },
    { key: 'retail', header: 'قيمة البيع', width: '100px', align: 'end', text: (r) => moneyToText(stockFigures(r).retail_value, this.settings.shopDecimals()) },
  ];
  private readonly profitColumns: KitColumn<Row>[] = [
    { key: 'profit', header: 'ربح الوحدة', width: '90px', align: 'end', text: (r) => this.maybe(stockFigures(r).profit) },
    { key: 'margin', header: 'الهامش', width: '70px', align: 'end', text: (r) => { const m = stockFigures(r).margin; return m === null ? '—' : `${m.toFixed(1)}%`; } },
    { key: 'expected', header: 'الربح المتوقع', width: '100px', align: 'end', text: (r) => this.maybe(stockFigures(r).expected_profit) },
  ];
  protected readonly columns = computed(() => [...this.baseColumns, ...(this.seesProfit() ? this.profitColumns : []), { key: 'actions', header: '', width: '80px' }]);

  constructor() {
    effect(() => {
      this.warehouse();
      this.zero();
      untracked(() => void this.reload());
    });
    effect(() => {
      const query = this.activityQuery();
      untracked(() => void this.loadActivity(query));
    });
    void inject(ProductService).categories().then((c) => this.categories.set(c)).catch(() => undefined);
    void inject(SupplierService).getSuppliersPage({ ...DEFAULT_PARTY_FILTER }, 1, 200).then((p) => this.suppliers.set(p.results as Row[])).catch(() => undefined);
  }

  async reload(): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const read = await this.inventory.stock(this.warehouse() || null, this.zero());
      if (!this.loads.isCurrent(ticket)) return;
      this.rows.set(read.value);
      this.offline.set(read.offline);
      this.syncedAt.set(read.lastSyncAt);
      this.error.set(null);
    } catch (e) {
      if (this.loads.isCurrent(ticket)) this.error.set(serverMessage(e, [], 'تعذّر تحميل الأرصدة'));
    }
  }

  private async loadActivity(query: Partial<Record<ActivityKey, string>>): Promise<void> {
    const set = Object.fromEntries(Object.entries(query).filter(([, v]) => v)) as Record<string, string>;
    const ticket = this.activityLoads.begin();
    if (!Object.keys(set).length) return this.active.set(null);
    try {
      const rows = await this.inventory.productActivity(set);
      if (this.activityLoads.isCurrent(ticket)) this.active.set(new Set(rows.map((r) => String(r['product']))));
    } catch (e) {
      if (this.activityLoads.isCurrent(ticket)) this.error.set(serverMessage(e, [...ACTIVITY_KEYS], 'تعذّرت قراءة حركة الأصناف'));
    }
  }

  protected patch(change: Partial<StockFilter>): void {
    this.f.set({ ...this.f(), ...change });
  }

  protected setRange(key: RangeKey, end: 0 | 1, text: string): void {
    const range: [string, string] = [...(this.f().ranges[key] ?? ['', ''])];
    range[end] = text;
    this.patch({ ranges: { ...this.f().ranges, [key]: range } });
  }

  protected setActivity(key: ActivityKey, value: string): void {
    this.activityQuery.set({ ...this.activityQuery(), [key]: value });
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  private maybe(t: number | null): string {
    return t === null ? '—' : moneyToText(t, this.settings.shopDecimals());
  }

  protected qty(v: unknown): string {
    return String(Math.round(Number(v ?? 0) * 1000) / 1000);
  }

  protected state(r: Row): string {
    return rowState(r);
  }

  /** The chosen report over the rows on screen (the low-stock one keeps only what is short). */
  protected async print(): Promise<void> {
    if (this.printing()) return;
    const kind = this.report();
    const rows = (kind === 'low' ? lowStockRows(this.shown()) : this.shown()).map((r) => {
      const fig = stockFigures(r);
      return { product_name: String(r['product_name'] ?? ''), barcode: String(r['barcode'] ?? ''), unit: String(r['unit'] ?? ''), quantity: fig.quantity,
        cost: fig.cost / 1000, stock_value: fig.stock_value / 1000, min_stock_alert: (r['min_reorder_level'] ?? r['min_stock_alert'] ?? null) as number | string | null };
    });
    if (!rows.length) return void this.notices.info('لا أصناف ناقصة في القائمة.');
    const scope = this.warehouses().find((w) => String(w.id) === this.warehouse())?.name ?? 'كل المخازن';
    this.printing.set(true);
    try {
      await this.printer.stockReport(kind, rows, scope);
    } finally {
      this.printing.set(false);
    }
  }

  protected async adjust(row: Row): Promise<void> {
    const done = await this.dialogs.open<boolean, { row: Row; warehouses: Warehouse[]; warehouse: string }>(AdjustDialog, { row, warehouses: this.warehouses(), warehouse: this.warehouse() });
    if (done) await this.reload();
  }
}
