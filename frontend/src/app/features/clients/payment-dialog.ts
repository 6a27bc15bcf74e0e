import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDateInput, KitDialogFrame, KitFileInput, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { Fund, METHOD_LABELS, currencyFirst, fundsForMethod } from '../../domain/parties/funds';
import { uuidV4 } from '../../offline/queue/uuid';
import { FundShortfallResolver, ShortfallError } from '../../domain/funds/shortfall-resolver';
import { serverMessage } from '../../domain/parties/party-store';
import { VoucherService } from '../../domain/parties/voucher.service';
import { ClearingTargetsService } from '../../domain/payment/clearing-targets.service';
import { ClearingValue, EMPTY_CLEARING, clearingFieldsError, clearingSummary, clearingVoucherFields } from '../../domain/payment/clearing-fields';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { AuthService } from '../../core/session/auth.service';
import { ClearingFieldsComponent } from '../../domain/payment/clearing-fields.component';
import { DocumentPreviewService } from '../../printing/preview/document-preview.service';
import { ConfirmService } from '../../core/notices/confirm.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { VoucherCurrency, baseValue, currencyFields, currencyProblem, inputDecimals } from './voucher-currency';
import { MixedLine, linesTotal, mixedBody, mixedImage, mixedProblem, proposedAmount } from './mixed-receipt';
import { VoucherType, balanceAfter, openingVoucher, voucherSavedText, voucherSubmitLabel } from './payment-texts';

type Row = Record<string, unknown>;

export interface PaymentDialogData {
  client: Row;
  funds: Fund[];
  decimals: MoneyDecimals;
  /** A write-off: a receipt of nothing whose discount is the written-off sum. */
  writeOff?: boolean;
}

const WRITE_OFF_NOTE = 'شطب دين معدوم';
const CLEARING_NEEDS_AMOUNT = 'سند المقاصة يتطلب مبلغاً أكبر من صفر.';

