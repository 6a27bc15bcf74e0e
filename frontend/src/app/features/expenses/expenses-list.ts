import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { ZERO, add, decimal, div, negate, toText } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { amountDecimals, formatAmount } from '../../core/regional/amount-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { DownloadService, KitDateInput, KitDialogService, NoLocalCopyNotice } from '../../shared';
import { FundService } from '../../domain/funds/fund.service';
import { shopDayOf } from '../../domain/expenses/expense-days';
import { ExpenseFormComponent } from './expense-form';
import { ExpenseInsightsComponent } from './expense-insights';
import { baseAmountOf, isLive } from '../../domain/expenses/expense-local';
import { PERIODS, PeriodKey, dayHeading, emptyText, periodRange } from './expense-periods';
import { ExpensePrintDialog, expenseShareCard } from '../../printing/documents/expense-print';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { ExpenseService, expenseQuery } from '../../domain/expenses/expense.service';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;

interface SummaryView {
  today?: { total?: string; count?: number };
  month?: { total?: string };
  filtered?: { total?: string; count?: number; largest?: string };
}

interface DayGroup { day: string; heading: string; total: string; count: number; rows: Row[] }

/** Rows grouped by their shop day, each group with the total and count of its live expenses. */
export function dayGroups(rows: readonly Row[], zone: string, today: string, decimals: number): DayGroup[] {
  const groups = new Map<string, Row[]>();
  for (const r of rows) {
    const day = shopDayOf(r['expense_date'] || r['created_at'], zone);
    groups.set(day, [...(groups.get(day) ?? []), r]);
  }
  return [...groups.entries()].map(([day, list]) => {
    const live = list.filter(isLive);
    return { day, heading: dayHeading(day, today), rows: list, count: live.length, total: toText(live.reduce((s, e) => add(s, decimal(baseAmountOf(e))), ZERO), decimals) };
  });
}

