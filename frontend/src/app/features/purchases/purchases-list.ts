import { ChangeDetectionStrategy, Component, OnDestroy, effect, inject, output, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { InvoiceTimelineService } from '../../printing/timeline/invoice-timeline.service';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { ShareCard } from '../../domain/chat/chat-types';
import { KitCell, KitColumn, KitVirtualTable, NoLocalCopyNotice } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { HeldPurchasesDrawer } from './held-drawer';
import { PurchaseService } from '../../domain/purchases/purchase.service';
import { ListFilter, documentReference, isPending, isReversal, paymentBadge, purchaseShareCard, statusText } from '../../domain/purchases/purchase-rows';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;

const CHIPS: readonly { id: ListFilter['status']; label: string }[] = [
  { id: 'all', label: 'الكل' }, { id: 'cash', label: 'نقدي' }, { id: 'bank', label: 'بنكي' }, { id: 'credit', label: 'آجل' }, { id: 'cancelled', label: 'ملغية' },
];

/** The purchase list: filters, the header figures, the rows and their actions. */
@Component({
  selector: 'app-purchases-mgmt',
  imports: [MoneyPipe, KitVirtualTable, KitCell, HeldPurchasesDrawer, NoLocalCopyNotice],
  template: `
    <div class="p-summary">
      <div class="p-card"><span class="muted">إجمالي المشتريات:</span><strong data-testid="purchases-total">{{ summary()?.['total'] | money }}</strong></div>
      <div class="p-card"><span class="muted">الذمم الدائنة (الآجل):</span><strong class="p-debt" data-testid="purchases-outstanding">{{ summary()?.['credit_outstanding'] | money }}</strong></div>
      <div class="p-card"><span class="muted">المرتجعات:</span><strong data-testid="purchases-returns-total">{{ returnsOf()['total'] | money }}</strong></div>
      <div class="p-card"><span class="muted">العمليات:</span><strong data-testid="purchases-count">{{ summary()?.['count'] ?? 0 }} فاتورة · {{ returnsOf()['count'] ?? 0 }} مرتجع</strong></div>
    </div>
    <div class="p-filters p-card">
      <input class="k-input p-search" type="search" placeholder="ابحث برقم الفاتورة، اسم المورد أو الرقم الورقي…" data-testid="purchases-search" [value]="filter().search" (input)="type($any($event.target).value)" />
      <div class="p-chips">
        @for (c of chips; track c.id) {
          <button type="button" class="p-chip" [attr.data-testid]="'purchases-chip-' + c.id" [attr.aria-pressed]="filter().status === c.id" (click)="patch({ status: c.id })">{{ c.label }}</button>
        }
      </div>
      <span class="spacer"></span>
      <button type="button" class="btn" data-testid="held-open" (click)="drawer.set(true)">فواتير الشراء المعلّقة</button>
      @if (can('purchases.create')) { <button type="button" class="btn btn--primary" data-testid="purchase-new" (click)="router.navigate(['/purchases/new'])">فاتورة شراء جديدة</button> }
      @if (can('purchases.return')) { <button type="button" class="btn" data-testid="open-returns" (click)="returns.emit()">مرتجعات الشراء</button> }
    </div>
    @if (offline() && !noCopy.shown()) { <p class="k-alert k-alert--warning" data-testid="purchases-offline">عرض محلي بلا اتصال</p> }
    <app-no-local-copy #noCopy [tables]="['purchases']" (retry)="reload()" />
    @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    <kit-virtual-table class="p-list" testId="purchases-table" [rows]="rows()" [columns]="columns" [rowHeight]="48" [emptyText]="noCopy.shown() ? '' : 'لا توجد فواتير شراء مطابقة'"
      (rowClick)="router.navigate(['/purchases', $event.row['id']])">
      <ng-template kitCell="ref" let-row><span data-testid="purchase-ref">{{ ref(row) }}</span></ng-template>
      <ng-template kitCell="type" let-row><span class="p-tag" data-testid="purchase-badge">{{ badge(row) }}</span></ng-template>
      <ng-template kitCell="paid" let-row>
        @if (row['payment_type'] === 'credit') {
          <span class="p-paid"><span class="k-money" data-testid="purchase-paid">س: {{ row['paid_amount'] | money }}</span><span class="k-money" data-testid="purchase-remaining">م: {{ row['remaining_amount'] | money }}</span></span>
        } @else { مدفوعة }
      </ng-template>
      <ng-template kitCell="status" let-row><span [class]="pending(row) ? 'p-pending' : 'p-tag'" data-testid="purchase-status">{{ status(row) }}</span></ng-template>
      <ng-template kitCell="actions" let-row>
        <div class="p-actions" (click)="$event.stopPropagation()">
          <button type="button" class="btn btn--small" data-testid="purchase-details" (click)="router.navigate(['/purchases', row.id])">تفاصيل</button>
          <button type="button" class="btn btn--small" data-testid="purchase-print" (click)="print(row)">طباعة</button>
          <button type="button" class="btn btn--small" data-testid="purchase-share" (click)="share(row)">مشاركة</button>
          @if (!pending(row)) { <button type="button" class="btn btn--small" data-testid="purchase-timeline" (click)="timeline.open('purchase', row.id, row)">السجل</button> }
          @if (chatCard(row); as card) { <button type="button" class="btn btn--small" data-testid="purchase-chat" (click)="shareToChat(card)">المحادثات</button> }
          @if (editable(row) && can('purchases.create')) { <button type="button" class="btn btn--small" data-testid="purchase-edit" (click)="router.navigate(['/purchases', row.id, 'edit'])">تعديل</button> }
          @if (payable(row) && can('suppliers.pay')) { <button type="button" class="btn btn--small" data-testid="purchase-pay" (click)="pay(row)">سداد</button> }
          @if (editable(row) && !pending(row) && can('purchases.cancel')) { <button type="button" class="btn btn--small" data-testid="purchase-cancel" (click)="cancel(row)">إلغاء</button> }
        </div>
      </ng-template>
    </kit-virtual-table>
    @if (pages() > 1) {
      <div class="p-row">
        <button type="button" class="btn btn--small" [disabled]="page() <= 1" (click)="go(page() - 1)">السابق</button>
        <span>{{ page() }} / {{ pages() }}</span>
        <button type="button" class="btn btn--small" [disabled]="page() >= pages()" (click)="go(page() + 1)">التالي</button>
      </div>
    }
    <app-held-purchases-drawer [(open)]="drawer" editing="" />
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PurchasesComponent implements OnDestroy {
  protected readonly router = inject(Router);
  private readonly purchases = inject(PurchaseService);
  private readonly auth = inject(AuthService);
  private readonly money = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly reach = inject(ReachabilityService);
  private readonly printer = inject(DocumentPrinter);
  protected readonly timeline = inject(InvoiceTimelineService);
  private readonly chat = inject(ChatLauncherService);
  readonly returns = output<void>();
  protected readonly chips = CHIPS;
  protected readonly filter = signal<ListFilter>({ start_date: '', end_date: '', supplier: '', status: 'all', search: '' });
  protected readonly rows = signal<Row[]>([]);
  protected readonly summary = signal<Row | null>(null);
  protected readonly page = signal(1);
  protected readonly pages = signal(1);
  protected readonly offline = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly drawer = signal(false);
  private load = 0;
  private typing: ReturnType<typeof setTimeout> | undefined;

  protected readonly columns: KitColumn<Row>[] = [
    { key: 'ref', header: 'الرقم', width: 'minmax(110px, 1fr)' },
    { key: 'supplier', header: 'المورد', width: 'minmax(150px, 2fr)', text: (r) => String(r['supplier_name'] ?? '') },
    { key: 'date', header: 'التاريخ', width: '110px', text: (r) => String(r['purchase_date'] ?? '').slice(0, 10) },
    { key: 'amount', header: 'المبلغ', width: 'minmax(100px, 1fr)', align: 'end', text: (r) => this.money.format(r['amount']) },
    { key: 'type', header: 'الدفع', width: '80px' },
    { key: 'paid', header: 'المدفوع', width: 'minmax(140px, 1.4fr)' },
    { key: 'status', header: 'الحالة', width: '80px' },
    { key: 'actions', header: '', width: 'minmax(400px, auto)' },
  ];

  constructor() {
    effect(() => {
      this.filter();
      this.reach.isOnline();
      untracked(() => void this.reload(1));
    });
  }

  ngOnDestroy(): void {
    clearTimeout(this.typing);
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected returnsOf(): Row {
    return (this.summary()?.['returns'] as Row) ?? { count: 0, total: '0.00' };
  }

  protected ref = documentReference;
  protected badge = paymentBadge;
  protected status = statusText;
  protected pending = isPending;
  protected editable = (r: Row) => r['is_cancelled'] !== true && !isReversal(r);
  protected payable = (r: Row) => !isPending(r) && this.editable(r) && r['payment_type'] === 'credit' && Number(r['remaining_amount'] ?? 0) > 0;


  protected patch(changes: Partial<ListFilter>): void {
    this.filter.update((f) => ({ ...f, ...changes }));
  }

  protected type(text: string): void {
    clearTimeout(this.typing);
    this.typing = setTimeout(() => this.patch({ search: text }), 300);
  }

  protected go(page: number): void {
    void this.reload(page);
  }

  async reload(page = this.page()): Promise<void> {
    const ticket = ++this.load;
    this.error.set(null);
    try {
      const [list, summary] = await Promise.all([this.purchases.getPurchases(this.filter(), page), this.purchases.getPurchasesSummary(this.filter())]);
      if (ticket !== this.load) return;
      this.rows.set((list['results'] as Row[]) ?? []);
      this.page.set(Number(list['page'] ?? page));
      this.pages.set(Number(list['total_pages'] ?? 1) || 1);
      this.offline.set(list['is_offline'] === true);
      this.summary.set(summary);
    } catch (e) {
      if (ticket === this.load) this.error.set(serverMessage(e, [], 'تعذّر تحميل فواتير الشراء'));
    }
  }

  /** The row with its lines (a list row may come without them). */
  private async full(row: Row): Promise<Row> {
    return Array.isArray(row['items']) && (row['items'] as unknown[]).length ? row : this.purchases.getPurchase(String(row['id']));
  }

  protected async print(row: Row): Promise<void> {
    const doc = await this.full(row).catch(() => null);
    if (!doc) {
      this.notices.error('تعذر جلب تفاصيل الفاتورة للطباعة');
      return;
    }
    await this.printer.purchaseInvoice(doc);
  }

  protected chatCard(row: Row): ShareCard | null {
    return this.chat.canAccessInternalChat() ? purchaseShareCard(row, (v) => this.money.format(v)) : null;
  }

  protected shareToChat(card: ShareCard): void {
    void this.chat.openShareModal(card);
  }

  protected async share(row: Row): Promise<void> {
    const [doc, suppliers] = await Promise.all([this.full(row).catch(() => null), this.purchases.suppliers()]);
    if (!doc) {
      this.notices.error('تعذر جلب تفاصيل الفاتورة للمشاركة');
      return;
    }
    const phone = suppliers.find((x) => String(x['id']) === String(doc['supplier']))?.['phone'];
    await this.printer.sharePurchaseDocument(doc, phone ? String(phone) : null, 'invoice');
  }

  protected pay(row: Row): void {
    void this.router.navigate(['/suppliers', row['supplier'], 'statement'], { queryParams: { pay: '1', purchase: row['id'] } });
  }

  protected async cancel(row: Row): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'إلغاء فاتورة الشراء', message: `هل أنت متأكد من رغبتك في إلغاء فاتورة الشراء "${documentReference(row)}"؟ سيتم عكس حركات المخزون والرصيد المالي.`,
      confirmLabel: 'تأكيد الإلغاء', cancelLabel: 'تراجع', type: 'warning',
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.purchases.cancelPurchase(String(row['id']), row);
      this.notices.success('تم إلغاء فاتورة الشراء وعكس قيودها بنجاح');
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'فشل إلغاء فاتورة الشراء'));
    }
  }
}
