import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, effect, inject, signal, untracked } from '@angular/core';
import { ActivatedRoute } from '@angular/router';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { moneyToText } from '../../core/money';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { DownloadService } from '../../shared';
import { clientStatementLines } from '../../domain/clients/statement-rows';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitCell, KitColumn, KitDialogService, KitVirtualTable } from '../../shared';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { OFFLINE_DEMAND_TEXT } from '../../domain/clients/balance-check';
import { ClientReminder, ReminderClient } from '../../domain/clients/client-reminder';
import { ClientStatementComponent } from './client-statement';
import { ClientService } from '../../domain/clients/client.service';
import { DebtInsightsComponent } from './debt-insights';
import { DemandLetterDialog } from './demand-letter-dialog';
import { DebtSummary, debtSummary, debtorsOf, filterDebtors } from './debt-analysis';

type Row = Record<string, unknown>;

const CHIPS: { id: string; label: string; count: (s: DebtSummary) => number }[] = [
  { id: '', label: 'الكل', count: (s) => s.total_debtors },
  { id: 'critical', label: 'حرج', count: (s) => s.critical_count },
  { id: 'high', label: 'عالي', count: (s) => s.high_count },
  { id: 'medium', label: 'متوسط', count: (s) => s.medium_count },
  { id: 'low', label: 'منخفض', count: (s) => s.low_count },
  { id: 'inactive', label: '+30 يوماً', count: (s) => s.inactive_debtors },
  { id: 'dormant', label: '+60 يوماً', count: (s) => s.aging.filter((a) => a.bucket === '61_90' || a.bucket === '90_plus').reduce((n, a) => n + a.count, 0) },
  { id: 'stale', label: '+90 يوماً', count: (s) => s.aging.find((a) => a.bucket === '90_plus')?.count ?? 0 },
];

const INSIGHTS_KEY = 'kesto_debt_insights_open';

const RISK_LABELS: Record<string, string> = { critical: 'حرج', high: 'عالي', medium: 'متوسط', low: 'منخفض' };

