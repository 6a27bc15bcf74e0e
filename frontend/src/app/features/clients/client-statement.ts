import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { OfflineSnapshotBanner } from '../../shared/offline-read/offline-snapshot-banner';
import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { Thousandths } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { openExternalUrl } from '../../core/platform/safe-url';
import { KitDialogService } from '../../shared';
import { InvoiceSearchData, InvoiceSearchDialog } from '../../printing/timeline/invoice-search-dialog';
import { LinkedAccountCard } from '../parties/linked-account-card';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { StatementExportData, StatementExportDialog } from '../../domain/parties/statement-export-dialog';
import { clientStatementExport } from '../../domain/clients/statement-export';
import { ClientService, StatementRead } from '../../domain/clients/client.service';
import { balanceWording } from './payment-texts';
import { ClientPaymentDialog, PaymentDialogData } from './payment-dialog';
import { SpecialPricesData, SpecialPricesDialog } from './special-prices-dialog';
import { clientStatementLines, statementBalance } from '../../domain/clients/statement-rows';

type Row = Record<string, unknown>;

/** A client's statement: since the last settlement or the whole history, from the server, else the saved snapshot, else the gate. */
@Component({
  selector: 'app-client-statement',
  imports: [MoneyTextPipe, MoneyPipe, LinkedAccountCard, OfflineSnapshotBanner],
  template: `
    <section class="p-screen" data-testid="client-statement">
      <header class="p-head">
        <div class="p-head__text">
          <h1>كشف حساب الزبون</h1>
          <p data-testid="statement-client">{{ name() }}</p>
        </div>
        <span class="spacer"></span>
        @if (can('clients.receive_payment')) { <button type="button" class="btn btn--primary" data-testid="statement-pay" (click)="pay()">سند قبض / صرف</button> }
        @if (can('clients.write_off_debt') && balance() > 0) { <button type="button" class="btn" data-testid="statement-writeoff" (click)="pay(true)">شطب دين معدوم</button> }
        <button type="button" class="btn" data-testid="statement-prices" (click)="prices()">أسعار خاصة</button>
        @if (online()) { <button type="button" class="btn" data-testid="statement-invoice-search" (click)="searchInvoices()">بحث بصنف</button> }
        @if (can('clients.edit') && online()) { <button type="button" class="btn" data-testid="statement-sync" (click)="syncBalance()">إعادة احتساب الرصيد</button> }
        <button type="button" class="btn" data-testid="statement-export-open" [disabled]="!online()" (click)="exportDialog()">تصدير وطباعة</button>
        @if (phone()) { <button type="button" class="btn" data-testid="statement-whatsapp" (click)="whatsapp()">واتساب</button> }
        @if (online()) {
          <button type="button" class="btn" data-testid="statement-offset" [attr.aria-pressed]="offsetOpen()" (click)="offsetOpen.set(!offsetOpen())">ربط كمورد للمقاصّة</button>
        }
        @if (clientId()) {
          <button type="button" class="btn" data-testid="statement-open-page" (click)="router.navigate(['/clients-page', id, 'statement'])">فتح كصفحة مستقلة</button>
          <button type="button" class="btn" data-testid="statement-close-preview" (click)="closed.emit()">إغلاق المعاينة</button>
        } @else {
          <button type="button" class="btn" (click)="router.navigate(['/clients-page'])">رجوع</button>
        }
      </header>
      <div class="p-row">
        <div class="p-seg" role="group" aria-label="نطاق الكشف">
          <button type="button" data-testid="scope-reset" [attr.aria-pressed]="scope() === 'reset'" (click)="scope.set('reset')">منذ آخر تصفير</button>
          <button type="button" data-testid="scope-lifetime" [attr.aria-pressed]="scope() === 'lifetime'" (click)="scope.set('lifetime')">كامل السجل</button>
        </div>
      </div>
      @if (read()?.source === 'snapshot') {
        <p class="k-alert k-alert--warning" data-testid="statement-snapshot">نسخة محفوظة على هذا الجهاز من {{ snapshotTime() }} — تُحدَّث حين يعود الاتصال</p>
      }
      @if (read()?.source === 'device') { <app-offline-snapshot-banner [savedAt]="read()?.asOf ?? null" /> }
      @if (read()?.source === 'gate') {
        <div class="k-alert k-alert--warning" data-testid="statement-gate">لا يتوفر كشف هذا الزبون على هذا الجهاز بعد: يلزم الاتصال بالخادم مرةً على الأقل.</div>
      }
      @if (error()) { <p class="k-alert k-alert--error" data-testid="statement-error">{{ error() }}</p> }
      @if (offsetOpen() && online()) { <app-linked-account-card party="clients" [partyId]="id" (changed)="reload()" /> }
      @if (read()?.statement) {
        <div class="p-summary">
          <div class="p-card"><span class="muted">الرصيد الحالي</span><strong data-testid="statement-balance" [class]="balance() > 0 ? 'p-debt' : balance() < 0 ? 'p-credit' : 'p-zero'">{{ balance() | moneyText: 3 | money }}</strong>
            <span data-testid="statement-wording">{{ wording() }}</span></div>
          <div class="p-card"><span class="muted">المبيعات</span><strong>{{ (stmt()['total_sales'] ?? stmt()['period_total_sales']) | money }}</strong></div>
          <div class="p-card"><span class="muted">الدفعات</span><strong>{{ (stmt()['total_payments'] ?? stmt()['period_total_payments']) | money }}</strong></div>
        </div>
        @if (hidden() > 0) { <p class="p-note">أُخفيت {{ hidden() }} قيود عكسية</p> }
        @if (purchasers().length && can('clients.edit') && online()) {
          <div class="p-card p-row" data-testid="statement-purchasers">
            <span class="muted">المستلمون:</span>
            @for (p of purchasers(); track p) {
              <span class="p-tag" data-testid="purchaser">{{ p }}
                <button type="button" class="btn btn--small" data-testid="purchaser-rename" [attr.aria-label]="'تعديل ' + p" (click)="renamePurchaser(p)">تعديل</button>
                <button type="button" class="btn btn--small" data-testid="purchaser-delete" [attr.aria-label]="'حذف ' + p" (click)="deletePurchaser(p)">حذف</button>
              </span>
            }
          </div>
        }
        <div class="p-card">
          <table class="kit-plain-table" data-testid="statement-table">
            <thead><tr><th>التاريخ</th><th>البيان</th><th class="num">مدين</th><th class="num">دائن</th><th class="num">الرصيد</th></tr></thead>
            <tbody>
              @for (l of lines(); track l.id + l.date) {
                <tr data-testid="statement-row">
                  <td>{{ l.date }}</td>
                  <td><span data-testid="row-label">{{ l.label }}</span> @if (l.pending) { <span class="p-pending">معلّق</span> } @if (l.detail) { <div class="p-note">{{ l.detail }}</div> }</td>
                  <td class="num" data-testid="row-debit">{{ l.debit === null ? '' : (l.debit | moneyText: 3 | money) }}</td>
                  <td class="num" data-testid="row-credit">{{ l.credit === null ? '' : (l.credit | moneyText: 3 | money) }}</td>
                  <td class="num" data-testid="row-balance">{{ l.balance === null ? '' : (l.balance | moneyText: 3 | money) }}</td>
                </tr>
              } @empty {
                <tr><td colspan="5" class="p-note">لا حركات في هذا النطاق</td></tr>
              }
            </tbody>
          </table>
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClientStatementComponent {
  protected readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly clients = inject(ClientService);
  private readonly data = inject(PartyStore);
  private readonly money = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  /** Shown beside the directory: the client chosen there, not the address's. */
  readonly clientId = input<string | null>(null);
  readonly closed = output<void>();
  private readonly routeId = this.route.snapshot.paramMap.get('id') ?? '';
  protected get id(): string {
    return this.clientId() ?? this.routeId;
  }
  /** The linked supplier and its offsets; the address's `offset=1` opens it. */
  protected readonly offsetOpen = signal(this.route.snapshot.queryParamMap.get('offset') === '1');
  protected readonly scope = signal<'reset' | 'lifetime'>('reset');
  protected readonly client = signal<Row | null>(null);
  protected readonly read = signal<StatementRead | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly online = this.reach.isOnline;
  private load = 0;

  protected readonly stmt = computed(() => this.read()?.statement ?? {});
  protected readonly name = computed(() => String(this.stmt()['client_name'] ?? this.client()?.['client_name'] ?? ''));
  protected readonly balance = computed<Thousandths>(() => statementBalance(this.stmt(), this.client()));
  protected readonly wording = computed(() => balanceWording(this.balance()));
  private readonly shaped = computed(() => clientStatementLines((this.stmt()['transactions'] as Row[]) ?? [], this.settings.settings().clientStatementReversals === 'hide'));
  protected readonly lines = computed(() => this.shaped().lines);
  protected readonly hidden = computed(() => this.shaped().hiddenReversals);
  protected readonly phone = computed(() => String(this.client()?.['phone'] ?? this.stmt()['phone'] ?? '').trim());
  /** The names that received this client's invoices, as the server knows them. */
  protected readonly purchasers = computed(() => ((this.stmt()['known_purchasers'] as unknown[]) ?? []).map(String).filter((p) => p.trim() !== ''));
  protected readonly snapshotTime = computed(() => formatDateTime(this.read()?.snapshotAt ?? 0, this.settings.regionalSettings()));

  constructor() {
    effect(() => {
      this.scope();
      this.clientId();
      // The connection coming back replaces a snapshot or the gate with the server's statement.
      this.reach.isOnline();
      untracked(() => void this.reload());
    });
  }

  protected can(permission: string): boolean {
    this.auth.currentUser();
    return this.auth.can(permission);
  }

  async reload(): Promise<void> {
    const ticket = ++this.load;
    this.error.set(null);
    try {
      const [client, read] = await Promise.all([this.clients.getClient(this.id).catch(() => null), this.clients.getClientStatement(this.id, this.scope())]);
      if (ticket !== this.load) return;
      this.read.set(read);
      this.client.set(client && read.source === 'server' ? { ...client, balance: read.statement?.['current_balance'] ?? client['balance'] } : client);
    } catch (e) {
      if (ticket === this.load) this.error.set(serverMessage(e, [], 'فشل تحميل كشف حساب الزبون'));
    }
  }

  protected async pay(writeOff = false): Promise<void> {
    const client = this.client() ?? { id: this.id, client_name: this.name(), balance: this.balance() / 1000 };
    const funds = await this.data.funds();
    const saved = await this.dialogs.open<Row, PaymentDialogData>(ClientPaymentDialog, { client, funds, decimals: this.settings.shopDecimals(), writeOff });
    if (saved) await this.reload();
  }

  protected async syncBalance(): Promise<void> {
    const answer = await this.confirm.ask({ title: 'إعادة احتساب رصيد الزبون', message: 'سيُعتمد مجموع فواتيره وسنداته رصيداً له. يرفض الخادم ذلك إن خالف السجلّ المحاسبي.', confirmLabel: 'إعادة الاحتساب' });
    if (answer.choice !== 'confirm') return;
    try {
      const reply = await this.clients.syncClientBalance(this.id);
      this.notices.success(String(reply['message'] ?? '') || 'تمت إعادة احتساب الرصيد');
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّرت إعادة احتساب الرصيد'));
    }
  }

  /** The balance to the client on WhatsApp. */
  protected whatsapp(): void {
    const text = `مرحباً ${this.name()}، رصيد حسابكم الحالي هو ${this.money.format(this.balance() / 1000)}. لمراجعة تفاصيل الكشف يرجى التواصل معنا.`;
    openExternalUrl(this.money.whatsappUrl(this.phone(), text));
  }

  protected async renamePurchaser(old: string): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'تعديل اسم المستلم', message: `يُصحَّح «${old}» في كل فواتير الزبون التي استلمها.`, inputValue: old, inputRequired: true,
      confirmLabel: 'حفظ', cancelLabel: 'تراجع', type: 'info',
    });
    const name = answer.input.trim();
    if (answer.choice !== 'confirm' || name === old) return;
    try {
      await this.clients.renamePurchaser(this.id, old, name);
      this.notices.success('عُدّل الاسم');
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّر تعديل الاسم'));
    }
  }

  protected async deletePurchaser(name: string): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'حذف اسم المستلم', message: `يُمحى «${name}» من فواتير الزبون التي يظهر فيها — لا يمسّ المبالغ.`, confirmLabel: 'احذفه', cancelLabel: 'تراجع', deleting: name,
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.clients.deletePurchaser(this.id, name);
      this.notices.success('حُذف الاسم');
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّر حذف الاسم'));
    }
  }

  protected searchInvoices(): void {
    void this.dialogs.open<void, InvoiceSearchData>(InvoiceSearchDialog, { clientId: this.id, clientName: this.name(), changed: () => void this.reload() });
  }

  protected prices(): void {
    const client = this.client() ?? { id: this.id, client_name: this.name() };
    void this.dialogs.open<void, SpecialPricesData>(SpecialPricesDialog, { client, decimals: this.settings.shopDecimals() });
  }

  protected exportDialog(): void {
    void this.dialogs.open<boolean, StatementExportData>(StatementExportDialog, clientStatementExport(this.id, this.name(), this.scope()));
  }
}
