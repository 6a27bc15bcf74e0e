import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { documentDateError, documentDateToIso, formatCalendarDate } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { toBase } from '../../core/currencies/currency-math';
import { formatAmount } from '../../core/regional/amount-format';
import { CURRENCY_TEXTS, inputDecimals } from '../clients/voucher-currency';
import { OfflineWriteError } from '../../offline/queue/write-errors';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { closeForm, FormState, injectFormHost, KitDateInput, KitForm, KitFormField, KitMoneyInput, KitSaveKey, KitSubmit, leaveWhenSaved } from '../../shared';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { FundShortfallResolver, ShortfallError } from '../../domain/funds/shortfall-resolver';
import { fundOption, fundWarning } from './expense-form-rules';
import { ExpenseService } from '../../domain/expenses/expense.service';

type Row = Record<string, unknown>;

interface ExpenseFormValue { category: string; amount: Thousandths | null; fund: string; date: string; description: string }

/** The first text of the server's refusal of an expense, else the fallback. */
export function expenseFailure(e: unknown, fallback: string): string {
  if (e instanceof OfflineWriteError || e instanceof ShortfallError) return e.message;
  const body = errorBody(e);
  for (const f of ['expense_date', 'non_field_errors', 'fund', 'amount', 'detail', 'error']) {
    const t = fieldText(body, f);
    if (t) return t;
  }
  return fallback;
}

