import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatCalendarDate, todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDateInput, KitDialogFrame, KitFileInput, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { fundSettlementFields, fundSettlementProblem, inputDecimals } from '../clients/voucher-currency';
import { FundSettlementFields, fundSettlementValue, settlementOf } from '../parties/fund-settlement';
import { VoucherService } from '../../domain/parties/voucher.service';
import { FundShortfallResolver, ShortfallError } from '../../domain/funds/shortfall-resolver';
import { PurchaseFund, PurchaseService } from '../../domain/purchases/purchase.service';
import { documentReference } from '../../domain/purchases/purchase-rows';

type Row = Record<string, unknown>;

export interface SettleData {
  purchase: Row;
  funds: PurchaseFund[];
  decimals: MoneyDecimals;
}

export type SettleRoad = 'convert' | 'payment';

/**
 * How a settlement is recorded: the invoice itself becomes a cash or bank one
 * only when nothing was paid yet, the whole amount is paid, no receipt photo
 * is attached and the payment is made on the purchase date (otherwise its
 * stock, cost and place in the supplier's statement would move to another
 * day, perhaps into a closed period); else a supplier payment is recorded.
 */
export function settleRoad(p: Row, amount: Thousandths, paymentDate: string, withPhoto: boolean): SettleRoad {
  const paid = toThousandthsOr(p['paid_amount'], 0);
  const whole = toThousandthsOr(p['amount'], 0);
  const sameDay = String(p['purchase_date'] ?? '').slice(0, 10) === paymentDate;
  return paid <= 0 && amount === whole && !withPhoto && sameDay ? 'convert' : 'payment';
}

/** The settle dialog's checks. */
export function settleProblem(fund: string, amount: Thousandths, remaining: Thousandths): string | null {
  if (!fund) return 'الرجاء اختيار الصندوق أو الحساب المالي';
  if (amount <= 0 || amount > remaining) return 'الرجاء إدخال مبلغ دفع صالح أقل من أو يساوي قيمة الفاتورة المتبقية';
  return null;
}

