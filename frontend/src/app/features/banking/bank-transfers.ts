import { ChangeDetectionStrategy, Component, WritableSignal, computed, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatDateTime, todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { EntityLinkComponent } from '../../printing/preview/entity-link.component';
import { DownloadService, KitDialogService, OfflineGate } from '../../shared';
import { FundService } from '../../domain/funds/fund.service';
import { FundRow } from '../../domain/funds/fund-row';
import { BankingData, Query } from '../../domain/banking/banking-data';
import { BankReturnConfirmDialog, BankReturnVoucherDialog } from './bank-return-dialogs';
import { ReturnPeriod, returnPeriodRange, returnState, serialOf } from './bank-return-rules';
import { OnlineScreen } from './online-screen';
import { BankLogo } from '../funds/bank-logo';
import { InvoiceTimelineService } from '../../printing/timeline/invoice-timeline.service';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;
const PAGE_SIZE = 25;

/** Cash sales whose change went back by bank transfer or wallet: follow and confirm each transfer (online only). */
@Component({
  selector: 'app-bank-transfers',
  imports: [MoneyPipe, OfflineGate, EntityLinkComponent, BankLogo],
  template: `
    @if (screen.gate()) { <app-offline-gate (retry)="screen.retry()" /> } @else {
      <section class="p-screen" data-testid="bank-transfers">
        <header class="p-head"><div class="p-head__text"><h1>حوالات الإرجاع البنكية</h1>
          <p>باقي الفواتير النقدية المُرجَع للزبائن بتحويل بنكي أو محفظة</p></div>
          <button type="button" class="btn" data-testid="bank-returns-export" (click)="exportExcel()">تصدير Excel</button></header>
        @if (summary(); as s) {
          <div class="p-summary" data-testid="bank-returns-summary">
            <div class="p-card"><span>كل الحوالات</span><strong>{{ s['total_count'] }} · {{ s['total_amount'] | money }}</strong></div>
            <div class="p-card"><span>بانتظار التحويل</span><strong data-testid="bank-returns-pending">{{ s['pending_count'] }} · {{ s['pending_amount'] | money }}</strong></div>
            @for (f of fundTotals(); track f['fund_id']) { <div class="p-card"><span>{{ f['fund_name'] }}</span><strong>{{ f['total_amount'] | money }}</strong></div> }
          </div>
        }
        <div class="p-row p-filters">
          <div class="p-seg" role="group">
            @for (o of statuses; track o.id) { <button type="button" [attr.aria-pressed]="status() === o.id" [attr.data-testid]="'bank-returns-status-' + o.id" (click)="set(status, o.id)">{{ o.label }}</button> }
          </div>
          <select class="k-input" aria-label="البنك" (change)="set(fund, $any($event.target).value)">
            <option value="">كل البنوك والمحافظ</option>
            @for (f of bankFunds(); track f.id) { <option [value]="f.id">{{ f.fund_name }}</option> }
          </select>
          <select class="k-input" aria-label="الفترة" data-testid="bank-returns-period" (change)="set(period, $any($event.target).value)">
            @for (p of periods; track p.id) { <option [value]="p.id">{{ p.label }}</option> }
          </select>
          <input class="k-input p-grow" type="search" data-testid="bank-returns-search" placeholder="ابحث برقم الفاتورة، اسم الزبون، رقم الجوال، أو رقم المرجع..."
            (input)="set(search, $any($event.target).value)" />
        </div>
        @if (error()) { <p class="p-error" role="alert">{{ error() }}</p> }
        <table class="kit-plain-table" data-testid="bank-returns-table">
          <thead><tr><th>الفاتورة</th><th>الكاشير والوردية</th><th>الزبون</th><th>المقبوض نقداً</th><th>المُرجَع بنكياً</th><th>صافي الفاتورة</th><th>البنك / المحفظة</th><th>المرجع / الحساب</th><th>الحالة</th><th></th></tr></thead>
          <tbody>
            @for (r of rows(); track r['id']) {
              <tr [attr.data-testid]="'bank-return-' + r['id']">
                <td><app-entity-link kind="sale" [id]="$any(r['sale_id'])" [label]="serial(r)" />
                  @if (r['sale_id'] && timeline.canOpen('sale')) { <button type="button" class="b-timeline" [attr.data-testid]="'bank-return-timeline-' + r['id']" title="السجل الزمني للفاتورة" (click)="timeline.openSale(r['sale_id'])"><small>{{ when(r['sale_date']) }}</small></button> }
                  @else { <small>{{ when(r['sale_date']) }}</small> }
                  @if (r['sale_is_cancelled']) { <span class="p-badge p-badge--danger">ملغاة</span> }</td>
                <td>{{ r['cashier_name'] || '—' }} · {{ r['shift_number'] ? 'وردية #' + r['shift_number'] : 'بدون وردية' }}</td>
                <td>@if (r['client_id']) { <app-entity-link kind="client" [id]="$any(r['client_id'])" [label]="$any(r['client_name'])" /> } @else { — } <small>{{ r['client_phone'] }}</small></td>
                <td class="num">{{ r['amount'] | money }}</td>
                <td class="num"><strong>{{ r['return_amount'] | money }}</strong></td>
                <td class="num">{{ r['sale_amount'] | money }}</td>
                <td><span class="b-links"><app-bank-logo [name]="str(r['return_fund_name'])" [size]="22" /><app-entity-link kind="fund" [id]="$any(r['return_fund'])" [label]="$any(r['return_fund_name'])" /></span></td>
                <td dir="ltr">{{ r['reference_number'] || '—' }}</td>
                <td [attr.data-testid]="'bank-return-state-' + r['id']">{{ state(r) }}</td>
                <td><div class="p-actions">
                  @if (!r['is_transferred']) { <button type="button" class="btn btn--small btn--primary" [attr.data-testid]="'bank-return-confirm-' + r['id']" (click)="confirm(r)">تأكيد التحويل</button> }
                  @else { <button type="button" class="btn btn--small" [attr.data-testid]="'bank-return-unconfirm-' + r['id']" (click)="unconfirm(r)">إعادة إلى معلق</button> }
                  <button type="button" class="btn btn--small" [attr.data-testid]="'bank-return-voucher-' + r['id']" (click)="voucher(r)">السند</button>
                </div></td>
              </tr>
            } @empty { <tr><td colspan="10" class="p-note">لا حوالات إرجاع بهذه الشروط.</td></tr> }
          </tbody>
        </table>
        @if (pages() > 1) {
          <div class="p-row"><button type="button" class="btn btn--small" [disabled]="page() <= 1" (click)="goTo(page() - 1)">السابق</button>
            <span>صفحة {{ page() }} من {{ pages() }}</span>
            <button type="button" class="btn btn--small" [disabled]="page() >= pages()" (click)="goTo(page() + 1)">التالي</button></div>
        }
      </section>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankTransfersComponent {
  protected readonly str = (v: unknown) => String(v ?? '');
  protected readonly timeline = inject(InvoiceTimelineService);
  private readonly data = inject(BankingData);
  private readonly funds = inject(FundService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirmer = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly downloads = inject(DownloadService);
  protected readonly screen = new OnlineScreen(() => this.load());
  protected readonly statuses = [{ id: 'all', label: 'الكل' }, { id: 'pending', label: 'بانتظار التحويل' }, { id: 'done', label: 'تم التحويل' }];
  protected readonly periods: { id: ReturnPeriod; label: string }[] = [{ id: 'all', label: 'كل الفترات' }, { id: 'today', label: 'اليوم' }, { id: 'yesterday', label: 'أمس' },
    { id: 'week', label: 'آخر 7 أيام' }, { id: 'month', label: 'آخر شهر' }];
  protected readonly status = signal('all');
  protected readonly fund = signal('');
  protected readonly period = signal<string>('all');
  protected readonly search = signal('');
  protected readonly page = signal(1);
  protected readonly rows = signal<Row[]>([]);
  protected readonly count = signal(0);
  protected readonly summary = signal<Row | null>(null);
  protected readonly bankFunds = signal<FundRow[]>([]);
  protected readonly error = signal<string | null>(null);
  protected readonly pages = computed(() => Math.max(1, Math.ceil(this.count() / PAGE_SIZE)));
  protected readonly fundTotals = computed(() => (this.summary()?.['funds'] as Row[] | undefined) ?? []);
  protected readonly serial = serialOf;
  protected readonly state = returnState;
  private loadSeq = 0;
  private searchTimer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    this.funds.getFunds().then((f) => this.bankFunds.set(f.filter((x) => x.fund_type === 'bank'))).catch(() => this.error.set('تعذر تحميل حسابات الصناديق والبنوك'));
    void this.load();
  }

  /** The filters as the server reads them; the period counted from the shop's today. */
  private query(): Query {
    const q: Query = { ...returnPeriodRange(this.period() as ReturnPeriod, todayIn(this.settings.regionalSettings().timezone || 'UTC')) } as Query;
    if (this.status() !== 'all') q['is_transferred'] = this.status() === 'done' ? 'true' : 'false';
    if (this.fund()) q['fund'] = this.fund();
    if (this.search().trim()) q['search'] = this.search().trim();
    return q;
  }

  protected set(target: WritableSignal<string>, value: string): void {
    target.set(value);
    this.page.set(1);
    if (target === this.search) {
      if (this.searchTimer) clearTimeout(this.searchTimer);
      this.searchTimer = setTimeout(() => void this.load(), 300);
    } else void this.load();
  }

  protected goTo(page: number): void {
    this.page.set(page);
    void this.load();
  }

  async load(): Promise<void> {
    const seq = ++this.loadSeq;
    const q = this.query();
    await this.screen.run(async () => {
      const [summary, page] = await Promise.allSettled([this.data.returnsSummary(q), this.data.bankReturns({ ...q, page: this.page(), page_size: PAGE_SIZE })]);
      if (seq !== this.loadSeq) return;
      for (const r of [summary, page]) if (r.status === 'rejected' && this.screen.failed(r.reason)) throw r.reason;
      this.error.set(null);
      if (summary.status === 'fulfilled') this.summary.set(summary.value); else this.error.set('تعذر تحميل ملخص المرجعات البنكية');
      if (page.status === 'fulfilled') { this.rows.set(page.value.results ?? []); this.count.set(page.value.count ?? page.value.results?.length ?? 0); }
      else this.error.set('حدث خطأ أثناء تحميل سجل التحويلات المرجعة');
    }, () => this.error.set('حدث خطأ أثناء تحميل سجل التحويلات المرجعة'));
  }

  protected when(v: unknown): string {
    return formatDateTime(v, this.settings.regionalSettings());
  }

  protected async confirm(r: Row): Promise<void> {
    if (await this.dialogs.open(BankReturnConfirmDialog, r)) void this.load();
  }

  protected async unconfirm(r: Row): Promise<void> {
    const serial = serialOf(r);
    const a = await this.confirmer.ask({ title: 'إعادة التحويل إلى (معلق)', message: `سيتم إرجاع حالة تحويل باقي الفاتورة ${serial} إلى (معلق) وإلغاء تأكيده.`, confirmLabel: 'إعادة إلى معلق' });
    if (a.choice !== 'confirm') return;
    try {
      await this.data.unconfirmReturn(r['id']);
      this.notices.success(`تمت إعادة حالة تحويل باقي الفاتورة ${serial} إلى معلق`);
      void this.load();
    } catch {
      this.notices.error('حدث خطأ أثناء إلغاء التأكيد');
    }
  }

  protected voucher(r: Row): void {
    void this.dialogs.open(BankReturnVoucherDialog, r);
  }

  protected exportExcel(): void {
    const today = todayIn(this.settings.regionalSettings().timezone || 'UTC');
    void this.downloads.fetch('sales/bank-returns/export_excel/', this.query(), `تقرير_التحويلات_البنكية_${today}.xlsx`).catch(() => this.notices.error('تعذّر تصدير الملف'));
  }
}