/** The expenses of a period in the shop's days, grouped by day, with the summary, filters, cancel, print and export. */
@Component({
  selector: 'app-expenses-list',
  template: `
    @if (due().length) {
      <div class="k-alert k-alert--warning" data-testid="due-banner">أقساط مستحقة: @for (i of due(); track i['id']) { <span class="p-tag">{{ i['recurring_name'] }} — {{ i['period_label'] }}</span> }</div>
    }
    <div class="p-row">
      <div class="p-chips">@for (p of periods; track p.key) { <button type="button" class="p-chip" [attr.data-testid]="'period-' + p.key" [attr.aria-pressed]="period() === p.key" (click)="setPeriod(p.key)">{{ p.label }}</button> }</div>
      @if (period() === 'custom') {
        <kit-date-input [value]="from()" (valueChange)="from.set($event); reload()" />
        <kit-date-input [value]="to()" (valueChange)="to.set($event); reload()" />
      }
      <span class="spacer"></span>
      @if (can('expenses.create')) { <button type="button" class="btn btn--primary" data-testid="expense-new" (click)="openForm(null)">تسجيل مصروف</button> }
      <button type="button" class="btn" data-testid="export-excel" [disabled]="exporting()" (click)="export('excel')">تصدير Excel</button>
      <button type="button" class="btn" data-testid="export-pdf" [disabled]="exporting()" (click)="export('pdf')">تصدير PDF</button>
    </div>
    <div class="p-filters">
      <select class="k-input" data-testid="filter-category" (change)="category.set($any($event.target).value); reload()">
        <option value="all">كل البنود</option>@for (c of categories(); track c['id']) { <option [value]="c['id']" [selected]="str(c['id']) === category()">{{ c['name'] }}</option> }</select>
      <select class="k-input" data-testid="filter-status" (change)="status.set($any($event.target).value); reload()">
        <option value="">كل الحالات</option><option value="active">الفعّالة</option><option value="cancelled">الملغاة</option></select>
      <input class="k-input p-search" data-testid="expense-search" placeholder="بحث في البيان أو البند أو الرقم" (input)="typeSearch($any($event.target).value)" />
    </div>
    <div class="p-seg" role="group">
      <button type="button" data-testid="view-list" [attr.aria-pressed]="view() === 'list'" (click)="view.set('list')">السجل</button>
      <button type="button" data-testid="view-insights" [attr.aria-pressed]="view() === 'insights'" (click)="view.set('insights')">التحليل</button>
    </div>
    @if (view() === 'insights') { <app-expense-insights [summary]="$any(summary())" [periodLabel]="periodLabel()" [today]="today" (categoryPicked)="pickCategory($event)" /> } @else {
    @if (summary(); as s) {
      <div class="p-summary" data-testid="expense-summary">
        <div class="p-card"><span>إجمالي الفترة</span><strong data-testid="summary-total">{{ s.filtered?.total | money }}</strong><span class="p-note">{{ s.filtered?.count ?? 0 }} عملية</span></div>
        <div class="p-card"><span>المتوسط</span><strong>{{ average() | money }}</strong></div>
        <div class="p-card"><span>الأكبر</span><strong>{{ s.filtered?.largest | money }}</strong></div>
        <div class="p-card"><span>اليوم</span><strong data-testid="summary-today">{{ s.today?.total | money }}</strong><span class="p-note">{{ s.today?.count ?? 0 }} عملية</span></div>
        <div class="p-card"><span>هذا الشهر</span><strong>{{ s.month?.total | money }}</strong></div>
      </div>
    }
    <app-no-local-copy #noCopy [tables]="['expenses']" (retry)="reload()" />
    @if (!groups().length && !loading() && !noCopy.shown()) { <div class="p-card p-note" data-testid="expenses-empty">{{ empty() }}</div> }
    @for (g of groups(); track g.day) {
      <div class="p-card" [attr.data-testid]="'day-' + g.day">
        <div class="p-row"><strong data-testid="day-heading">{{ g.heading }}</strong><span class="spacer"></span><span>{{ g.total | money }} · {{ g.count }} عملية</span></div>
        <table class="kit-plain-table"><tbody>
          @for (e of g.rows; track e['id']) {
            <tr data-testid="expense-row" [attr.data-serial]="e['serial'] ?? ''">
              <td><span class="p-tag">{{ e['category_name'] }}</span></td>
              <td>{{ e['description'] }} @if (backDated(e)) { <span class="p-tag" title="سُجّل في يوم آخر">بتاريخ سابق</span> }</td>
              <td>{{ e['fund_name'] }}</td>
              <td>@if (e['serial'] && !e['is_pending_sync']) { {{ e['serial'] }} } @if (e['is_pending_sync']) { <span class="p-pending" data-testid="expense-pending">بانتظار المزامنة</span> }
                @if (e['is_cancelled']) { <span class="p-tag" data-testid="expense-cancelled">ملغى</span> }</td>
              <td class="num" data-testid="expense-row-amount">{{ signed(e) }}</td>
              <td><div class="p-actions">
                <button type="button" class="btn btn--small" data-testid="expense-print-open" (click)="print(e)">طباعة</button>
                @if (chat.canAccessInternalChat() && shareCard(e); as card) { <button type="button" class="btn btn--small" data-testid="expense-share" (click)="chat.openShareModal(card)">مشاركة</button> }
                @if (editable(e) && can('expenses.edit')) { <button type="button" class="btn btn--small" data-testid="expense-edit" (click)="openForm(e)">تعديل</button> }
                @if (editable(e) && can('expenses.cancel')) { <button type="button" class="btn btn--small" data-testid="expense-cancel" (click)="cancel(e)">إلغاء</button> }
              </div></td>
            </tr>
          }
        </tbody></table>
      </div>
    }
    }
  `,
  imports: [MoneyPipe, KitDateInput, ExpenseInsightsComponent, NoLocalCopyNotice],
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ExpensesListComponent {
  private readonly service = inject(ExpenseService);
  private readonly funds = inject(FundService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly downloads = inject(DownloadService);
  protected readonly chat = inject(ChatLauncherService);
  protected readonly periods = PERIODS;
  protected readonly today = this.service.today();
  protected readonly period = signal<PeriodKey>('today');
  protected readonly from = signal(this.today);
  protected readonly to = signal(this.today);
  protected readonly category = signal('all');
  protected readonly status = signal<'' | 'active' | 'cancelled'>('');
  protected readonly search = signal('');
  protected readonly rows = signal<Row[]>([]);
  protected readonly summary = signal<SummaryView | null>(null);
  protected readonly view = signal<'list' | 'insights'>('list');
  protected readonly str = (v: unknown) => String(v);
  protected readonly categories = signal<Row[]>([]);
  protected readonly due = signal<Row[]>([]);
  protected readonly loading = signal(true);
  protected readonly exporting = signal(false);
  private typing: ReturnType<typeof setTimeout> | null = null;
  private sequence = 0;
  private readonly zone = () => this.settings.regionalSettings().timezone || 'UTC';
  private readonly range = computed(() => periodRange(this.period(), this.today, { from: this.from(), to: this.to() }));
  protected readonly periodLabel = computed(() => {
    const r = this.range();
    if (this.period() !== 'custom') return PERIODS.find((p) => p.key === this.period())?.label ?? '';
    return r.start === r.end ? dayHeading(r.start, this.today) : `${dayHeading(r.start, this.today)} ← ${dayHeading(r.end, this.today)}`;
  });
  private readonly filters = computed(() => ({ start_date: this.range().start, end_date: this.range().end, category: this.category(), status: this.status(), search: this.search().trim() }));
  protected readonly groups = computed(() => dayGroups(this.rows(), this.zone(), this.today, this.settings.shopDecimals()));
  protected readonly empty = computed(() => emptyText(this.period(), this.range(), this.category() !== 'all' || !!this.status() || !!this.search().trim(), this.today));
  protected readonly average = computed(() => {
    const f = this.summary()?.filtered;
    const count = f?.count ?? 0;
    return count ? toText(div(decimal(f?.total ?? '0'), decimal(count), this.settings.shopDecimals()), this.settings.shopDecimals()) : '0';
  });

  constructor() {
    void this.reload();
    this.service.categories().then((c) => this.categories.set(c), () => undefined);
    this.service.dueInstallments().then((d) => this.due.set(d), () => undefined);
    const sub = this.funds.fundsChanged$.subscribe(() => void this.reload());
    inject(DestroyRef).onDestroy(() => { sub.unsubscribe(); if (this.typing) clearTimeout(this.typing); });
  }
  /** A category row of the insights filters the list by it. */
  protected pickCategory(id: string): void {
    this.category.set(id);
    this.view.set('list');
    void this.reload();
  }


  async reload(): Promise<void> {
    const seq = ++this.sequence;
    try {
      const [page, summary] = await Promise.all([this.service.list(this.filters(), 1), this.service.summary(this.filters())]);
      if (seq !== this.sequence) return;
      this.rows.set((page['results'] as Row[] | undefined) ?? []);
      this.summary.set(summary as never);
    } catch (e) {
      if (seq === this.sequence) this.notices.error(fieldText(errorBody(e), 'detail') ?? 'تعذّر تحميل المصاريف');
    } finally {
      if (seq === this.sequence) this.loading.set(false);
    }
  }

  protected setPeriod(key: PeriodKey): void {
    this.period.set(key);
    void this.reload();
  }

  protected typeSearch(text: string): void {
    if (this.typing) clearTimeout(this.typing);
    this.typing = setTimeout(() => {
      if (text.trim() === this.search().trim()) return;
      this.search.set(text);
      void this.reload();
    }, 350);
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  /** An expense shown as money out (negative), a reversal as money back. */
  protected shareCard(e: Row) {
    return expenseShareCard(e, (v) => formatAmount(v, this.settings.regionalSettings()));
  }

  /** The expense's amount as money out, in the currency its fund pays it in. */
  protected signed(e: Row): string {
    const code = typeof e['currency_code'] === 'string' && e['currency_code'] ? e['currency_code'].toUpperCase() : null;
    const regional = this.settings.regionalSettings();
    const foreign = code && code !== regional.currency_code ? code : null;
    const places = foreign ? amountDecimals(regional, { currencyCode: foreign }) : this.settings.shopDecimals();
    return formatAmount(toText(negate(decimal(String(e['amount'] ?? '0'))), places), regional, foreign ? { currencyCode: foreign } : {});
  }

  protected editable(e: Row): boolean {
    return e['is_cancelled'] !== true && !e['reversed_expense'];
  }

  protected backDated(e: Row): boolean {
    const doc = shopDayOf(e['expense_date'], this.zone());
    const made = shopDayOf(e['created_at'], this.zone());
    return !!doc && !!made && doc !== made;
  }

  protected async openForm(e: Row | null): Promise<void> {
    const saved = await this.dialogs.open<boolean>(ExpenseFormComponent, { id: e ? String(e['id']) : null }, { drawer: true, modal: true });
    if (saved) void this.reload();
  }

  protected print(e: Row): void {
    void this.dialogs.open(ExpensePrintDialog, e);
  }

  protected async cancel(e: Row): Promise<void> {
    const a = await this.confirm.ask({ title: 'إلغاء المصروف', message: `هل أنت متأكد من إلغاء المصروف بقيمة ${formatAmount(e['amount'], this.settings.regionalSettings())}؟ سيتم إرجاع المبلغ للصندوق.`, confirmLabel: 'إلغاء المصروف', cancelLabel: 'رجوع' });
    if (a.choice !== 'confirm') return;
    try {
      await this.service.cancel(String(e['id']), e);
      this.notices.success('تم إلغاء المصروف بنجاح');
      void this.reload();
    } catch (err) {
      this.notices.error(fieldText(errorBody(err), 'error') ?? (err instanceof Error && !(err as { status?: number }).status ? err.message : 'حدث خطأ أثناء إلغاء المصروف'));
    }
  }

  protected async export(fmt: 'excel' | 'pdf'): Promise<void> {
    if (this.exporting()) return;
    this.exporting.set(true);
    try {
      await this.downloads.fetch('expenses/export/', { ...expenseQuery(this.filters()), fmt }, `كشف_المصاريف.${fmt === 'pdf' ? 'pdf' : 'xlsx'}`, 'expenses-export');
    } catch {
      this.notices.error('تعذّر تصدير المصاريف');
    } finally {
      this.exporting.set(false);
    }
  }
}
