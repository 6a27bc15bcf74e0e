import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, afterNextRender, computed, effect, inject, signal, untracked, viewChild } from '@angular/core';
import { Router } from '@angular/router';
import { MoneyDecimals, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { KitCell, KitColumn, KitDialogService, KitVirtualTable, NoLocalCopyNotice } from '../../shared';
import { PartyPage } from '../../domain/parties/local-directory';
import { AddressFilter } from '../parties/address-filter';
import { CurrencyPill, currencyPills } from '../parties/currency-pills';
import { PARTY_ORDERINGS, PartyFilter, STATUS_CHIPS } from '../../domain/parties/party-filter';
import { PortalLinkData, PortalLinkDialog } from '../parties/portal-link-dialog';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { ClientStatementComponent } from './client-statement';
import { ClientService, ClientSummary, PAGE_SIZE } from '../../domain/clients/client.service';
import { ClientPaymentDialog, PaymentDialogData } from './payment-dialog';

type Row = Record<string, unknown>;

const ALL_COLUMNS = new Set(['number', 'name', 'phone', 'balance', 'limit', 'actions']);
const MIDDLE_COLUMNS = new Set(['name', 'phone', 'balance', 'actions']);
const FEW_COLUMNS = new Set(['name', 'balance', 'actions']);

/** Which columns a list this wide shows: all from 990 px, the name, phone, balance and actions from 560, else the name, balance and actions. */
export function columnsFor(width: number): ReadonlySet<string> {
  if (width >= 990) return ALL_COLUMNS;
  return width >= 560 ? MIDDLE_COLUMNS : FEW_COLUMNS;
}

/** The narrowest window that shows a statement beside the list. */
const SPLIT_MIN_WIDTH = 1280;

const DELETE_REFUSED = 'لا يمكن حذف الزبون لأن رصيده الحالي ليس صفراً. يرجى تسوية حسابه أولاً.';

/** The client directory: filters from the address, the list page by page with its summary, and the row actions. */
@Component({
  selector: 'app-clients-directory',
  imports: [MoneyPipe, KitVirtualTable, KitCell, ClientStatementComponent, NoLocalCopyNotice],
  template: `
    <div class="p-filters p-card">
      <input class="k-input p-search" type="search" placeholder="بحث بالاسم أو الهاتف أو رقم الزبون" data-testid="clients-search"
        [value]="filter().q" (input)="setQ($any($event.target).value)" />
      <select class="k-input" aria-label="الترتيب" data-testid="clients-ordering" [value]="filter().ordering" (change)="patch({ ordering: $any($event.target).value })">
        @for (o of orderings; track o.id) { <option [value]="o.id">{{ o.label }}</option> }
      </select>
      <label class="p-row"><input type="checkbox" data-testid="clients-show-deleted" [checked]="showDeleted()" (change)="toggleDeleted()" /> المحذوفون</label>
      @if (can('clients.create')) {
        <button type="button" class="btn btn--primary" data-testid="client-add" (click)="router.navigate(['/clients-page/new'])">إضافة زبون</button>
      }
    </div>
    <div class="p-chips" role="group" aria-label="الحالة">
      @for (c of chips; track c.id) {
        <button type="button" class="p-chip" [attr.data-testid]="'chip-' + c.id" [attr.aria-pressed]="filter().status === c.id" (click)="patch({ status: c.id })">{{ c.label }}</button>
      }
    </div>
    <div class="p-summary">
      <div class="p-card"><span class="muted">عدد الزبائن</span><strong data-testid="summary-count">{{ summary()?.count ?? '—' }}</strong></div>
      <div class="p-card"><span class="muted">ديون على الزبائن</span><strong class="p-debt" data-testid="summary-debt">{{ summary() ? (summary()!.total_debt | money) : '—' }}</strong></div>
      <div class="p-card"><span class="muted">أرصدة لصالح الزبائن</span><strong class="p-credit" data-testid="summary-credit">{{ summary() ? (summary()!.total_credit | money) : '—' }}</strong></div>
    </div>
    <app-no-local-copy #noCopy [tables]="['clients']" (retry)="reload()" />
    @if (offline() && !noCopy.shown()) { <p class="k-alert k-alert--warning" data-testid="clients-offline">عرض محلي بلا اتصال — الأرصدة تشمل العمليات المعلّقة على هذا الجهاز</p> }
    @if (error()) { <p class="k-alert k-alert--error" data-testid="clients-error">{{ error() }}</p> }
    <div class="cd-split" [class.cd-split--open]="previewId() !== null">
    <kit-virtual-table class="p-list" testId="clients-table" [rows]="rows()" [columns]="shownColumns()" [rowHeight]="48" [emptyText]="noCopy.shown() ? '' : 'لا يوجد زبائن مطابقون'"
      (rowClick)="open($event.row)">
      <ng-template kitCell="name" let-row>
        <bdi data-testid="client-name">{{ row.client_name }}</bdi>
        @if (row.is_pending_sync || isLocal(row)) { <span class="p-pending">معلّق</span> }
      </ng-template>
      <ng-template kitCell="phone" let-row><bdi dir="ltr">{{ row.phone }}</bdi></ng-template>
      <ng-template kitCell="balance" let-row>
        <span data-testid="client-balance" [class]="tone(row.balance)">{{ row.balance | money }}</span>
        @for (p of pills(row); track p.code) { <span class="p-pill" data-testid="client-currency-pill">{{ money.formatForCurrency(p.amount, p.code) }}</span> }
      </ng-template>
      <ng-template kitCell="actions" let-row>
        <div class="p-actions" (click)="$event.stopPropagation()">
          @if (showDeleted()) {
            @if (can('clients.delete')) { <button type="button" class="btn btn--small" data-testid="client-restore" (click)="restore(row)">استعادة</button> }
          } @else {
            @if (can('clients.receive_payment')) { <button type="button" class="btn btn--small" data-testid="client-pay" (click)="pay(row)">سند</button> }
            @if (can('clients.edit')) { <button type="button" class="btn btn--small" data-testid="client-edit" (click)="router.navigate(['/clients-page', row.id, 'edit'])">تعديل</button> }
            @if (portal()) { <button type="button" class="btn btn--small" data-testid="client-portal" [attr.title]="shortLabels() ? 'كشف إلكتروني' : null" (click)="portalLink(row)">{{ shortLabels() ? 'رابط' : 'كشف إلكتروني' }}</button> }
            @if (can('clients.write_off_debt') && positive(row.balance)) { <button type="button" class="btn btn--small" data-testid="client-writeoff" [attr.title]="shortLabels() ? 'شطب دين معدوم' : null" (click)="pay(row, true)">{{ shortLabels() ? 'شطب' : 'شطب دين معدوم' }}</button> }
            @if (can('clients.delete')) { <button type="button" class="btn btn--small" data-testid="client-delete" (click)="remove(row)">حذف</button> }
          }
        </div>
      </ng-template>
    </kit-virtual-table>
    @if (previewId(); as id) {
      <aside class="cd-preview" data-testid="client-preview"><app-client-statement [clientId]="id" (closed)="previewId.set(null)" /></aside>
    }
    </div>
    @if (hasMore()) {
      <div class="p-row"><button type="button" class="btn btn--small" data-testid="clients-more" (click)="more()">المزيد</button></div>
    }
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.cd-split--open { display: grid; grid-template-columns: minmax(380px, 1fr) minmax(400px, 48%); gap: 12px; align-items: start; }
    .cd-preview { max-height: min(62vh, 640px); overflow: auto; border: 1px solid var(--k-line); border-radius: 12px; padding: 4px 12px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClientsDirectoryComponent {
  /** The client whose statement shows beside the list on a wide window. */
  protected readonly previewId = signal<string | null>(null);
  protected readonly router = inject(Router);
  private readonly clients = inject(ClientService);
  private readonly data = inject(PartyStore);
  private readonly auth = inject(AuthService);
  protected readonly money = inject(CurrencyConfigService);
  private readonly currencies = inject(CurrenciesService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly reach = inject(ReachabilityService);
  protected readonly orderings = PARTY_ORDERINGS;
  protected readonly chips = STATUS_CHIPS.client;
  private readonly bar = new AddressFilter('client');
  protected readonly filter = this.bar.filter;
  protected readonly showDeleted = signal(false);
  protected readonly rows = signal<Row[]>([]);
  protected readonly summary = signal<ClientSummary | null>(null);
  protected readonly offline = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly hasMore = signal(false);
  private page = 1;
  private load = 0;
  private refreshing: ReturnType<typeof setTimeout> | null = null;

  protected readonly columns: KitColumn<Row>[] = [
    { key: 'number', header: 'رقم', width: '70px', text: (r) => String(r['client_number_display'] || '') },
    { key: 'name', header: 'الزبون', width: 'minmax(160px, 2fr)' },
    { key: 'phone', header: 'الهاتف', width: 'minmax(110px, 1fr)' },
    { key: 'balance', header: 'الرصيد', width: 'minmax(110px, 1fr)', align: 'end' },
    { key: 'limit', header: 'سقف الدين', width: 'minmax(90px, 1fr)', align: 'end', text: (r) => (toThousandthsOr(r['debt_limit'], 0) > 0 ? this.money.format(r['debt_limit']) : '—') },
    { key: 'actions', header: '', width: 'minmax(250px, auto)' },
  ];
  /** The list's own width: beside a statement it keeps fewer columns. */
  private readonly listWidth = signal(Number.POSITIVE_INFINITY);
  private readonly table = viewChild.required(KitVirtualTable, { read: ElementRef });
  /** A narrow list names its actions shortly (the full name in the tooltip). */
  protected readonly shortLabels = computed(() => this.listWidth() < 700);
  protected readonly shownColumns = computed(() => {
    const keep = columnsFor(this.listWidth());
    return this.columns.filter((c) => keep.has(c.key));
  });

  constructor() {
    const watch = new ResizeObserver(([entry]) => this.listWidth.set(entry.contentRect.width));
    afterNextRender(() => watch.observe(this.table().nativeElement));
    inject(DestroyRef).onDestroy(() => watch.disconnect());
    effect(() => {
      this.filter();
      this.showDeleted();
      untracked(() => void this.reload());
    });
    // Changes of this device's outbox and of the connection refresh the list after a quiet time.
    const writes = inject(OfflineWriteService).mutationCommitted$.subscribe(() => this.refreshSoon());
    effect(() => {
      this.reach.isOnline();
      untracked(() => this.refreshSoon());
    });
    inject(DestroyRef).onDestroy(() => writes.unsubscribe());
  }

  private refreshSoon(): void {
    if (this.refreshing) clearTimeout(this.refreshing);
    this.refreshing = setTimeout(() => void this.reload(), 250);
  }

  /** Several currencies owed (or one not the shop's): each shown on its own. */
  protected pills(row: Row): CurrencyPill[] {
    return this.currencies.isMultiCurrencyEnabled() ? currencyPills(row['balance_by_currency'], this.currencies.baseCurrencyCode()) : [];
  }

  protected can(permission: string): boolean {
    this.auth.currentUser();
    return this.auth.can(permission);
  }

  private decimals(): MoneyDecimals {
    return this.settings.shopDecimals();
  }

  protected tone(v: unknown): string {
    const m = toThousandthsOr(v, 0);
    return m > 0 ? 'p-debt' : m < 0 ? 'p-credit' : 'p-zero';
  }

  protected positive(v: unknown): boolean {
    return toThousandthsOr(v, 0) > 0;
  }

  protected isLocal(row: Row): boolean {
    return typeof row['id'] === 'string' && !/^\d+$/.test(row['id']);
  }

  protected patch(changes: Partial<PartyFilter>): void {
    this.bar.patch(changes);
  }

  protected setQ(text: string): void {
    this.bar.type(text);
  }

  protected toggleDeleted(): void {
    this.showDeleted.update((v) => !v);
  }

  private apply(page: PartyPage, append: boolean): void {
    const seen = new Set(append ? this.rows().map((r) => String(r['id'])) : []);
    const fresh = page.results.filter((r) => !seen.has(String(r['id'])));
    this.rows.set(append ? [...this.rows(), ...fresh] : fresh);
    this.hasMore.set(!!page.next);
    this.offline.set(page.is_offline_snapshot === true);
  }

  async reload(): Promise<void> {
    const ticket = ++this.load;
    this.page = 1;
    this.error.set(null);
    try {
      const [page, summary] = await Promise.all([
        this.clients.getClientsPage(this.filter(), 1, PAGE_SIZE, this.showDeleted()),
        this.clients.getFilterSummary(this.filter(), this.showDeleted()),
      ]);
      if (ticket !== this.load) return;
      this.apply(page, false);
      this.summary.set(summary);
    } catch (e) {
      if (ticket === this.load) this.error.set(serverMessage(e, [], 'تعذّر تحميل قائمة الزبائن'));
    }
  }

  protected async more(): Promise<void> {
    const ticket = this.load;
    const page = await this.clients.getClientsPage(this.filter(), this.page + 1, PAGE_SIZE, this.showDeleted()).catch(() => null);
    if (!page || ticket !== this.load) return;
    this.page += 1;
    this.apply(page, true);
  }

  /** A wide window shows the statement beside the list (the same row again closes it); a narrow one opens its page. */
  protected open(row: Row): void {
    const id = String(row['id']);
    if (window.innerWidth < SPLIT_MIN_WIDTH) return void this.router.navigate(['/clients-page', id, 'statement']);
    this.previewId.set(this.previewId() === id ? null : id);
  }

  protected async pay(row: Row, writeOff = false): Promise<void> {
    const client = await this.clients.getClient(String(row['id'])).catch(() => row);
    const funds = await this.data.funds();
    const saved = await this.dialogs.open<Row, PaymentDialogData>(ClientPaymentDialog, { client: { ...row, ...client }, funds, decimals: this.decimals(), writeOff });
    if (saved) await this.reload();
  }

  protected async remove(row: Row): Promise<void> {
    const name = String(row['client_name'] ?? '');
    if (Math.abs(toThousandthsOr(row['balance'], 0)) >= 500) {
      this.notices.error(DELETE_REFUSED);
      return;
    }
    const answer = await this.confirm.ask({
      title: 'تأكيد الحذف', message: `هل أنت متأكد من رغبتك في حذف الزبون "${name}"؟ سيؤدي ذلك لإخفائه من النظام.`, confirmLabel: 'حذف الزبون', deleting: name,
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.clients.deleteClient(String(row['id']));
      this.notices.success(`تم حذف الزبون "${name}" بنجاح.`);
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'فشل حذف الزبون'));
    }
  }

  /** The statement link: the shop's portal on, the right to it, and the server in reach. */
  protected portal(): boolean {
    return this.settings.settings().portalEnabled && this.can('clients.portal') && this.reach.isOnline();
  }

  protected portalLink(row: Row): void {
    void this.dialogs.open<void, PortalLinkData>(PortalLinkDialog, { party: 'clients', id: String(row['id']), name: String(row['client_name'] ?? ''), phone: String(row['phone'] ?? '') });
  }

  protected async restore(row: Row): Promise<void> {
    const name = String(row['client_name'] ?? '');
    const answer = await this.confirm.ask({ title: 'تأكيد الاستعادة', message: `استعادة الزبون "${name}"؟`, confirmLabel: 'استعادة' });
    if (answer.choice !== 'confirm') return;
    try {
      const reply = await this.clients.restoreClient(String(row['id']));
      this.notices.success(String(reply['message'] ?? '') || `تم استعادة الزبون "${name}" بنجاح.`);
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'فشل استعادة الزبون'));
    }
  }
}