/** Debt collection: the summary (from the server, else built on the device), category chips, debtors and the WhatsApp demand. */
@Component({
  selector: 'app-debt-collection',
  imports: [MoneyPipe, KitVirtualTable, KitCell, ClientStatementComponent, DebtInsightsComponent],
  template: `
    @if (summary(); as s) {
      <div class="p-summary">
        <div class="p-card"><span class="muted">إجمالي الديون</span><strong class="p-debt" data-testid="debt-total">{{ s.total_debt | money }}</strong></div>
        <div class="p-card"><span class="muted">عدد المدينين</span><strong data-testid="debt-count">{{ s.total_debtors }}</strong></div>
        <div class="p-card"><span class="muted">متوسط الدين</span><strong>{{ s.avg_debt | money }}</strong></div>
        <div class="p-card"><span class="muted">متوسط أيام الخمول</span><strong>{{ s.avg_days_since_last_activity }}</strong></div>
      </div>
      <div class="p-chips" role="group" aria-label="الفئة">
        @for (c of chips; track c.id) {
          <button type="button" class="p-chip" [attr.data-testid]="'debt-chip-' + (c.id || 'all')" [attr.aria-pressed]="category() === c.id" (click)="choose(c.id)">{{ c.label }} ({{ c.count(s) }})</button>
        }
      </div>
    }
    <div class="p-row">
      <button type="button" class="btn btn--small" data-testid="debt-export" [disabled]="!online()" (click)="exportDebtors()">تصدير Excel</button>
      <button type="button" class="btn btn--small" data-testid="insights-toggle" [attr.aria-pressed]="insightsOpen()" (click)="toggleInsights()">{{ insightsOpen() ? 'إخفاء التحليل' : 'تحليل الديون' }}</button>
    </div>
    @if (insightsOpen()) { <app-debt-insights /> }
    @if (snapshot()) { <p class="k-alert k-alert--warning" data-testid="debt-offline">تحليل مبني على هذا الجهاز بلا اتصال</p> }
    @if (error()) { <p class="k-alert k-alert--error" data-testid="debt-error">{{ error() }}</p> }
    <div [class.dc-split]="selected() !== null">
    <kit-virtual-table class="p-list" testId="debtors-table" [rows]="debtors()" [columns]="columns" [rowHeight]="48" emptyText="لا ديون"
      (rowClick)="select($event.row)">
      <ng-template kitCell="actions" let-row>
        <div class="p-actions" (click)="$event.stopPropagation()">
          <button type="button" class="btn btn--small" data-testid="debt-whatsapp" (click)="demand(row)">مطالبة واتساب</button>
          <button type="button" class="btn btn--small" data-testid="debt-letter" (click)="letter(row)">خطاب مطالبة</button>
          <button type="button" class="btn btn--small" data-testid="debt-print" [disabled]="printing()" (click)="printStatement(row)">طباعة الكشف</button>
        </div>
      </ng-template>
    </kit-virtual-table>
    @if (selected(); as id) {
      <aside class="dc-panel" data-testid="debtor-panel"><app-client-statement [clientId]="id" (closed)="selected.set(null)" /></aside>
    }
    </div>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.dc-split { display: grid; grid-template-columns: minmax(380px, 1fr) minmax(400px, 48%); gap: 12px; align-items: start; }
    .dc-panel { max-height: min(62vh, 640px); overflow: auto; border: 1px solid var(--k-line); border-radius: 12px; padding: 4px 12px; }`,
  host: { '(document:keydown)': 'onKey($event)' },
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DebtCollectionComponent {
  private readonly data = inject(PartyStore);
  private readonly clients = inject(ClientService);
  private readonly money = inject(CurrencyConfigService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  private readonly reminder = inject(ClientReminder);
  private readonly dialogs = inject(KitDialogService);
  protected readonly chips = CHIPS;
  private readonly store = inject(LOCAL_STORE);
  /** The chart opens from the address (`insights=1`), else as the user last left it (open unless closed). */
  protected readonly insightsOpen = signal(inject(ActivatedRoute).snapshot.queryParamMap.get('insights') === '1' || this.store.get(INSIGHTS_KEY) !== '0');
  private readonly printer = inject(DocumentPrinter);
  private readonly downloads = inject(DownloadService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly online = this.reach.isOnline;
  protected readonly printing = signal(false);
  /** The debtor whose statement shows beside the list. */
  protected readonly selected = signal<string | null>(null);
  protected readonly category = signal('');
  protected readonly summary = signal<DebtSummary | null>(null);
  protected readonly debtors = signal<Row[]>([]);
  protected readonly snapshot = signal(false);
  protected readonly error = signal<string | null>(null);
  private load = 0;

  protected readonly columns: KitColumn<Row>[] = [
    { key: 'name', header: 'الزبون', width: 'minmax(160px, 2fr)', text: (r) => String(r['client_name'] ?? '') },
    { key: 'phone', header: 'الهاتف', width: 'minmax(110px, 1fr)', text: (r) => String(r['phone'] ?? '') },
    { key: 'balance', header: 'الدين', width: 'minmax(110px, 1fr)', align: 'end', text: (r) => this.money.format(r['balance']) },
    { key: 'risk', header: 'الخطورة', width: '80px', text: (r) => RISK_LABELS[String(r['risk_level'])] ?? '' },
    { key: 'days', header: 'أيام بلا حركة', width: '100px', align: 'end', text: (r) => String(r['days_since_last_activity'] ?? '') },
    { key: 'actions', header: '', width: 'minmax(220px, auto)' },
  ];

  constructor() {
    effect(() => {
      this.category();
      untracked(() => void this.reload());
    });
  }

  /** The debtor's statement since the last settlement, as a PDF. */
  protected async printStatement(row: Row): Promise<void> {
    if (this.printing()) return;
    const name = String(row['client_name'] ?? '');
    this.printing.set(true);
    try {
      let statement: Row;
      try {
        statement = await this.data.get<Row>(`clients/${encodeURIComponent(String(row['id']))}/statement-from-reset/`);
      } catch {
        return void this.notices.error('حدث خطأ أثناء جلب كشف الحساب');
      }
      const shaped = clientStatementLines((statement['transactions'] as Row[]) ?? [], this.settings.settings().clientStatementReversals === 'hide');
      const amount = (t: number | null) => (t === null ? null : moneyToText(t, this.data.decimals()));
      const printed = await this.printer.statementPdf({
        title: 'كشف حساب زبون', name, phone: String(row['phone'] ?? ''), since: statement['reset_date'] ?? null, balance: statement['current_balance'] ?? row['balance'],
        rows: [...shaped.lines].reverse().map((l) => ({ date: l.date, label: l.label, detail: l.detail, debit: amount(l.debit), credit: amount(l.credit), balance: amount(l.balance) })),
      }).catch(() => false);
      if (printed) this.notices.success(`تم إنشاء كشف حساب ${name} بنجاح`);
      else this.notices.error('حدث خطأ أثناء إنشاء ملف PDF');
    } finally {
      this.printing.set(false);
    }
  }

  protected exportDebtors(): void {
    const today = todayIn(this.settings.regionalSettings().timezone || 'UTC');
    void this.downloads.fetch('clients/debt-summary/', { export: 'excel', ...(this.category() ? { category: this.category() } : {}) }, `سجل_الديون_${today}.xlsx`, 'debt-export');
  }

  protected toggleInsights(): void {
    this.insightsOpen.set(!this.insightsOpen());
    this.store.set(INSIGHTS_KEY, this.insightsOpen() ? '1' : '0');
  }

  protected select(row: Row): void {
    this.selected.set(String(row['id']));
  }

  /** With a debtor's statement open: Escape closes it, the arrows move to the neighbouring debtor. */
  protected onKey(e: KeyboardEvent): void {
    const current = this.selected();
    if (current === null || (e.target instanceof HTMLElement && e.target.closest('input, textarea, select, [role="dialog"]'))) return;
    if (e.key === 'Escape') {
      this.selected.set(null);
      return;
    }
    const step = e.key === 'ArrowDown' ? 1 : e.key === 'ArrowUp' ? -1 : 0;
    if (!step) return;
    const list = this.debtors();
    const next = list[list.findIndex((d) => String(d['id']) === current) + step];
    if (next) {
      e.preventDefault();
      this.selected.set(String(next['id']));
    }
  }

  protected choose(id: string): void {
    this.category.set(this.category() === id ? '' : id);
  }

  async reload(): Promise<void> {
    const ticket = ++this.load;
    this.error.set(null);
    const category = this.category();
    try {
      const reply: Row = await this.data.read<Row>(
        async () => ({ ...(await this.data.get<Row>('clients/debt-summary/', category ? { category } : {})), is_offline_snapshot: false }),
        async () => {
          const all = debtorsOf(await this.clients.deviceClients(), Date.now(), this.data.decimals());
          return { summary: debtSummary(all, this.data.decimals()), debtors: { results: filterDebtors(all, { category }) }, is_offline_snapshot: true };
        },
      );
      if (ticket !== this.load) return;
      this.summary.set(reply['summary'] as DebtSummary);
      this.debtors.set(((reply['debtors'] as Row)?.['results'] as Row[]) ?? []);
      this.snapshot.set(reply['is_offline_snapshot'] === true);
    } catch (e) {
      if (ticket === this.load) this.error.set(serverMessage(e, [], 'حدث خطأ أثناء تحميل بيانات الديون'));
    }
  }

  /** The WhatsApp demand: the window opens within the click and follows the link once the balance check answers. */
  protected demand(row: Row): void {
    if (!this.reach.isOnline()) {
      this.notices.warning(OFFLINE_DEMAND_TEXT);
      return;
    }
    void this.reminder.send({ id: String(row['id']), name: String(row['client_name'] ?? ''), phone: String(row['phone'] ?? ''), balance: row['balance'] });
  }

  /** The written demand: its tone, the balance checked against the server, the statement link when wanted. */
  protected letter(row: Row): void {
    void this.dialogs.open<void, ReminderClient>(DemandLetterDialog, { id: String(row['id']), name: String(row['client_name'] ?? ''), phone: String(row['phone'] ?? ''), balance: row['balance'] });
  }
}