/** Recording or editing an expense, as a page or a drawer; a short fund goes to the shortfall resolver. */
@Component({
  selector: 'app-expense-form',
  imports: [KitDateInput, KitFormField, KitMoneyInput, KitSaveKey, KitForm, KitSubmit, RouterLink],
  template: `
    <section class="k-dialog p-form" data-testid="expense-form" kitForm (kitSaveKey)="save()">
      <header class="p-head"><h1>{{ editId ? 'تعديل مصروف' : 'تسجيل مصروف جديد' }}</h1><span class="spacer"></span>
        @if (host.inDrawer) { <button type="button" class="btn btn--small" aria-label="إغلاق" (click)="close()">×</button> }</header>
      <kit-form-field label="بند المصروف" [required]="true" [dirty]="form.isDirty('category')">
        @if (categories().length) {
          <select class="k-input" data-testid="expense-category" [disabled]="locked()" (change)="form.set('category', $any($event.target).value)">
            @for (c of categories(); track c['id']) { <option [value]="c['id']" [selected]="str(c['id']) === v().category">{{ c['name'] }}</option> }
          </select>
        } @else { <p class="p-note">لا توجد بنود بعد — <a routerLink="/expenses" [queryParams]="{ tab: 'categories' }">أضف بنداً</a></p> }
      </kit-form-field>
      <kit-form-field label="المبلغ" [required]="true" [dirty]="form.isDirty('amount')">
        <kit-money-input testId="expense-amount" [decimals]="decimals()" [disabled]="locked()" [value]="v().amount" (valueChange)="form.set('amount', $event)" (submitted)="save()" />
      </kit-form-field>
      <kit-form-field label="يُصرف من" [required]="true" [dirty]="form.isDirty('fund')">
        <select class="k-input" data-testid="expense-fund" [disabled]="locked()" (change)="form.set('fund', $any($event.target).value)">
          @for (f of funds(); track f.id) { <option [value]="f.id" [selected]="f.id === v().fund">{{ option(f) }}</option> }
        </select>
      </kit-form-field>
      @if (warning()) { <p class="k-alert k-alert--warning" data-testid="expense-fund-warning">{{ warning() }}</p> }
      @if (foreign(); as f) {
        <p class="p-note" data-testid="expense-currency">يُصرف بعملة {{ f.code }} بسعر صرف {{ f.rate ?? '—' }} — المعادل بعملة المحل: <span dir="ltr">{{ f.base ?? '—' }}</span></p>
      }
      <kit-form-field label="التاريخ" [dirty]="form.isDirty('date')" [hint]="v().date !== today ? 'يُسجَّل بتاريخ ' + dayText(v().date) + ' في التقارير والدفتر.' : null">
        <kit-date-input testId="expense-date" [max]="today" [disabled]="locked()" [value]="v().date" (valueChange)="form.set('date', $event)" />
      </kit-form-field>
      <kit-form-field label="البيان" [required]="!editId" [dirty]="form.isDirty('description')">
        <input class="k-input" data-testid="expense-description" [disabled]="locked()" [value]="v().description" (input)="form.set('description', $any($event.target).value)" />
      </kit-form-field>
      @if (editId) { <p class="p-note">عند حفظ التعديلات يُحدَّث رصيد الصندوق وقيد الدفتر المحاسبي تلقائياً.</p> }
      @if (error()) { <p class="p-error" role="alert" data-testid="expense-error">{{ error() }}</p> }
      <div class="p-row">
        <button type="button" class="btn btn--primary" data-testid="expense-save" [disabled]="busy() || loading()" kitSubmit (kitSubmit)="save()">حفظ</button>
        <button type="button" class="btn" (click)="close()">إلغاء</button>
      </div>
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ExpenseFormComponent implements LeaveCheck {
  protected readonly host = injectFormHost<{ id: string | null }>();
  private readonly route = inject(ActivatedRoute);
  private readonly expenses = inject(ExpenseService);
  private readonly fundService = inject(FundService);
  private readonly resolver = inject(FundShortfallResolver);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly currencies = inject(CurrenciesService);
  protected readonly editId = this.host.data?.id ?? this.route.snapshot.paramMap.get('id');
  protected readonly today = this.expenses.today();
  protected readonly dayText = (day: string) => formatCalendarDate(day, this.settings.regionalSettings());
  protected readonly form = new FormState<ExpenseFormValue>({ category: '', amount: null, fund: '', date: this.today, description: '' });
  protected readonly v = this.form.value;
  protected readonly categories = signal<Row[]>([]);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly loading = signal(true);
  /** An edit's fields wait for the stored expense: what was typed before it arrived would be replaced by it. */
  protected readonly locked = computed(() => !!this.editId && this.loading());
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  private loaded: Row | null = null;
  private clientUuid = this.expenses.newClientUuid();
  /** The chosen fund's currency when it is not the shop's. */
  private readonly fundCurrency = computed(() => {
    const code = this.funds().find((f) => f.id === this.v().fund)?.currency_code || '';
    return code && code !== this.currencies.baseCurrencyCode() ? code : null;
  });
  protected readonly decimals = computed(() => {
    const code = this.fundCurrency();
    return code ? inputDecimals(this.currencies.decimalsFor(code)) : this.settings.shopDecimals();
  });
  /** An expense paid from a fund in another currency: its rate and what it is worth in the shop's currency. */
  protected readonly foreign = computed(() => {
    const code = this.fundCurrency();
    if (!code) return null;
    const rate = this.currencies.rateFor(code);
    const amount = this.amountText();
    const base = rate && amount ? toBase(amount, rate, this.settings.shopDecimals()) : null;
    return { code, rate, base: base === null ? null : formatAmount(base, this.settings.regionalSettings()), fields: rate && base !== null ? { currency_code: code, exchange_rate: rate, base_amount: base } : null };
  });
  protected readonly str = (v: unknown) => String(v);
  protected readonly option = (f: FundRow) => fundOption(f);
  private readonly amountText = computed(() => (this.v().amount === null ? null : moneyToText(this.v().amount!, this.decimals())));
  protected readonly warning = computed(() => {
    const fund = this.funds().find((f) => f.id === this.v().fund) ?? null;
    const before = this.loaded ? { fund: String(this.loaded['fund']), amount: String(this.loaded['amount']) } : null;
    return fundWarning(fund, this.amountText(), before);
  });

  constructor() {
    if (!this.currencies.loaded()) this.currencies.loadCurrencies().catch(() => undefined);
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      const [categories, funds, expense] = await Promise.all([this.expenses.categories(), this.fundService.getFunds(),
        this.editId ? this.expenses.getExpense(this.editId).catch(() => { throw new Error('expense'); }) : Promise.resolve(null)]);
      if (expense) {
        if (expense['is_cancelled'] === true) throw new Error('لا يمكن تعديل مصروف ملغى');
        if (expense['reversed_expense']) throw new Error('لا يمكن تعديل قيد عكسي لمصروف ملغى');
      }
      const own = (id: unknown) => String(id) === String(expense?.['category'] ?? '');
      this.categories.set(categories.filter((c) => c['is_active'] !== false || own(c['id'])));
      this.funds.set(funds.filter((f) => f.is_active || f.id === String(expense?.['fund'] ?? '')));
      this.loaded = expense;
      const firstFund = funds.find((f) => f.is_default && f.is_active) ?? funds.find((f) => f.is_active);
      this.form.reset(expense ? {
        category: String(expense['category'] ?? ''), amount: toThousandthsOr(expense['amount']), fund: String(expense['fund'] ?? ''),
        date: String(expense['expense_date'] ?? '').slice(0, 10) || this.today, description: String(expense['description'] ?? ''),
      } : { ...this.v(), category: String(this.categories()[0]?.['id'] ?? ''), fund: firstFund?.id ?? '' });
    } catch (e) {
      const msg = e instanceof Error && e.message.startsWith('لا يمكن') ? e.message : this.editId ? 'تعذر تحميل بيانات المصروف' : 'تعذر تحميل بيانات النموذج';
      this.notices.error(msg);
      this.form.markSaved();
      if (this.editId) this.host.done(false, '/expenses');
    } finally {
      this.loading.set(false);
    }
  }

  canLeave(): boolean | Promise<boolean> {
    return leaveWhenSaved(this.form, this.confirm);
  }

  protected close(): Promise<void> {
    return closeForm(this.form, this.confirm, this.host, '/expenses');
  }

  private problem(): string | null {
    const v = this.v();
    if (!v.category) return 'الرجاء اختيار بند المصروف';
    if (v.amount === null || v.amount <= 0) return 'الرجاء إدخال مبلغ صحيح أكبر من الصفر';
    if (!v.fund) return 'الرجاء تحديد الصندوق المسحوب منه';
    if (!this.editId && !v.description.trim()) return 'الرجاء إدخال بيان وتفاصيل المصروف';
    if (this.foreign() && !this.foreign()!.fields) return CURRENCY_TEXTS.noRate;
    return documentDateError(v.date, this.settings.regionalSettings().timezone || 'UTC');
  }

  async save(): Promise<void> {
    if (this.busy() || this.loading()) return;
    const problem = this.problem();
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    const v = this.v();
    const zone = this.settings.regionalSettings().timezone || 'UTC';
    const fund = this.funds().find((f) => f.id === v.fund) ?? null;
    try {
      if (this.editId && this.loaded) {
        const changes: Row = {};
        if (v.category !== String(this.loaded['category'])) changes['category'] = v.category;
        if (this.amountText() !== String(this.loaded['amount'])) changes['amount'] = Number(this.amountText());
        if (v.fund !== String(this.loaded['fund'])) changes['fund'] = v.fund;
        if ((changes['amount'] !== undefined || changes['fund'] !== undefined) && this.foreign()?.fields) Object.assign(changes, this.foreign()!.fields);
        if (v.description.trim() !== String(this.loaded['description'] ?? '')) changes['description'] = v.description.trim();
        if (v.date !== String(this.loaded['expense_date'] ?? '').slice(0, 10)) changes['expense_date'] = v.date === this.today ? new Date().toISOString() : documentDateToIso(v.date, zone);
        const saved = await this.resolver.save((a) => this.expenses.edit(this.editId!, a.autoFeed ? { ...changes, auto_feed: true } : changes, this.loaded!), { id: fund?.id, name: fund?.fund_name });
        if (saved === undefined) return;
        this.notices.success(saved['is_offline'] ? 'تم حفظ تعديل المصروف محلياً بانتظار المزامنة' : 'تم تحديث المصروف بنجاح');
      } else {
        const body: Row = { category: v.category, fund: v.fund, amount: Number(this.amountText()), description: v.description.trim(), ...(this.foreign()?.fields ?? {}) };
        const date = documentDateToIso(v.date, zone);
        if (date) body['expense_date'] = date;
        const saved = await this.resolver.save((a) => this.expenses.create(body, { clientUuid: this.clientUuid, repeat: a.repeat, autoFeed: a.autoFeed }),
          { id: fund?.id, name: fund?.fund_name });
        if (saved === undefined) return;
        this.notices.success('تم تسجيل وصرف المصروف بنجاح');
      }
      this.form.markSaved();
      this.host.done(true, '/expenses');
    } catch (e) {
      this.error.set(expenseFailure(e, this.editId ? 'فشل تحديث المصروف.' : 'فشل تسجيل المصروف.'));
    } finally {
      this.busy.set(false);
    }
  }
}
