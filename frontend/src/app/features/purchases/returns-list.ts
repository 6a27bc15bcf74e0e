import { ChangeDetectionStrategy, Component, OnDestroy, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitCell, KitColumn, KitDateInput, KitVirtualTable, NoLocalCopyNotice } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { PurchaseService, ReturnFilter } from '../../domain/purchases/purchase.service';
import { documentReference } from '../../domain/purchases/purchase-rows';
import { returnRowState } from '../../domain/purchases/return-rules';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;

const TABS: readonly { id: ReturnFilter['status']; label: string }[] = [
  { id: 'all', label: 'الكل' }, { id: 'active', label: 'الفعّالة' }, { id: 'cancelled', label: 'الملغاة' }, { id: 'reversal', label: 'قيود الإلغاء' },
];

const EMPTY: ReturnFilter = { start_date: '', end_date: '', supplier: '', search: '', status: 'all' };

/** The purchase returns tab: status tabs, the summary cards, the list and its actions. */
@Component({
  selector: 'app-purchase-returns',
  imports: [MoneyPipe, KitDateInput, KitVirtualTable, KitCell, NoLocalCopyNotice],
  template: `
    <div class="p-summary">
      <div class="p-card"><span class="muted">إجمالي المرتجعات الفعّالة</span><strong data-testid="returns-active-total">{{ (part('active')['total']) | money }}</strong><span class="p-note">مخصومة من دين الموردين</span></div>
      <div class="p-card"><span class="muted">عدد المرتجعات الفعّالة</span><strong data-testid="returns-active-count">{{ part('active')['count'] ?? 0 }}</strong>
        <span class="p-note">{{ filtered() ? 'حسب البحث والتصفية' : 'كل الفترات وكل الموردين' }}</span></div>
      <div class="p-card"><span class="muted">الملغاة</span><strong data-testid="returns-cancelled-count">{{ part('cancelled')['count'] ?? 0 }}</strong>
        <span class="p-note">بقيمة {{ (part('cancelled')['total']) | money }} — لا أثر لها على الرصيد</span></div>
    </div>
    <div class="p-filters p-card">
      <input class="k-input p-search" type="search" placeholder="بحث برقم المرتجع أو المورد أو السبب" data-testid="returns-search" [value]="filter().search" (input)="type($any($event.target).value)" />
      <kit-date-input ariaLabel="من" [value]="filter().start_date" (valueChange)="patch({ start_date: $event })" />
      <kit-date-input ariaLabel="إلى" [value]="filter().end_date" (valueChange)="patch({ end_date: $event })" />
      <button type="button" class="btn btn--small" (click)="filter.set(empty)">مسح التصفية</button>
      <span class="spacer"></span>
      @if (can('purchases.return')) { <button type="button" class="btn btn--primary" data-testid="return-new" (click)="router.navigate(['/purchases/returns/new'])">تسجيل مرتجع شراء</button> }
    </div>
    <div class="p-chips">
      @for (t of tabs; track t.id) {
        <button type="button" class="p-chip" [attr.data-testid]="'returns-tab-' + t.id" [attr.aria-pressed]="filter().status === t.id" (click)="patch({ status: t.id })">{{ t.label }}</button>
      }
    </div>
    @if (offline() && !noCopy.shown()) { <p class="k-alert k-alert--warning" data-testid="returns-offline">عرض محلي بلا اتصال</p> }
    <app-no-local-copy #noCopy [tables]="['purchase_returns']" (retry)="reload()" />
    @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    <kit-virtual-table class="p-list" testId="returns-table" [rows]="rows()" [columns]="columns" [rowHeight]="48" [emptyText]="noCopy.shown() ? '' : 'لا توجد مرتجعات مطابقة'">
      <ng-template kitCell="ref" let-row><span data-testid="return-ref">{{ refOf(row) }}</span></ng-template>
      <ng-template kitCell="actions" let-row>
        <div class="p-actions">
          @if (active(row) && can('purchases.return')) { <button type="button" class="btn btn--small" data-testid="return-edit" (click)="router.navigate(['/purchases/returns', row.id, 'edit'])">تعديل</button> }
          @if (active(row) && can('purchases.cancel_return')) { <button type="button" class="btn btn--small" data-testid="return-cancel" (click)="cancel(row)">إلغاء</button> }
        </div>
      </ng-template>
    </kit-virtual-table>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PurchaseReturnsComponent implements OnDestroy {
  protected readonly router = inject(Router);
  private readonly purchases = inject(PurchaseService);
  private readonly auth = inject(AuthService);
  private readonly money = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly reach = inject(ReachabilityService);
  protected readonly tabs = TABS;
  protected readonly empty = EMPTY;
  protected readonly filter = signal<ReturnFilter>(EMPTY);
  protected readonly rows = signal<Row[]>([]);
  protected readonly summary = signal<Row | null>(null);
  protected readonly offline = signal(false);
  protected readonly error = signal<string | null>(null);
  private load = 0;
  private typing: ReturnType<typeof setTimeout> | undefined;

  protected readonly columns: KitColumn<Row>[] = [
    { key: 'ref', header: 'الرقم', width: 'minmax(120px, 1fr)' },
    { key: 'supplier', header: 'المورد', width: 'minmax(150px, 2fr)', text: (r) => String(r['supplier_name'] ?? '') },
    { key: 'invoice', header: 'الفاتورة', width: 'minmax(100px, 1fr)', text: (r) => String(r['purchase_serial'] || 'بلا فاتورة') },
    { key: 'date', header: 'التاريخ', width: '110px', text: (r) => String(r['return_date'] ?? r['created_at'] ?? '').slice(0, 10) },
    { key: 'total', header: 'المبلغ', width: 'minmax(100px, 1fr)', align: 'end', text: (r) => this.money.format(r['total_amount']) },
    { key: 'state', header: 'الحالة', width: '90px', text: (r) => ({ active: 'فعّال', cancelled: 'ملغى', reversal: 'قيد إلغاء' })[returnRowState(r)] },
    { key: 'actions', header: '', width: 'minmax(140px, auto)' },
  ];

  constructor() {
    effect(() => {
      this.filter();
      const online = this.reach.isOnline();
      untracked(() => {
        // A list read from the device is read again once the connection is back.
        if (online || !this.offline()) void this.reload();
      });
    });
  }

  ngOnDestroy(): void {
    clearTimeout(this.typing);
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected part(state: 'active' | 'cancelled'): Row {
    return (this.summary()?.[state] as Row) ?? { count: 0, total: '0.00' };
  }

  protected filtered(): boolean {
    const f = this.filter();
    return !!(f.search || f.supplier || f.start_date || f.end_date);
  }

  protected active = (r: Row) => returnRowState(r) === 'active';
  protected refOf = (r: Row) => (returnRowState(r) === 'reversal' ? `إلغاء ${documentReference(r)}` : documentReference(r));

  protected patch(changes: Partial<ReturnFilter>): void {
    this.filter.update((f) => ({ ...f, ...changes }));
  }

  protected type(text: string): void {
    clearTimeout(this.typing);
    this.typing = setTimeout(() => this.patch({ search: text }), 300);
  }

  async reload(): Promise<void> {
    const ticket = ++this.load;
    this.error.set(null);
    try {
      const [list, summary] = await Promise.all([this.purchases.getPurchaseReturns(this.filter(), 1), this.purchases.getPurchaseReturnsSummary(this.filter())]);
      if (ticket !== this.load) return;
      this.rows.set((list['results'] as Row[]) ?? []);
      this.offline.set(list['is_offline'] === true);
      this.summary.set(summary);
    } catch {
      if (ticket === this.load) this.error.set('تعذّر تحميل مرتجعات الشراء');
    }
  }

  protected async cancel(row: Row): Promise<void> {
    const ref = documentReference(row);
    const answer = await this.confirm.ask({
      title: 'إلغاء مرتجع الشراء', confirmLabel: 'تأكيد الإلغاء', cancelLabel: 'تراجع', type: 'warning',
      message: `هل تريد إلغاء مرتجع الشراء "${ref}" بقيمة ${this.money.format(row['total_amount'])}؟ ستعود البضاعة إلى المخزن ويعود المبلغ إلى دين المورد "${row['supplier_name'] ?? ''}"، ويُسجَّل قيد إلغاءٍ بالمبلغ نفسه.`,
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.purchases.getPurchaseReturn(String(row['id'])).catch(() => row);
      await this.purchases.cancelPurchaseReturn(String(row['id']));
      this.notices.success('تم إلغاء مرتجع الشراء وعكس أثره على المخزون ودين المورد');
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'فشل إلغاء مرتجع الشراء'));
    }
  }
}
