import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { UNIT_RATE } from '../../core/currencies/currency-math';
import { uuidV4 } from '../../offline/queue/uuid';
import { KitDateInput, KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { FundShortfallResolver, ShortfallError } from '../../domain/funds/shortfall-resolver';
import { fundSettlementFields, fundSettlementProblem, inputDecimals } from '../clients/voucher-currency';
import { FundSettlementFields, fundSettlementValue, settlementOf } from '../parties/fund-settlement';
import { Fund, METHOD_LABELS, fundsForMethod } from '../../domain/parties/funds';
import { serverMessage } from '../../domain/parties/party-store';
import { VoucherService } from '../../domain/parties/voucher.service';
import { excessQuestion, quickPayProblem, supplierPaidText } from './quick-pay-rules';
import { shareOfBalance } from './settlement';

type Row = Record<string, unknown>;

export interface QuickPayData {
  supplier: Row;
  funds: Fund[];
  invoices: Row[];
  decimals: MoneyDecimals;
  purchase?: string | null;
}

const METHODS = ['cash', 'bank_transfer', 'bank', 'check'];

/** Paying a supplier: an invoice to pay, shares of the balance, the fund, cheque details, the excess question. */
@Component({
  selector: 'app-quick-pay-dialog',
  imports: [MoneyTextPipe, MoneyPipe, KitDateInput, KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit, FundSettlementFields],
  template: `
    <kit-dialog-frame title="سند صرف للمورد: " [subject]="name" testId="quick-pay" size="wide">
      <p>المستحق للمورد: <strong data-testid="quick-pay-balance">{{ balance | moneyText: data.decimals | money }}</strong></p>
      @if (excess()) {
        <div class="k-alert k-alert--warning" data-testid="excess-question">
          <strong>الإجمالي يتجاوز المستحقّ للمورد</strong>
          <p>{{ excess() }}</p>
          <div class="p-row">
            <button type="button" class="btn btn--primary btn--small" data-testid="excess-continue" kitSubmit (kitSubmit)="send()">متابعة الحفظ</button>
            <button type="button" class="btn btn--small" data-testid="excess-fix" (click)="excess.set(null)">تصحيح القيم</button>
          </div>
        </div>
      } @else {
        @if (data.invoices.length) {
          <kit-form-field label="الفاتورة">
            <select class="k-input" data-testid="quick-pay-invoice" [value]="invoice()" (change)="chooseInvoice($any($event.target).value)">
              <option value="">بلا تخصيص</option>
              @for (i of data.invoices; track i['id']) { <option [value]="i['id']">{{ i['reference'] || i['label'] }} — المتبقي {{ (toMoney(i['remaining'])) | moneyText: data.decimals | money }}</option> }
            </select>
          </kit-form-field>
        }
        <div class="p-row">
          @for (p of [25, 50, 100]; track p) { <button type="button" class="btn btn--small" [attr.data-testid]="'share-' + p" (click)="amount.set(share(p))">{{ p }}%</button> }
          <button type="button" class="btn btn--small" data-testid="share-rest" (click)="discount.set(rest())">الباقي خصم</button>
        </div>
        <div class="p-grid">
          <kit-form-field [label]="cross() ? 'المبلغ بـ' + fundCode() : 'المبلغ'"><kit-money-input testId="quick-pay-amount" [decimals]="amountDecimals()" [(value)]="amount" /></kit-form-field>
          <kit-form-field label="خصم"><kit-money-input testId="quick-pay-discount" [decimals]="data.decimals" [(value)]="discount" /></kit-form-field>
          <kit-form-field label="طريقة الدفع">
            <select class="k-input" data-testid="quick-pay-method" [value]="method()" (change)="setMethod($any($event.target).value)">
              @for (m of methods; track m) { <option [value]="m">{{ label(m) }}</option> }
            </select>
          </kit-form-field>
          <kit-form-field label="الصندوق">
            <select class="k-input" data-testid="quick-pay-fund" (change)="chooseFund($any($event.target).value)">
              @for (f of fundList(); track f.id) { <option [value]="f.id" [selected]="f.id === fund()">{{ f.name }}</option> }
            </select>
          </kit-form-field>
          @if (method() === 'check') {
            <kit-form-field label="رقم الشيك"><input class="k-input" data-testid="quick-pay-check" [value]="check()" (input)="check.set($any($event.target).value)" /></kit-form-field>
            <kit-form-field label="تاريخ الاستحقاق"><kit-date-input [value]="due()" (valueChange)="due.set($event)" /></kit-form-field>
          }
          <kit-form-field label="رقم المرجع"><input class="k-input" [value]="reference()" (input)="reference.set($any($event.target).value)" /></kit-form-field>
          <kit-form-field label="التاريخ"><kit-date-input [value]="date()" (valueChange)="date.set($event)" /></kit-form-field>
          <kit-form-field label="ملاحظات"><input class="k-input" data-testid="quick-pay-notes" [value]="notes()" (input)="notes.set($any($event.target).value)" /></kit-form-field>
        </div>
        @if (cross()) {
          <app-fund-settlement [fundCode]="fundCode()" [debtCode]="baseCode()" [amount]="amount() ?? 0" [(rate)]="rate" [(settled)]="settled" />
        }
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="quick-pay-submit" [disabled]="busy()" kitSubmit (kitSubmit)="submit()">حفظ سند الصرف</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class QuickPayDialog {
  protected readonly data = inject<QuickPayData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Row>>(DialogRef);
  private readonly vouchers = inject(VoucherService);
  private readonly money = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  private readonly shortfall = inject(FundShortfallResolver);
  private readonly currencies = inject(CurrenciesService);
  protected readonly methods = METHODS;
  protected readonly name = String(this.data.supplier['supplier_name'] ?? '');
  protected readonly balance = toThousandthsOr(this.data.supplier['balance'], 0);
  protected readonly amount = signal<number | null>(this.balance > 0 ? this.balance : null);
  protected readonly discount = signal<number | null>(null);
  protected readonly invoice = signal('');
  protected readonly method = signal('cash');
  protected readonly fund = signal(fundsForMethod(this.data.funds, 'cash').preferred?.id ?? '');
  protected readonly check = signal('');
  protected readonly due = signal('');
  protected readonly reference = signal('');
  protected readonly notes = signal('');
  protected readonly date = signal(todayIn(this.settings.regionalSettings().timezone || 'UTC'));
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly excess = signal<string | null>(null);
  /** One voucher however often it is sent again (a repeat after a fund's refusal keeps it). */
  private readonly clientUuid = uuidV4();
  protected readonly fundList = computed(() => fundsForMethod(this.data.funds, this.method()).list);
  protected readonly baseCode = this.currencies.baseCurrencyCode;
  /** The chosen fund's currency: the debt is kept in the shop's. */
  protected readonly fundCode = computed(() => this.data.funds.find((f) => f.id === this.fund())?.currency ?? this.baseCode());
  protected readonly cross = computed(() => this.fundCode() !== this.baseCode());
  protected readonly amountDecimals = computed(() => (this.cross() ? inputDecimals(this.currencies.decimalsFor(this.fundCode())) : this.data.decimals));
  protected readonly rate = signal('');
  protected readonly settled = signal<number | null>(null);

  constructor() {
    if (this.currencies.isMultiCurrencyEnabled() && !this.currencies.loaded()) this.currencies.loadCurrencies().catch(() => undefined);
    if (this.data.purchase && this.data.invoices.some((i) => String(i['id']) === String(this.data.purchase))) this.chooseInvoice(String(this.data.purchase));
  }

  protected toMoney(v: unknown): Thousandths {
    return toThousandthsOr(v, 0);
  }

  protected label(m: string): string {
    return METHOD_LABELS[m] ?? m;
  }

  protected share(percent: number): Thousandths {
    return shareOfBalance(this.balance, percent, this.data.decimals);
  }

  protected rest(): Thousandths {
    return Math.max(0, this.balance - (this.amount() ?? 0));
  }

  protected chooseInvoice(id: string): void {
    this.invoice.set(id);
    const inv = this.data.invoices.find((i) => String(i['id']) === id);
    if (inv) this.amount.set(toThousandthsOr(inv['remaining'], 0));
  }

  protected setMethod(m: string): void {
    this.method.set(m);
    this.chooseFund(fundsForMethod(this.data.funds, m).preferred?.id ?? '');
  }

  /** A fund in another currency proposes that currency's known rate. */
  protected chooseFund(id: string): void {
    const before = this.fundCode();
    this.fund.set(id);
    if (this.fundCode() === before) return;
    this.rate.set(this.cross() ? this.currencies.rateFor(this.fundCode()) ?? '' : '');
    this.settled.set(null);
  }

  /** What the payment takes off the debt, in the shop's currency. */
  private debtValue(): Thousandths {
    const amount = this.amount() ?? 0;
    return this.cross() ? fundSettlementValue(this.currencies, { rate: this.rate(), settled: this.settled() }, amount, this.fundCode(), this.baseCode()) : amount;
  }

  private remaining(): Thousandths | null {
    const inv = this.data.invoices.find((i) => String(i['id']) === this.invoice());
    return inv ? toThousandthsOr(inv['remaining'], 0) : null;
  }

  submit(): void {
    if (this.busy()) return;
    const amount = this.amount() ?? 0;
    const discount = this.discount() ?? 0;
    const cross = this.cross() && amount > 0;
    const problem = (cross ? fundSettlementProblem(settlementOf({ rate: this.rate(), settled: this.settled() })) : null)
      ?? quickPayProblem({ amount: cross ? this.debtValue() : amount, discount, fund: this.fund(), remaining: this.remaining(), decimals: this.data.decimals, fmt: (m) => this.money.format(moneyToText(m, this.data.decimals)) });
    this.error.set(problem);
    if (problem) return;
    const question = excessQuestion(this.debtValue(), discount, this.balance, this.data.decimals, (m) => this.money.format(moneyToText(m, this.data.decimals)));
    if (question) {
      this.excess.set(question);
      return;
    }
    void this.send();
  }

  private body(autoFeed: boolean): Row {
    const d = this.data.decimals;
    const amount = this.amount() ?? 0;
    const discount = this.discount() ?? 0;
    const body: Row = { supplier: this.data.supplier['id'], amount: moneyToText(amount, this.amountDecimals()), payment_method: this.method(), payment_date: new Date(`${this.date()}T12:00:00`).toISOString() };
    if (this.invoice()) body['purchase'] = this.invoice();
    if (discount > 0) body['discount'] = moneyToText(discount, d);
    if (amount > 0) body['fund'] = this.fund();
    const put = (k: string, v: string) => {
      if (v.trim()) body[k] = v.trim();
    };
    put('reference_number', this.reference());
    if (this.method() === 'check') {
      put('check_number', this.check());
      put('due_date', this.due());
    }
    put('notes', this.notes());
    if (autoFeed) body['auto_feed'] = true;
    if (this.cross() && amount > 0) {
      const base = { code: this.baseCode(), decimals: this.currencies.decimalsFor(this.baseCode()) };
      Object.assign(body, fundSettlementFields(settlementOf({ rate: this.rate(), settled: this.settled() }), amount,
        { code: this.fundCode(), decimals: this.amountDecimals() }, { code: this.baseCode(), rate: UNIT_RATE }, base, (c) => this.currencies.decimalsFor(c)));
    }
    return body;
  }

  async send(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      const fund = this.data.funds.find((f) => f.id === this.fund());
      const saved = await this.shortfall.save((a) => this.vouchers.createSupplierPayment({ ...this.body(a.autoFeed), client_uuid: this.clientUuid }, null, a.repeat),
        { id: this.fund(), name: fund?.name });
      if (saved === undefined) return;
      this.notices.success(supplierPaidText(this.debtValue(), this.discount() ?? 0, (m) => this.money.format(moneyToText(m, this.data.decimals))));
      this.ref.close(saved);
    } catch (e) {
      this.excess.set(null);
      this.error.set(e instanceof ShortfallError ? e.message : serverMessage(e, ['amount', 'discount', 'supplier'], 'فشل تسجيل سند الصرف'));
    } finally {
      this.busy.set(false);
    }
  }
}
