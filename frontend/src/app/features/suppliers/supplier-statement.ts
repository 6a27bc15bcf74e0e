import { MoneyPipe } from '../../core/regional/regional-pipes';
import { OfflineSnapshotBanner } from '../../shared/offline-read/offline-snapshot-banner';
import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { toThousandthsOr } from '../../core/money';
import { formatDateTime, todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { StatementRead } from '../../domain/parties/statement-read';
import { LinkedAccountCard } from '../parties/linked-account-card';
import { PartyStore, isNetworkFailure, serverMessage } from '../../domain/parties/party-store';
import { PortalLinkData, PortalLinkDialog } from '../parties/portal-link-dialog';
import { StatementExportData, StatementExportDialog } from '../../domain/parties/statement-export-dialog';
import { QuickPayData, QuickPayDialog } from './quick-pay-dialog';
import { SupplierService } from '../../domain/suppliers/supplier.service';
import { closingBalance, closingWords, periodLabel, periodRange, statementReference, statementTotals, supplierRowLabel } from './supplier-statement-model';

type Row = Record<string, unknown>;
type Period = 'today' | 'week' | 'month' | 'last-month' | 'year' | 'all';

const PERIODS: { id: Period; label: string }[] = [
  { id: 'today', label: 'اليوم' }, { id: 'week', label: 'هذا الأسبوع' }, { id: 'month', label: 'هذا الشهر' },
  { id: 'last-month', label: 'الشهر الماضي' }, { id: 'year', label: 'هذا العام' }, { id: 'all', label: 'الكل' },
];

/** A supplier's statement for a period, alone or combined with the same person's client account; the linked card with offsets. */
@Component({
  selector: 'app-supplier-statement',
  imports: [MoneyPipe, LinkedAccountCard, OfflineSnapshotBanner],
  template: `
    <section class="p-screen" data-testid="supplier-statement">
      <header class="p-head">
        <div class="p-head__text"><h1>كشف حساب المورد</h1><p data-testid="statement-supplier">{{ name() }} — <span data-testid="statement-ref">{{ reference() }}</span></p></div>
        <span class="spacer"></span>
        @if (can('suppliers.pay')) { <button type="button" class="btn btn--primary" data-testid="statement-pay" (click)="pay()">سداد</button> }
        <button type="button" class="btn" data-testid="statement-export-open" [disabled]="!online()" (click)="exportDialog()">تصدير وطباعة</button>
        @if (can('suppliers.edit') && online()) { <button type="button" class="btn" data-testid="statement-portal" (click)="portalLink()">رابط الكشف</button> }
        <button type="button" class="btn" (click)="router.navigate(['/suppliers'])">رجوع</button>
      </header>
      <div class="p-row">
        <div class="p-seg" role="group">
          @for (p of periods; track p.id) { <button type="button" [attr.data-testid]="'period-' + p.id" [attr.aria-pressed]="period() === p.id" (click)="setPeriod(p.id)">{{ p.label }}</button> }
        </div>
        <span class="p-tag" data-testid="period-label">{{ label() }}</span>
        @if (canCombine()) {
          <label class="p-row"><input type="checkbox" data-testid="statement-combined" [checked]="combined()" (change)="combined.set($any($event.target).checked)" /> كشف موحّد مع حسابه كزبون</label>
        }
      </div>
      @if (read()?.source === 'snapshot') { <p class="k-alert k-alert--warning" data-testid="statement-snapshot">نسخة محفوظة على هذا الجهاز من {{ snapshotTime() }}</p> }
      @if (read()?.source === 'device') { <app-offline-snapshot-banner [savedAt]="read()?.asOf ?? null" /> }
      @if (read()?.source === 'gate') { <p class="k-alert k-alert--warning" data-testid="statement-gate">لا يتوفر كشف هذا المورد على هذا الجهاز بعد: يلزم الاتصال بالخادم مرةً على الأقل.</p> }
      @if (error()) { <p class="k-alert k-alert--error" data-testid="statement-error">{{ error() }}</p> }
      @if (read()?.statement) {
        <div class="p-summary">
          <div class="p-card"><span class="muted">الرصيد الختامي</span><strong data-testid="statement-closing">{{ closing() | money }}</strong><span data-testid="statement-words">{{ words() }}</span></div>
          <div class="p-card"><span class="muted">مجموع المدين</span><strong data-testid="statement-debit">{{ totals().debit | money }}</strong></div>
          <div class="p-card"><span class="muted">مجموع الدائن</span><strong data-testid="statement-credit">{{ totals().credit | money }}</strong></div>
        </div>
        <div class="p-card">
          <table class="kit-plain-table" data-testid="statement-table">
            <thead><tr><th>التاريخ</th><th>البيان</th><th class="num">مدين</th><th class="num">دائن</th><th class="num">الرصيد</th></tr></thead>
            <tbody>
              @for (t of rows(); track t['id']) {
                <tr data-testid="statement-row">
                  <td>{{ day(t) }}</td><td><span data-testid="row-label">{{ rowLabel(t) }}</span> @if (t['serial']) { <span class="p-note p-serial">{{ t['serial'] }}</span> }</td>
                  <td class="num">{{ zero(t['debit']) ? '' : (t['debit'] | money) }}</td><td class="num">{{ zero(t['credit']) ? '' : (t['credit'] | money) }}</td><td class="num">{{ t['balance_after'] | money }}</td>
                </tr>
              } @empty { <tr><td colspan="5" class="p-note">لا حركات في هذه الفترة</td></tr> }
            </tbody>
          </table>
        </div>
      }
      @if (online()) { <app-linked-account-card party="suppliers" [partyId]="id" (changed)="reload()" /> }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SupplierStatementComponent {
  protected readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly suppliers = inject(SupplierService);
  private readonly data = inject(PartyStore);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly dialogs = inject(KitDialogService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly periods = PERIODS;
  protected readonly id = this.route.snapshot.paramMap.get('id') ?? '';
  private readonly today = todayIn(this.settings.regionalSettings().timezone || 'UTC');
  protected readonly period = signal<Period>('all');
  protected readonly combined = signal(this.route.snapshot.queryParamMap.get('combined') === '1');
  protected readonly supplier = signal<Row | null>(null);
  protected readonly read = signal<StatementRead | null>(null);
  protected readonly error = signal<string | null>(null);
  private load = 0;
  private askedPay = this.route.snapshot.queryParamMap.get('pay') === '1';

  private readonly range = computed(() => periodRange(this.period(), this.today));
  protected readonly label = computed(() => periodLabel(this.range().from, this.range().to));
  private readonly stmt = computed(() => this.read()?.statement ?? {});
  protected readonly name = computed(() => String(this.stmt()['supplier_name'] ?? this.supplier()?.['supplier_name'] ?? ''));
  protected readonly canCombine = computed(() => this.stmt()['can_combine'] === true || (!!this.supplier()?.['linked_client'] && this.can('clients.view')));
  protected readonly rows = computed(() => {
    const all = (this.stmt()['transactions'] as Row[]) ?? [];
    return this.settings.settings().supplierStatementReversals === 'hide' ? all.filter((t) => t['is_reversal'] !== true) : all;
  });
  protected readonly totals = computed(() => statementTotals(this.rows(), this.settings.shopDecimals()));
  protected readonly closing = computed(() => closingBalance(this.rows(), this.stmt(), this.supplier()?.['balance']));
  protected readonly words = computed(() => closingWords(this.closing()));
  protected readonly reference = computed(() => statementReference(this.stmt()['supplier_serial'] ?? this.supplier()?.['serial'], this.today));
  protected readonly snapshotTime = computed(() => formatDateTime(this.read()?.snapshotAt ?? 0, this.settings.regionalSettings()));

  constructor() {
    effect(() => {
      this.range();
      this.combined();
      this.online();
      untracked(() => void this.reload());
    });
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected zero(v: unknown): boolean {
    return toThousandthsOr(v, 0) === 0;
  }

  protected day(t: Row): string {
    return String(t['date'] ?? '').slice(0, 10);
  }

  protected rowLabel(t: Row): string {
    return supplierRowLabel(t);
  }

  protected setPeriod(p: Period): void {
    this.period.set(p);
  }

  async reload(): Promise<void> {
    const ticket = ++this.load;
    this.error.set(null);
    try {
      const supplier = await this.suppliers.getSupplier(this.id).catch((e) => {
        if (!isNetworkFailure(e) && this.online()) throw e;
        return null;
      });
      const r = this.range();
      // A combined statement is built on the server only: offline the supplier alone.
      const combined = this.combined() && this.online();
      const read = await this.suppliers.getSupplierStatement(this.id, { from: r.from, to: r.to, combined });
      if (ticket !== this.load) return;
      this.supplier.set(supplier);
      this.read.set(read);
      if (combined && read.source === 'server' && read.statement?.['combined'] !== true) this.combined.set(false);
      if (this.askedPay) {
        this.askedPay = false;
        void this.pay(this.route.snapshot.queryParamMap.get('purchase'));
      }
    } catch (e) {
      if (ticket === this.load) this.error.set(serverMessage(e, [], 'فشل تحميل كشف حساب المورد'));
    }
  }

  protected async pay(purchase: string | null = null): Promise<void> {
    if (!this.can('suppliers.pay')) return;
    const [funds, invoices] = await Promise.all([this.data.funds(), this.suppliers.getOpenInvoices(this.id).catch(() => [])]);
    const supplier = this.supplier() ?? { id: this.id, supplier_name: this.name(), balance: this.stmt()['supplier_balance'] ?? 0 };
    const saved = await this.dialogs.open<Row, QuickPayData>(QuickPayDialog, { supplier, funds, invoices, decimals: this.settings.shopDecimals(), purchase });
    if (saved) await this.reload();
  }

  protected portalLink(): void {
    const s = this.stmt();
    void this.dialogs.open<void, PortalLinkData>(PortalLinkDialog, { party: 'suppliers', id: this.id, name: this.name(), phone: String(s['phone'] ?? this.supplier()?.['phone'] ?? '') });
  }

  protected exportDialog(): void {
    void this.dialogs.open<boolean, StatementExportData>(StatementExportDialog, {
      path: `suppliers/${encodeURIComponent(this.id)}/statement/`, fileBase: `كشف_حساب_مورد_${this.name().replace(/\s+/g, '_')}`,
      resetAllowed: false, period: this.range().from ? 'range' : 'all', from: this.range().from, to: this.range().to,
      combinable: this.canCombine(), combined: this.combined(),
    });
  }
}
