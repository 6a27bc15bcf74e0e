import { MoneyFixedPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { decimal, sub, toText } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { formatDateTime, todayIn } from '../../core/regional/date-format';
import { dayHeading } from '../expenses/expense-periods';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { LocalProjectionService } from '../../offline/projections/local-projection.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { DownloadService, OfflineGate, OfflineSnapshotBanner, ReloadWhenBack, readWithFallback, showsOfflineGate, snapshotScope } from '../../shared';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { FundsData } from './funds-data';
import { reconStatusText, reconTone } from './reconciliation-texts';
import { StatementLine, statementLines } from './statement-rows';

type Row = Record<string, unknown>;

/** The kinds of movement as the statement names them. */
export const MOVEMENT_LABELS: Readonly<Record<string, string>> = {
  sale: 'مبيعات', sale_return: 'مرتجع مبيعات', payment: 'سند قبض أو صرف', supplier_payment: 'دفعة مورد', expense: 'مصروف', purchase: 'مشتريات',
  transfer_in: 'تحويل وارد', transfer_out: 'تحويل صادر', deposit: 'إيداع', auto_feed: 'تغذية تلقائية', opening: 'رصيد افتتاحي',
};

/** The key of a fund's last statement on the device. */
export const statementKey = (scope: string, fundId: string) => `kesto_fund_statement::${scope}::${fundId}`;

/** A fund's statement: the server's, else built on the device, else its last saved copy, else the offline gate. */
@Component({
  selector: 'app-fund-statement',
  imports: [MoneyFixedPipe, RouterLink, OfflineGate, OfflineSnapshotBanner],
  template: `
    @if (gate()) {
      <app-offline-gate [retrying]="retrying()" (retry)="retry()" />
    } @else {
      <section class="p-screen" data-testid="fund-statement">
        <header class="p-head">
          <div class="p-head__text"><h1>كشف حركة الصندوق: <span data-testid="statement-fund">{{ fund()?.fund_name }}</span></h1>
            <p>{{ fund()?.fund_type === 'bank' ? 'حساب بنكي' : 'صندوق نقدي' }} · {{ fund()?.is_active === false ? 'معطل' : 'نشط' }} @if (code()) { <span class="p-tag">{{ code() }}</span> }</p></div>
          <span class="spacer"></span>
          <a class="btn" [routerLink]="['/funds', id, 'reconcile']" data-testid="statement-reconcile">مطابقة</a>
          @if (can('funds.manage')) { <button type="button" class="btn" data-testid="statement-recalc" (click)="recalculate()">إعادة احتساب الرصيد</button> }
          <button type="button" class="btn" data-testid="statement-pdf" (click)="export('pdf')">PDF</button>
          <button type="button" class="btn" data-testid="statement-excel" (click)="export('excel')">Excel</button>
        </header>
        @if (savedAt()) { <app-offline-snapshot-banner [savedAt]="savedAt()" /> }
        <div class="p-summary">
          <div class="p-card"><span>الرصيد الفعلي الحالي</span><strong data-testid="statement-balance">{{ balance() | moneyFixed: decimals() : code() }}</strong></div>
          <div class="p-card"><span>وارد اليوم (+)</span><strong>{{ data()?.['today_in'] | moneyFixed: decimals() : code() }}</strong></div>
          <div class="p-card"><span>صادر اليوم (−)</span><strong>{{ data()?.['today_out'] | moneyFixed: decimals() : code() }}</strong></div>
          <div class="p-card"><span>صافي حركة اليوم</span><strong data-testid="statement-net">{{ net() | moneyFixed: decimals() : code() }}</strong></div>
        </div>
        @if (mismatch(); as m) {
          <div class="k-alert k-alert--warning" data-testid="statement-mismatch">الرصيد المسجّل ({{ (m['recorded_balance'] ?? m['stored_balance']) | moneyFixed: decimals() : code() }}) لا يطابق مجموع الحركات ({{ (m['computed_balance'] ?? m['calculated_balance']) | moneyFixed: decimals() : code() }}) — الفرق {{ m['difference'] | moneyFixed: decimals() : code() }}</div>
        }
        <div class="p-card">
          <h2>سجل العمليات والحركات</h2>
          @if (!lines().length) { <p class="p-note" data-testid="statement-empty">لا توجد حركات مسجلة لهذا الصندوق بعد.</p> } @else {
            <table class="kit-plain-table" data-testid="statement-table">
              <thead><tr><th>التاريخ والوقت</th><th>نوع الحركة</th><th>البيان والتفاصيل</th><th class="num">مقبوضات / إيداع (+)</th><th class="num">مدفوعات / صرف (-)</th><th class="num">الرصيد بعد الحركة</th></tr></thead>
              <tbody>
                @for (l of lines(); track $index) {
                  @switch (l.kind) {
                    @case ('day') { <tr class="f-dayrow"><td colspan="3">{{ heading(l.day) }}</td><td class="num">{{ l.in | moneyFixed: decimals() : code() }}</td><td class="num">{{ l.out | moneyFixed: decimals() : code() }}</td><td></td></tr> }
                    @case ('reconciliation') {
                      <tr class="f-reconrow" data-testid="statement-recon-row"><td colspan="6" [class]="'f-tone--' + tone(l.row)">تمّت مطابقة الرصيد حتى {{ when(l.row['as_of']) }} — رصيد النظام {{ l.row['system_balance'] | moneyFixed: decimals() : code() }}، الفعلي {{ l.row['actual_balance'] | moneyFixed: decimals() : code() }} @if (statusText(l.row); as st) { — {{ st }} }</td></tr>
                    }
                    @case ('transaction') {
                      <tr data-testid="statement-row"><td>{{ when(l.row['date']) }}</td><td>{{ typeLabel(l.row) }}</td>
                        <td>{{ l.row['description'] ?? l.row['notes'] }} @if (l.row['serial']) { <span class="p-tag">{{ l.row['serial'] }}</span> }
                          @if (l.row['created_by_name']) { <span class="f-after">بواسطة: {{ l.row['created_by_name'] }}</span> }
                          @if (l.row['is_pending_sync']) { <span class="p-pending">بانتظار المزامنة</span> }</td>
                        <td class="num">{{ inOf(l) }}</td><td class="num">{{ outOf(l) }}</td><td class="num">{{ l.row['balance_after'] | moneyFixed: decimals() : code() }}</td></tr>
                    }
                  }
                }
              </tbody>
            </table>
          }
        </div>
      </section>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './funds.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundStatementComponent {
  protected readonly id = inject(ActivatedRoute).snapshot.paramMap.get('id') ?? '';
  private readonly service = inject(FundService);
  private readonly funds = inject(FundsData);
  private readonly projection = inject(LocalProjectionService);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);
  private readonly currencies = inject(CurrenciesService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly downloads = inject(DownloadService);
  protected readonly fund = signal<FundRow | null>(null);
  protected readonly data = signal<Row | null>(null);
  protected readonly savedAt = signal<string | null>(null);
  protected readonly gate = signal(false);
  protected readonly retrying = signal(false);
  private readonly back = new ReloadWhenBack(() => this.load());
  protected readonly code = computed(() => String(this.data()?.['currency_code'] ?? this.fund()?.currency_code ?? '') || this.currencies.baseCurrencyCode());
  protected readonly decimals = computed(() => this.currencies.decimalsFor(this.code()));
  protected readonly balance = computed(() => toText(decimal(String(this.data()?.['current_balance'] ?? this.fund()?.balance ?? '0')), this.decimals()));
  protected readonly net = computed(() => toText(sub(decimal(String(this.data()?.['today_in'] ?? '0')), decimal(String(this.data()?.['today_out'] ?? '0'))), this.decimals()));
  protected readonly mismatch = computed(() => {
    const r = this.data()?.['reconciliation'] as Row | undefined;
    return r && r['is_matching'] === false ? r : null;
  });
  protected readonly lines = computed<StatementLine[]>(() => {
    const d = this.data();
    if (!d) return [];
    const list = (Array.isArray(d) ? d : d['transactions']) as Row[] | undefined;
    return statementLines(list ?? [], (d['reconciliations'] as Row[] | undefined) ?? [], (d['daily_totals'] as never) ?? null, this.settings.regionalSettings().timezone);
  });

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    this.fund.set((await this.service.getFunds().catch(() => [])).find((f) => f.id === this.id) ?? null);
    try {
      const read = await readWithFallback<Row>({
        online: this.reach.isOnline(), store: this.store, snapshotKey: statementKey(snapshotScope(this.store), this.id),
        server: async () => {
          const reply = await this.service.getFundStatement(this.id);
          return Array.isArray(reply) ? { transactions: reply } : reply;
        },
        device: async () => {
          const built = await this.projection.buildFundStatement(this.id, this.fund());
          return built ? { data: built.statement, savedAt: built.asOf } : null;
        },
      });
      this.data.set(read.data);
      this.savedAt.set(read.fromCache ? read.savedAt : null);
      this.gate.set(false);
      this.back.note(read.fromCache);
      if (!read.fromCache && read.data['current_balance'] !== undefined) void this.service.syncFundBalance(this.id, read.data['current_balance']);
    } catch (e) {
      if (showsOfflineGate(e)) {
        this.gate.set(true);
        this.back.note(true);
      } else {
        this.notices.error(fieldText(errorBody(e), 'detail') ?? 'تعذّر تحميل كشف الصندوق');
      }
    }
  }

  protected async retry(): Promise<void> {
    this.retrying.set(true);
    await this.back.retry();
    this.retrying.set(false);
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected when(v: unknown): string {
    return v ? formatDateTime(v, this.settings.regionalSettings()) : 'حتى الآن';
  }

  protected inOf(l: StatementLine): string {
    const a = decimal(String((l as { row: Row }).row['signed_amount'] ?? '0'));
    return a.units > 0n ? formatAmount(toText(a, this.decimals()), this.settings.regionalSettings(), { currencyCode: this.code(), decimals: this.decimals() }) : '';
  }

  protected outOf(l: StatementLine): string {
    const a = decimal(String((l as { row: Row }).row['signed_amount'] ?? '0'));
    return a.units < 0n ? formatAmount(toText({ ...a, units: -a.units }, this.decimals()), this.settings.regionalSettings(), { currencyCode: this.code(), decimals: this.decimals() }) : '';
  }

  protected typeLabel(row: Row): string {
    const kind = String(row['transaction_type'] ?? row['type'] ?? row['kind'] ?? '');
    return String(row['type_label'] ?? '') || MOVEMENT_LABELS[kind] || kind;
  }

  protected heading(day: string): string {
    return dayHeading(day, todayIn(this.settings.regionalSettings().timezone || 'UTC'));
  }

  protected tone = reconTone;
  protected statusText = reconStatusText;

  protected async recalculate(): Promise<void> {
    const a = await this.confirm.ask({ title: 'إعادة احتساب رصيد الصندوق', message: 'سيُعتمد مجموع الحركات رصيداً للصندوق. يرفض الخادم ذلك إن خالف السجلّ المحاسبي.', confirmLabel: 'إعادة الاحتساب' });
    if (a.choice !== 'confirm') return;
    try {
      const r = await this.funds.recalculate(this.id);
      this.notices.success(r.message || 'تمت إعادة احتساب الرصيد');
      void this.load();
    } catch (e) {
      this.notices.error(fieldText(errorBody(e), 'error') ?? fieldText(errorBody(e), 'detail') ?? 'تعذّرت إعادة احتساب الرصيد');
    }
  }

  protected async export(format: 'pdf' | 'excel'): Promise<void> {
    const name = `كشف_حساب_${this.fund()?.fund_name || 'صندوق'}.${format === 'pdf' ? 'pdf' : 'xlsx'}`;
    try {
      await this.downloads.fetch(`funds/${encodeURIComponent(this.id)}/statement/`, { export: format }, name, `fund-statement-${this.id}`);
    } catch {
      this.notices.error('تعذّر تصدير كشف الصندوق');
    }
  }
}
