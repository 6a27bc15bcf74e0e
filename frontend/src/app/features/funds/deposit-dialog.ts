import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { Thousandths, addMoney, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';

export const COUNTER_ACCOUNTS: readonly { key: string; label: string }[] = [
  { key: 'other_income', label: 'إيراد آخر' },
  { key: 'owner', label: 'من المالك (من خارج الصناديق)' },
  { key: 'unrecorded_sales', label: 'مبيعات لم تُسجَّل' },
  { key: 'cash_over', label: 'زيادة في الصندوق' },
  { key: 'opening', label: 'رصيد افتتاحي' },
];

/** The fund a deposit goes to first: the given one, else the default active fund, else the first active one. */
export function depositFund(funds: readonly FundRow[], given: string | null): string {
  const active = funds.filter((f) => f.is_active);
  return (active.find((f) => f.id === given) ?? active.find((f) => f.is_default) ?? active[0])?.id ?? '';
}

/** A manual deposit into a fund, dated now. */
@Component({
  selector: 'app-deposit-dialog',
  imports: [KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit],
  template: `
    <kit-dialog-frame title="إيداع في صندوق" testId="deposit-dialog">
      <kit-form-field label="الصندوق" [required]="true">
        <select class="k-input" data-testid="deposit-fund" [value]="fund()" (change)="fund.set($any($event.target).value)">
          @for (f of active(); track f.id) { <option [value]="f.id" [selected]="f.id === fund()">{{ f.fund_name }}</option> }
        </select>
      </kit-form-field>
      <kit-form-field label="المبلغ" [required]="true">
        <kit-money-input testId="deposit-amount" [decimals]="decimals()" [(value)]="amount" (submitted)="save()" />
      </kit-form-field>
      <kit-form-field label="الحساب المقابل">
        <select class="k-input" data-testid="deposit-counter" [value]="counter()" (change)="counter.set($any($event.target).value)">
          @for (c of counters; track c.key) { <option [value]="c.key">{{ c.label }}</option> }
        </select>
      </kit-form-field>
      <kit-form-field label="المصدر أو البيان">
        <input class="k-input" data-testid="deposit-source" [value]="source()" (input)="source.set($any($event.target).value)" />
      </kit-form-field>
      <p class="p-note">الرصيد بعد الإيداع: <strong data-testid="deposit-after">{{ after() }}</strong> — يُسجَّل الإيداع بتاريخ الآن.</p>
      @if (error()) { <p class="p-error" role="alert" data-testid="deposit-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="deposit-save" [disabled]="busy()" kitSubmit (kitSubmit)="save()">تسجيل الإيداع</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DepositDialog {
  protected readonly ref = inject(DialogRef);
  private readonly data = inject<{ funds: FundRow[]; fund: string | null }>(DIALOG_DATA);
  private readonly service = inject(FundService);
  private readonly currencies = inject(CurrenciesService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  protected readonly counters = COUNTER_ACCOUNTS;
  protected readonly active = computed(() => this.data.funds.filter((f) => f.is_active));
  protected readonly fund = signal(depositFund(this.data.funds, this.data.fund));
  protected readonly amount = signal<Thousandths | null>(null);
  protected readonly counter = signal('other_income');
  protected readonly source = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  private readonly chosen = computed(() => this.data.funds.find((f) => f.id === this.fund()) ?? null);
  protected readonly decimals = computed(() => this.currencies.decimalsFor(this.chosen()?.currency_code) as 0 | 2 | 3);
  protected readonly after = computed(() => {
    const f = this.chosen();
    const total = addMoney(toThousandthsOr(f?.balance ?? '0'), this.amount() ?? 0);
    return formatAmount(moneyToText(total, this.decimals()), this.settings.regionalSettings(), { currencyCode: f?.currency_code || null, decimals: this.decimals() });
  });

  async save(): Promise<void> {
    if (this.busy()) return;
    if (!this.fund()) return this.error.set('اختر الصندوق أولاً');
    const amount = this.amount();
    if (amount === null || amount <= 0) return this.error.set('أدخل مبلغاً صحيحاً أكبر من صفر');
    this.busy.set(true);
    this.error.set(null);
    try {
      const source = this.source().trim();
      await this.service.createDeposit({ fund: this.fund(), amount: moneyToText(amount, this.decimals()), counter_account: this.counter(), ...(source ? { source_description: source } : {}) });
      this.notices.success('تم تسجيل الإيداع وتحديث الرصيد');
      this.ref.close(true);
    } catch (e) {
      this.error.set(fieldText(errorBody(e), 'detail') ?? 'تعذّر تسجيل الإيداع');
    } finally {
      this.busy.set(false);
    }
  }
}