/** Receiving money from a client or paying it out, and writing off a bad debt. */
@Component({
  selector: 'app-client-payment-dialog',
  imports: [MoneyTextPipe, MoneyPipe, KitDateInput, KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit, ClearingFieldsComponent, KitFileInput],
  template: `
    <kit-dialog-frame [title]="data.writeOff ? 'شطب دين معدوم' : 'سند زبون: '" [subject]="data.writeOff ? null : name" testId="payment-dialog" size="wide">
      <p class="pd-balance">الرصيد الحالي: <strong data-testid="payment-balance">{{ balance | moneyText: data.decimals | money }}</strong></p>
      @if (!data.writeOff) {
        <div class="p-seg" role="group" aria-label="نوع السند">
          <button type="button" data-testid="type-receipt" [attr.aria-pressed]="type() === 'receipt'" (click)="setType('receipt')">قبض</button>
          <button type="button" data-testid="type-payment" [attr.aria-pressed]="type() === 'payment'" (click)="setType('payment')">صرف</button>
        </div>
      }
      @if (!confirming()) {
        <div class="p-grid">
          @if (data.writeOff) {
            <kit-form-field label="المبلغ المشطوب">
              <kit-money-input testId="writeoff-amount" [decimals]="data.decimals" [(value)]="discount" />
            </kit-form-field>
            <div class="pd-fill"><button type="button" class="btn btn--small" data-testid="writeoff-all" (click)="discount.set(balance)">كامل الرصيد</button></div>
          } @else {
            @if (!mixed()) {
              <kit-form-field label="المبلغ">
                <kit-money-input testId="payment-amount" [decimals]="amountDecimals()" [(value)]="amount" />
              </kit-form-field>
            }
            @if (multiCurrency() && !mixed()) {
              <kit-form-field label="عملة الدفعة">
                <select class="k-input" data-testid="payment-currency" [value]="cur().code" (change)="setCurrency($any($event.target).value)">
                  @for (c of currencyCodes(); track c) { <option [value]="c" [selected]="c === cur().code">{{ c }}</option> }
                </select>
              </kit-form-field>
              @if (cur().code !== baseCode()) {
                <kit-form-field label="سعر الصرف" [hint]="'بالعملة الأساسية: ' + (received() | moneyText: data.decimals | money)">
                  <input class="k-input" dir="ltr" inputmode="decimal" data-testid="payment-rate" [value]="cur().rate" (input)="patchCur({ rate: $any($event.target).value })" />
                </kit-form-field>
              }
              <label class="pd-settle"><input type="checkbox" data-testid="payment-settle" [checked]="cur().settleCurrency !== null" (change)="toggleSettle($any($event.target).checked)" /> تسوية دين بعملة أخرى</label>
              @if (cur().settleCurrency !== null) {
                <kit-form-field label="عملة الدين">
                  <select class="k-input" data-testid="payment-settle-currency" [value]="cur().settleCurrency" (change)="setSettleCurrency($any($event.target).value)">
                    <option value="">—</option>
                    @for (c of currencyCodes(); track c) { @if (c !== cur().code) { <option [value]="c" [selected]="c === cur().settleCurrency">{{ c }}</option> } }
                  </select>
                </kit-form-field>
                @if (cur().settleCurrency && cur().settleCurrency !== baseCode()) {
                  <kit-form-field label="سعر صرف عملة الدين">
                    <input class="k-input" dir="ltr" inputmode="decimal" data-testid="payment-settle-rate" [value]="cur().settleRate" (input)="patchCur({ settleRate: $any($event.target).value })" />
                  </kit-form-field>
                }
                <kit-form-field label="المبلغ المسوّى (اتركه فارغاً ليُحسب)">
                  <input class="k-input" dir="ltr" inputmode="decimal" data-testid="payment-settled" [value]="cur().settled" (input)="patchCur({ settled: $any($event.target).value })" />
                </kit-form-field>
              }
            }
            @if (type() === 'receipt') {
              <kit-form-field label="خصم (اختياري)">
                <kit-money-input testId="payment-discount" [decimals]="data.decimals" [(value)]="discount" />
              </kit-form-field>
            }
            <kit-form-field label="طريقة الدفع">
              <select class="k-input" data-testid="payment-method" [value]="method()" (change)="setMethod($any($event.target).value)">
                @for (m of methods(); track m) { <option [value]="m">{{ methodLabel(m) }}</option> }
              </select>
            </kit-form-field>
            @if (showFunds() && !mixed()) {
              <kit-form-field label="الصندوق">
                <select class="k-input" data-testid="payment-fund" [value]="fund()" (change)="fund.set($any($event.target).value)">
                  @for (f of fundList(); track f.id) { <option [value]="f.id">{{ f.name }}</option> }
                </select>
              </kit-form-field>
            }
            @if (method() !== 'cash' && method() !== 'clearing' && !mixed()) {
              <kit-form-field label="رقم المرجع">
                <input class="k-input" data-testid="payment-reference" [value]="reference()" (input)="reference.set($any($event.target).value)" />
              </kit-form-field>
            }
          }
          <kit-form-field label="التاريخ">
            <kit-date-input testId="payment-date" [value]="date()" (valueChange)="date.set($event)" />
          </kit-form-field>
          <kit-form-field label="ملاحظات">
            <input class="k-input" data-testid="payment-notes" [value]="notes()" [placeholder]="data.writeOff ? writeOffNote : ''" (input)="notes.set($any($event.target).value)" />
          </kit-form-field>
        </div>
        @if (method() === 'clearing') {
          <div class="pd-clearing" data-testid="payment-clearing">
            <app-clearing-fields [targets]="targets.targets()" [requireAccount]="requireAccount()" [scope]="scope()" [(value)]="clearing" />
            @if (allowImage()) {
              <kit-form-field label="إشعار المقاصة">
                <kit-file-input accept="image/*" testId="payment-clearing-image" (picked)="image.set(fileOf($event))" />
              </kit-form-field>
            }
          </div>
        }
        @if (mixed()) {
          <div class="pd-lines" data-testid="mixed-lines">
            @for (l of lines(); track $index; let i = $index) {
              <div class="pd-line" data-testid="mixed-line">
                <select class="k-input" aria-label="الوسيلة" data-testid="mixed-method" [value]="l.method" (change)="setLineMethod(i, $any($event.target).value)">
                  @for (m of lineMethods(); track m) { <option [value]="m" [selected]="m === l.method">{{ methodLabel(m) }}</option> }
                </select>
                <kit-money-input testId="mixed-amount" [decimals]="data.decimals" [value]="l.amount" (valueChange)="patchLine(i, { amount: $event })" />
                @if (showFunds() && l.method !== 'clearing') {
                  <select class="k-input" aria-label="الصندوق" data-testid="mixed-fund" [value]="l.fund" (change)="patchLine(i, { fund: $any($event.target).value })">
                    @for (f of fundsFor(l.method); track f.id) { <option [value]="f.id" [selected]="f.id === l.fund">{{ f.name }}</option> }
                  </select>
                }
                @if (l.method !== 'cash' && l.method !== 'clearing') {
                  <input class="k-input" placeholder="رقم المرجع" aria-label="رقم المرجع" [value]="l.reference" (input)="patchLine(i, { reference: $any($event.target).value })" />
                }
                <button type="button" class="btn btn--small" aria-label="حذف السطر" data-testid="mixed-remove" (click)="removeLine(i)">×</button>
              </div>
              @if (l.method === 'clearing') {
                <div class="pd-clearing" data-testid="mixed-clearing">
                  <app-clearing-fields [targets]="targets.targets()" [requireAccount]="requireAccount()" [scope]="scope()"
                    [value]="l.clearing ?? emptyClearing" (valueChange)="patchLine(i, { clearing: $event })" />
                  @if (allowImage()) {
                    <kit-form-field label="إشعار المقاصة">
                      <kit-file-input accept="image/*" testId="mixed-clearing-image" (picked)="patchLine(i, { image: fileOf($event) })" />
                    </kit-form-field>
                  }
                </div>
              }
            }
            <button type="button" class="btn btn--small" data-testid="mixed-add" (click)="addLine()">إضافة وسيلة</button>
          </div>
        }
        <p class="p-note">الرصيد بعد السند: <strong data-testid="payment-after">{{ after() | moneyText: data.decimals | money }}</strong></p>
        @if (!data.writeOff) {
          <label class="pd-settle"><input type="checkbox" data-testid="payment-print" [checked]="printAfter()" (change)="printAfter.set($any($event.target).checked)" /> طباعة السند بعد الحفظ</label>
        }
      } @else {
        <div class="p-card" data-testid="payment-summary">
          <p>{{ summary() }}</p>
          <p class="p-note">الرصيد قبل: {{ balance | moneyText: data.decimals | money }} — بعد: {{ after() | moneyText: data.decimals | money }}</p>
          @if (notes()) { <p class="p-note">ملاحظات: {{ notes() }}</p> }
        </div>
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="confirming() ? confirming.set(false) : ref.close()">{{ confirming() ? 'رجوع' : 'إلغاء' }}</button>
        <button type="button" class="btn btn--primary" data-testid="payment-submit" [disabled]="busy()" kitSubmit (kitSubmit)="submit()">{{ submitLabel() }}</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.pd-balance { margin: 0 0 10px; } .pd-fill { display: flex; align-items: center; }
    .pd-lines { display: grid; gap: 8px; margin-top: 10px; } .pd-line { display: flex; gap: 6px; align-items: center; } .pd-line > * { flex: 1; } .pd-line > .btn { flex: 0 0 auto; }
    .pd-settle { display: flex; gap: 6px; align-items: center; }
    .pd-clearing { display: grid; gap: 8px; margin-top: 10px; padding: 10px; border: 1px dashed var(--k-border, #ccc); border-radius: 8px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClientPaymentDialog {
  protected readonly data = inject<PaymentDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Row>>(DialogRef);
  private readonly vouchers = inject(VoucherService);
  private readonly notices = inject(NoticeService);
  private readonly money = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly printer = inject(DocumentPrinter);
  private readonly auth = inject(AuthService);
  protected readonly printAfter = signal(false);
  private readonly shortfall = inject(FundShortfallResolver);
  private readonly confirm = inject(ConfirmService);
  private readonly currencies = inject(CurrenciesService);
  private readonly preview = inject(DocumentPreviewService);
  protected readonly targets = inject(ClearingTargetsService);
  protected readonly writeOffNote = WRITE_OFF_NOTE;
  protected readonly emptyClearing = EMPTY_CLEARING;
  protected readonly name = String(this.data.client['client_name'] ?? '');
  protected readonly balance = toThousandthsOr(this.data.client['balance'], 0);
  private readonly opening = openingVoucher(this.balance);

  protected readonly type = signal<VoucherType>(this.data.writeOff ? 'receipt' : this.opening.type);
  protected readonly amount = signal<number | null>(this.data.writeOff ? 0 : this.opening.amount);
  protected readonly discount = signal<number | null>(this.data.writeOff && this.balance > 0 ? this.balance : null);
  protected readonly method = signal(this.defaultMethod());
  protected readonly fund = signal('');
  protected readonly reference = signal('');
  protected readonly notes = signal('');
  protected readonly date = signal(new Intl.DateTimeFormat('en-CA', { timeZone: this.settings.regionalSettings().timezone || 'UTC' }).format(Date.now()));
  protected readonly confirming = signal(false);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly clearing = signal<ClearingValue>(EMPTY_CLEARING);
  protected readonly image = signal<File | null>(null);
  protected readonly requireAccount = computed(() => this.settings.settings().clearingRequireSupplierAccount);
  protected readonly scope = computed(() => this.settings.settings().clearingSupplierScope);
  protected readonly allowImage = computed(() => this.settings.settings().mediaPermissions.allow_receipt_images);
  /** One voucher however often it is sent again (a repeat after a fund's refusal keeps it). */
  private readonly clientUuid = uuidV4();

  /** The methods that move money into a fund. */
  private readonly plainMethods = computed(() => {
    const allowed = this.settings.settings().receiptPaymentMethods.filter((m) => this.settings.isPaymentMethodAllowed(m) && m !== 'clearing' && m !== 'mixed');
    return allowed.length ? allowed : ['cash'];
  });
  /** A receipt may be paid by the client straight to one of the shop's suppliers. */
  private readonly clearingAllowed = computed(() => this.settings.isPaymentMethodAllowed('clearing'));
  /** The methods one line of a mixed receipt can take. */
  protected readonly lineMethods = computed(() => [...this.plainMethods(), ...(this.clearingAllowed() ? ['clearing'] : [])]);
  /** A receipt may also be a clearing, and mixed once two methods are there to mix. */
  protected readonly methods = computed(() => {
    const plain = this.plainMethods();
    if (this.type() !== 'receipt' || this.data.writeOff) return plain;
    return [...plain, ...(this.clearingAllowed() ? ['clearing'] : []), ...(plain.length >= 2 ? ['mixed'] : [])];
  });
  protected readonly lines = signal<MixedLine[]>([]);
  protected readonly mixed = computed(() => this.method() === 'mixed');
  /** A shop of several currencies takes a voucher in any of them, at a rate to its own. */
  protected readonly multiCurrency = computed(() => this.currencies.isMultiCurrencyEnabled() && !this.data.writeOff);
  protected readonly baseCode = this.currencies.baseCurrencyCode;
  protected readonly currencyCodes = computed(() => [this.baseCode(), ...this.currencies.activeSecondaryCurrencies().map((c) => c.currency_code).filter((c) => c !== this.baseCode())]);
  protected readonly cur = signal<VoucherCurrency>({ code: this.currencies.baseCurrencyCode(), rate: '', settleCurrency: null, settleRate: '', settled: '' });
  private readonly foreign = computed(() => this.multiCurrency() && !this.mixed() && this.cur().code !== this.baseCode());
  protected readonly amountDecimals = computed(() => (this.foreign() ? inputDecimals(this.currencies.decimalsFor(this.cur().code)) : this.data.decimals));
  /** What the voucher receives in the shop's currency: the amount at its rate, or the lines' sum of a mixed receipt. */
  protected readonly received = computed(() => {
    if (this.mixed()) return linesTotal(this.lines());
    const amount = this.amount() ?? 0;
    return this.foreign() ? baseValue(this.cur(), amount, { code: this.baseCode(), decimals: this.data.decimals }) : amount;
  });
  protected readonly fundList = computed(() => currencyFirst(fundsForMethod(this.data.funds, this.method()).list, this.foreign() ? this.cur().code : null));
  protected readonly showFunds = computed(() => this.method() !== 'clearing' && this.settings.settings().showFundsSelection !== false && this.fundList().length > 0);
  /** Whether the shop shows funds at all (a mixed receipt's lines each pick one). */
  private readonly fundsShown = computed(() => this.settings.settings().showFundsSelection !== false);
  protected readonly after = computed(() => balanceAfter(this.type(), this.balance, this.received(), this.type() === 'receipt' ? this.discount() ?? 0 : 0));
  protected readonly submitLabel = computed(() => {
    if (this.data.writeOff) return 'شطب';
    if (this.mixed()) return `تسجيل قبض متعدد ${this.money.format(moneyToText(this.received(), this.data.decimals))}`;
    return voucherSubmitLabel(this.type(), this.amount() ?? 0, this.type() === 'receipt' ? this.discount() ?? 0 : 0, (m) => this.fmtPaid(m));
  });
  protected readonly summary = computed(() => {
    if (this.data.writeOff) return `شطب ${this.money.format(moneyToText(this.discount() ?? 0, this.data.decimals))} من دين ${this.name}؟ يُقيَّد خسارةً ولا يُلغى إلا بإلغاء السند.`;
    return `${this.submitLabel()} — ${this.methodLabel(this.method())} — ${this.money.formatDate(this.date(), { calendarType: 'gregorian' })}`;
  });

  constructor() {
    this.fund.set(fundsForMethod(this.data.funds, this.method()).preferred?.id ?? '');
    if (this.clearingAllowed() && !this.data.writeOff) void this.targets.load();
    if (this.multiCurrency() && !this.currencies.loaded()) this.currencies.loadCurrencies().catch(() => undefined);
  }

  protected patchCur(change: Partial<VoucherCurrency>): void {
    this.cur.update((c) => ({ ...c, ...change }));
  }

  protected setCurrency(code: string): void {
    this.patchCur({ code, rate: code === this.baseCode() ? '' : this.currencies.rateFor(code) ?? '', settleCurrency: this.cur().settleCurrency === code ? '' : this.cur().settleCurrency });
    // A fund of the payment's currency is proposed when there is one.
    const own = this.fundList().find((f) => f.currency === code);
    if (own) this.fund.set(own.id);
  }

  protected toggleSettle(on: boolean): void {
    this.patchCur({ settleCurrency: on ? '' : null, settleRate: '', settled: '' });
  }

  protected setSettleCurrency(code: string): void {
    this.patchCur({ settleCurrency: code, settleRate: code && code !== this.baseCode() ? this.currencies.rateFor(code) ?? '' : '' });
  }

  protected fileOf(event: Event): File | null {
    return (event.target as HTMLInputElement).files?.[0] ?? null;
  }

  /** An amount in the currency the voucher is paid in. */
  private fmtPaid(m: Thousandths): string {
    return this.foreign() ? this.money.formatForCurrency(moneyToText(m, this.amountDecimals()), this.cur().code) : this.money.format(moneyToText(m, this.data.decimals));
  }

  protected methodLabel(m: string): string {
    return METHOD_LABELS[m] ?? m;
  }

  private defaultMethod(): string {
    const preferred = this.settings.settings().defaultReceiptPaymentMethod;
    return preferred && preferred !== 'clearing' && preferred !== 'mixed' ? preferred : 'cash';
  }

  protected setType(type: VoucherType): void {
    this.type.set(type);
    if (type === 'payment' && (this.mixed() || this.method() === 'clearing')) this.setMethod('cash');
    const outstanding = type === 'payment' ? -this.balance : this.balance;
    this.amount.set(outstanding > 0 ? outstanding : null);
  }

  protected setMethod(method: string): void {
    this.method.set(method);
    this.fund.set(fundsForMethod(this.data.funds, method).preferred?.id ?? '');
    if (method === 'mixed' && !this.lines().length) this.addLine();
  }

  protected fundsFor(method: string): Fund[] {
    return fundsForMethod(this.data.funds, method).list;
  }

  protected addLine(): void {
    const used = new Set(this.lines().map((l) => l.method));
    const method = this.lineMethods().find((m) => !used.has(m)) ?? this.lineMethods()[0];
    const amount = proposedAmount(this.balance, this.discount() ?? 0, this.lines(), this.data.decimals);
    this.lines.update((l) => [...l, { method, amount: amount > 0 ? amount : null, fund: fundsForMethod(this.data.funds, method).preferred?.id ?? '', reference: '' }]);
  }

  protected patchLine(index: number, change: Partial<MixedLine>): void {
    this.lines.update((list) => list.map((l, i) => (i === index ? { ...l, ...change } : l)));
  }

  protected setLineMethod(index: number, method: string): void {
    this.patchLine(index, { method, fund: fundsForMethod(this.data.funds, method).preferred?.id ?? '' });
  }

  protected removeLine(index: number): void {
    this.lines.update((list) => list.filter((_, i) => i !== index));
  }

  private check(): string | null {
    const amount = this.amount() ?? 0;
    const discount = this.type() === 'receipt' ? this.discount() ?? 0 : 0;
    if (this.data.writeOff) {
      if (!(discount > 0)) return 'أدخل مبلغ الشطب.';
      if (discount > this.balance) return 'لا يمكن شطب أكثر من رصيد الزبون.';
      return null;
    }
    if (this.mixed()) return mixedProblem(this.lines(), this.requireAccount());
    if (this.multiCurrency()) {
      const problem = currencyProblem(this.cur(), this.baseCode());
      if (problem) return problem;
    }
    if (this.type() === 'payment' && !(amount > 0)) return 'أدخل المبلغ المصروف.';
    if (this.method() === 'clearing') {
      if (!(amount > 0)) return CLEARING_NEEDS_AMOUNT;
      const problem = clearingFieldsError({ ...this.clearing(), requireAccount: this.requireAccount() });
      if (problem) return problem;
    }
    if (this.type() === 'receipt' && !(amount + discount > 0)) return 'أدخل مبلغ القبض أو الخصم.';
    return null;
  }

  private body(autoFeed: boolean): Row {
    const d = this.data.decimals;
    const writeOff = this.data.writeOff === true;
    const body: Row = {
      client: this.data.client['id'], transaction_type: this.type(),
      amount: moneyToText(writeOff ? 0 : this.amount() ?? 0, this.amountDecimals()),
      discount: moneyToText(this.type() === 'receipt' ? this.discount() ?? 0 : 0, d),
      payment_method: writeOff ? 'cash' : this.method(),
      fund: writeOff || !this.showFunds() ? null : this.fund() || null,
      payment_date: new Date(`${this.date()}T12:00:00`).toISOString(),
    };
    if (writeOff) body['is_write_off'] = true;
    const notes = this.notes().trim() || (writeOff ? WRITE_OFF_NOTE : '');
    if (notes) body['notes'] = notes;
    if (this.method() === 'clearing') Object.assign(body, clearingVoucherFields(this.clearing()));
    else if (this.method() !== 'cash' && this.reference().trim()) body['reference_number'] = this.reference().trim();
    if (this.multiCurrency()) {
      Object.assign(body, currencyFields(this.cur(), this.amount() ?? 0, this.amountDecimals(), { code: this.baseCode(), decimals: d }, (c) => this.currencies.decimalsFor(c)));
    }
    if (autoFeed) body['auto_feed'] = true;
    return body;
  }

  private mixedBody(): Row {
    return mixedBody({
      client: this.data.client['id'], discount: this.discount() ?? 0, date: this.date(), notes: this.notes(), lines: this.lines(),
      showFunds: this.fundsShown(), decimals: this.data.decimals,
    });
  }

  /** The voucher as saved: its serial (none while it waits on the device), amounts, method, fund or clearing, balances. */
  private async printVoucher(saved: Row, discount: Thousandths): Promise<void> {
    const pending = saved['is_pending_sync'] === true || String(saved['id'] ?? '').startsWith('offline-');
    const user = this.auth.currentUser();
    const d = this.amountDecimals();
    await this.printer.printVoucher({
      type: this.type(), party: 'client', partyName: this.name, serial: pending ? '' : String(saved['serial'] ?? ''), pendingSync: pending,
      date: saved['payment_date'] ?? new Date().toISOString(), method: this.method(),
      fundName: this.showFunds() ? this.data.funds.find((f) => f.id === this.fund())?.name ?? '' : '',
      ...(this.method() === 'clearing' ? { clearingSummary: clearingSummary(this.clearing()) } : {}),
      externalReference: saved['reference_number'] ?? '', amount: moneyToText(this.mixed() ? this.received() : this.amount() ?? 0, this.mixed() ? this.data.decimals : d),
      discount: moneyToText(discount, this.data.decimals), notes: this.notes().trim(), createdBy: user?.full_name || user?.username || '',
      balanceBefore: saved['balance_before'] ?? moneyToText(this.balance, this.data.decimals),
      ...(saved['balance_after'] !== undefined && saved['balance_after'] !== null ? { balanceAfter: saved['balance_after'] } : {}),
    }).catch(() => this.notices.error('تعذّرت طباعة السند'));
  }

  /** A clearing receipt made the supplier's payment voucher on the server: offer to open it. */
  private async offerSupplierVoucher(saved: Row): Promise<void> {
    const payments = Array.isArray(saved['payments']) ? (saved['payments'] as Row[]) : [saved];
    const linked = payments.map((p) => (p['clearing_info'] ?? null) as Row | null).find((i) => i?.['supplier_payment_id']);
    if (!linked) return;
    const answer = await this.confirm.ask({
      title: 'سند صرف المورد', message: `سُجّلت المقاصة في حساب المورد «${String(linked['supplier_name'] ?? '')}» بسند صرف رقم ${String(linked['supplier_payment_serial'] ?? '')}.`,
      type: 'info', confirmLabel: 'فتح سند المورد', cancelLabel: 'إغلاق',
    });
    if (answer.choice === 'confirm') this.preview.open('supplier_payment', linked['supplier_payment_id']);
  }

  async submit(): Promise<void> {
    if (this.busy()) return;
    const problem = this.check();
    this.error.set(problem);
    if (problem) return;
    if (!this.confirming() && (this.data.writeOff || this.settings.settings().confirmPayments)) {
      this.confirming.set(true);
      return;
    }
    this.busy.set(true);
    try {
      const discount = this.type() === 'receipt' ? this.discount() ?? 0 : 0;
      const fund = this.mixed() ? null : { id: this.fund(), name: this.data.funds.find((f) => f.id === this.fund())?.name };
      const saved = await this.shortfall.save((a) => {
        const body = { ...(this.mixed() ? this.mixedBody() : this.body(a.autoFeed)), client_uuid: this.clientUuid, ...(a.autoFeed ? { auto_feed: true } : {}) };
        return this.mixed()
          ? this.vouchers.createMixedPayment(body, mixedImage(this.lines()), a.repeat)
          : this.vouchers.createPayment(body, this.method() === 'clearing' ? this.image() : null, a.repeat);
      }, fund);
      if (saved === undefined) return;
      // Queued while online (a local-first shop), the drain sends it at once: only a voucher waiting for the connection warns.
      const queued = saved['is_pending_sync'] === true && !this.reach.isOnline();
      const amount = this.mixed() ? this.received() : this.amount() ?? 0;
      if (this.mixed()) {
        const total = this.money.format(moneyToText(amount, this.data.decimals));
        if (queued) this.notices.warning(`حُفظ قبض متعدد ${total} على الجهاز — يُرفع حين يعود الاتصال`);
        else this.notices.success(`تم تسجيل قبض متعدد ${total} ✓`);
      } else if (this.data.writeOff) this.notices.success(`شُطب ${this.money.format(moneyToText(discount, this.data.decimals))} من دين ${this.name} ✓`);
      else if (queued) this.notices.warning(voucherSavedText(this.type(), amount, discount, true, (m) => this.fmtPaid(m)));
      else this.notices.success(voucherSavedText(this.type(), amount, discount, false, (m) => this.fmtPaid(m)));
      this.ref.close(saved);
      if (this.printAfter() && !this.data.writeOff) void this.printVoucher(saved, discount);
      void this.offerSupplierVoucher(saved);
    } catch (e) {
      this.error.set(e instanceof ShortfallError ? e.message : serverMessage(e, ['amount', 'discount', 'client'], 'فشل تسجيل السند'));
    } finally {
      this.busy.set(false);
    }
  }
}