/** "تسديد الفاتورة": a credit invoice paid from a fund. */
@Component({
  selector: 'app-settle-dialog',
  imports: [KitDateInput, KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit, KitFileInput, FundSettlementFields],
  template: `
    <kit-dialog-frame title="تسديد الفاتورة" testId="settle">
      <div class="p-grid">
        <kit-form-field label="طريقة الدفع">
          <select class="k-input" data-testid="settle-method" [value]="method()" (change)="setMethod($any($event.target).value)">
            <option value="cash">نقدي</option><option value="bank">بنكي</option>
          </select>
        </kit-form-field>
        <kit-form-field label="الصندوق">
          <select class="k-input" data-testid="settle-fund" (change)="chooseFund($any($event.target).value)">
            @for (f of fundList(); track f.id) { <option [value]="f.id" [selected]="f.id === fund()">{{ f.name }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field [label]="cross() ? 'المبلغ بـ' + fundCode() : 'المبلغ'"><kit-money-input testId="settle-amount" [decimals]="amountDecimals()" [(value)]="amount" /></kit-form-field>
        <kit-form-field label="تاريخ الدفع"><kit-date-input testId="settle-date" [value]="date()" (valueChange)="date.set($event)" /></kit-form-field>
        <kit-form-field label="ملاحظات"><input class="k-input" data-testid="settle-note" [value]="note()" (input)="note.set($any($event.target).value)" /></kit-form-field>
        <kit-form-field label="صورة الإيصال"><kit-file-input accept="image/*" testId="settle-photo" (picked)="photo.set($any($event.target).files?.[0] ?? null)" /></kit-form-field>
      </div>
      @if (cross()) {
        <app-fund-settlement [fundCode]="fundCode()" [debtCode]="debtCode" [amount]="amount() ?? 0" [(rate)]="rate" [(settled)]="settled" />
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="settle-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="settle-submit" [disabled]="busy()" kitSubmit (kitSubmit)="submit()">تسديد</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SettleDialog {
  protected readonly data = inject<SettleData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Row>>(DialogRef);
  private readonly purchases = inject(PurchaseService);
  private readonly vouchers = inject(VoucherService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  private readonly shortfall = inject(FundShortfallResolver);
  private readonly currencies = inject(CurrenciesService);
  private readonly remaining = toThousandthsOr(this.data.purchase['remaining_amount'], 0);
  protected readonly method = signal<'cash' | 'bank'>('cash');
  protected readonly fundList = computed(() => {
    const own = this.data.funds.filter((f) => f.kind === this.method());
    return own.length ? own : this.data.funds;
  });
  protected readonly fund = signal((this.data.funds.find((f) => f.isDefault) ?? this.data.funds[0])?.id ?? '');
  protected readonly amount = signal<number | null>(this.remaining);
  protected readonly date = signal(todayIn(this.settings.regionalSettings().timezone || 'UTC'));
  protected readonly note = signal(String(this.data.purchase['note'] ?? ''));
  protected readonly photo = signal<File | null>(null);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  /** The invoice's currency, which its debt is kept in. */
  protected readonly debtCode = String(this.data.purchase['currency_code'] || this.currencies.baseCurrencyCode()).toUpperCase();
  protected readonly fundCode = computed(() => this.data.funds.find((f) => f.id === this.fund())?.currency || this.currencies.baseCurrencyCode());
  /** Paid out of a fund in another currency: the amount is the fund's, converted at a rate or a settled amount. */
  protected readonly cross = computed(() => this.fundCode() !== this.debtCode);
  protected readonly amountDecimals = computed(() => (this.cross() ? inputDecimals(this.currencies.decimalsFor(this.fundCode())) : this.data.decimals));
  protected readonly rate = signal('');
  protected readonly settled = signal<number | null>(null);

  constructor() {
    if (this.currencies.isMultiCurrencyEnabled() && !this.currencies.loaded()) this.currencies.loadCurrencies().catch(() => undefined);
  }

  protected setMethod(m: 'cash' | 'bank'): void {
    this.method.set(m);
    if (!this.fundList().some((f) => f.id === this.fund())) this.chooseFund(this.fundList()[0]?.id ?? '');
  }

  /** A fund in another currency starts at that currency's known rate and nothing typed. */
  protected chooseFund(id: string): void {
    const before = this.fundCode();
    this.fund.set(id);
    if (this.fundCode() === before) return;
    this.rate.set(this.cross() ? this.currencies.rateFor(this.fundCode()) ?? '' : '');
    this.settled.set(null);
    if (this.cross()) this.amount.set(null);
  }

  /** What the payment takes off the invoice, in its currency. */
  private debtValue(amount: Thousandths): Thousandths {
    return this.cross() ? fundSettlementValue(this.currencies, { rate: this.rate(), settled: this.settled() }, amount, this.fundCode(), this.debtCode) : amount;
  }

  private text(m: Thousandths): string {
    return moneyToText(m, this.data.decimals);
  }

  async submit(): Promise<void> {
    if (this.busy()) return;
    const amount = this.amount() ?? 0;
    const problem = (this.cross() && amount > 0 ? fundSettlementProblem(settlementOf({ rate: this.rate(), settled: this.settled() })) : null)
      ?? settleProblem(this.fund(), this.debtValue(amount), this.remaining);
    this.error.set(problem);
    if (problem) return;
    const ref = documentReference(this.data.purchase);
    if (this.settings.settings().confirmPayments) {
      const answer = await this.confirm.ask({ title: 'تأكيد الدفعة', confirmLabel: 'تأكيد', cancelLabel: 'رجوع', rows: [
        { label: 'المورد', value: String(this.data.purchase['supplier_name'] ?? '') }, { label: 'الطريقة', value: this.method() === 'bank' ? 'بنكي' : 'نقدي' },
        { label: 'المبلغ', value: this.text(amount), strong: true }, { label: 'الصندوق', value: this.fundList().find((f) => f.id === this.fund())?.name ?? '' },
        { label: 'الهدف', value: `فاتورة ${ref}` }, { label: 'التاريخ', value: formatCalendarDate(this.date(), this.settings.regionalSettings()) }, ...(this.note() ? [{ label: 'ملاحظات', value: this.note() }] : []),
      ] });
      if (answer.choice !== 'confirm') return;
    }
    this.busy.set(true);
    try {
      // Money of another currency never turns the invoice itself into a paid one: a voucher carries the rate.
      await this.record(this.cross() ? 'payment' : settleRoad(this.data.purchase, amount, this.date(), !!this.photo()), amount, ref);
    } finally {
      this.busy.set(false);
    }
  }

  private async record(road: SettleRoad, amount: Thousandths, ref: string): Promise<void> {
    const p = this.data.purchase;
    const convert = road === 'convert';
    let fed = false;
    const notes = `دفعة من فاتورة رقم ${ref}${this.note().trim() ? ` - ${this.note().trim()}` : ''}`;
    try {
      const saved = await this.shortfall.save((a) => {
        fed = a.autoFeed;
        const feed = a.autoFeed ? { auto_feed: 'true' } : {};
        return convert
          ? this.purchases.updatePurchase(String(p['id']), { payment_type: this.method(), fund: this.fund(), purchase_date: this.date(), note: this.note(), ...feed }, null, p)
          : this.vouchers.createSupplierPayment({
            supplier: p['supplier'], amount: moneyToText(amount, this.amountDecimals()), payment_method: this.method(), fund: this.fund(), purchase: p['id'], notes,
            payment_date: new Date(`${this.date()}T12:00:00`).toISOString(), ...feed, ...this.currencyFields(amount),
          }, this.photo(), a.repeat);
      }, { id: this.fund(), name: this.fundList().find((f) => f.id === this.fund())?.name });
      if (!saved) return;
      this.notices.success(convert
        ? (fed ? 'تم تغذية الصندوق وتسديد الفاتورة بنجاح' : 'تم تسديد الفاتورة بنجاح وتحويلها إلى مدفوعة')
        : (fed ? 'تم تغذية الصندوق وتسجيل الدفعة بنجاح' : `تم تسجيل دفعة بقيمة ${this.text(this.debtValue(amount))} للمورد بنجاح`));
      this.ref.close(saved);
    } catch (e) {
      this.error.set(e instanceof ShortfallError ? e.message : fed
        ? (convert ? 'فشل تسديد الفاتورة حتى بعد محاولة تغذية الصندوق.' : 'فشل تسجيل الدفعة للمورد حتى بعد محاولة تغذية الصندوق.')
        : (convert ? 'فشل تسديد الفاتورة. تأكد من توفر رصيد كافٍ في الصندوق المحدد.' : 'فشل تسجيل الدفعة للمورد. تأكد من توفر رصيد كافٍ في الصندوق المحدد.'));
    }
  }

  /** A payment out of a fund in another currency carries its rate, base amount and the invoice amount it settles. */
  private currencyFields(amount: Thousandths): Row {
    if (!this.cross()) return {};
    const baseCode = this.currencies.baseCurrencyCode();
    return fundSettlementFields(settlementOf({ rate: this.rate(), settled: this.settled() }), amount, { code: this.fundCode(), decimals: this.amountDecimals() },
      { code: this.debtCode, rate: this.currencies.rateFor(this.debtCode) ?? '' }, { code: baseCode, decimals: this.currencies.decimalsFor(baseCode) }, (c) => this.currencies.decimalsFor(c));
  }
}
