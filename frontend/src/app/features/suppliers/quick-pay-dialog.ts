import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { FundShortfallResolver, ShortfallError } from '../funds/shortfall-resolver';
import { Fund, METHOD_LABELS, fundsForMethod } from '../parties/funds';
import { serverMessage } from '../parties/party-store';
import { VoucherService } from '../parties/voucher.service';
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
  imports: [KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit],
  template: `
    <kit-dialog-frame title="سند صرف للمورد: " [subject]="name" testId="quick-pay" size="wide">
      <p>المستحق للمورد: <strong data-testid="quick-pay-balance">{{ fmt(balance) }}</strong></p>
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
              @for (i of data.invoices; track i['id']) { <option [value]="i['id']">{{ i['reference'] || i['label'] }} — المتبقي {{ fmt(toMoney(i['remaining'])) }}</option> }
            </select>
          </kit-form-field>
        }
        <div class="p-row">
          @for (p of [25, 50, 100]; track p) { <button type="button" class="btn btn--small" [attr.data-testid]="'share-' + p" (click)="amount.set(share(p))">{{ p }}%</button> }
          <button type="button" class="btn btn--small" data-testid="share-rest" (click)="discount.set(rest())">الباقي خصم</button>
        </div>
        <div class="p-grid">
          <kit-form-field label="المبلغ"><kit-money-input testId="quick-pay-amount" [decimals]="data.decimals" [(value)]="amount" /></kit-form-field>
          <kit-form-field label="خصم"><kit-money-input testId="quick-pay-discount" [decimals]="data.decimals" [(value)]="discount" /></kit-form-field>
          <kit-form-field label="طريقة الدفع">
            <select class="k-input" data-testid="quick-pay-method" [value]="method()" (change)="setMethod($any($event.target).value)">
              @for (m of methods; track m) { <option [value]="m">{{ label(m) }}</option> }
            </select>
          </kit-form-field>
          <kit-form-field label="الصندوق">
            <select class="k-input" data-testid="quick-pay-fund" [value]="fund()" (change)="fund.set($any($event.target).value)">
              @for (f of fundList(); track f.id) { <option [value]="f.id">{{ f.name }}</option> }
            </select>
          </kit-form-field>
          @if (method() === 'check') {
            <kit-form-field label="رقم الشيك"><input class="k-input" data-testid="quick-pay-check" [value]="check()" (input)="check.set($any($event.target).value)" /></kit-form-field>
            <kit-form-field label="تاريخ الاستحقاق"><input class="k-input" type="date" [value]="due()" (change)="due.set($any($event.target).value)" /></kit-form-field>
          }
          <kit-form-field label="رقم المرجع"><input class="k-input" [value]="reference()" (input)="reference.set($any($event.target).value)" /></kit-form-field>
          <kit-form-field label="التاريخ"><input class="k-input" type="date" [value]="date()" (change)="date.set($any($event.target).value)" /></kit-form-field>
          <kit-form-field label="ملاحظات"><input class="k-input" data-testid="quick-pay-notes" [value]="notes()" (input)="notes.set($any($event.target).value)" /></kit-form-field>
        </div>
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="quick-pay-submit" [disabled]="busy()" kitSubmit (kitSubmit)="submit()">حفظ سند الصرف</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../parties/party-screens.css',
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

  constructor() {
    if (this.data.purchase && this.data.invoices.some((i) => String(i['id']) === String(this.data.purchase))) this.chooseInvoice(String(this.data.purchase));
  }

  protected toMoney(v: unknown): Thousandths {
    return toThousandthsOr(v, 0);
  }

  protected fmt(m: Thousandths): string {
    return this.money.format(moneyToText(m, this.data.decimals));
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
    this.fund.set(fundsForMethod(this.data.funds, m).preferred?.id ?? '');
  }

  private remaining(): Thousandths | null {
    const inv = this.data.invoices.find((i) => String(i['id']) === this.invoice());
    return inv ? toThousandthsOr(inv['remaining'], 0) : null;
  }

  submit(): void {
    if (this.busy()) return;
    const amount = this.amount() ?? 0;
    const discount = this.discount() ?? 0;
    const problem = quickPayProblem({ amount, discount, fund: this.fund(), remaining: this.remaining(), decimals: this.data.decimals, fmt: (m) => this.fmt(m) });
    this.error.set(problem);
    if (problem) return;
    const question = excessQuestion(amount, discount, this.balance, this.data.decimals, (m) => this.fmt(m));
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
    const body: Row = { supplier: this.data.supplier['id'], amount: moneyToText(amount, d), payment_method: this.method(), payment_date: new Date(`${this.date()}T12:00:00`).toISOString() };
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
      this.notices.success(supplierPaidText(this.amount() ?? 0, this.discount() ?? 0, (m) => this.fmt(m)));
      this.ref.close(saved);
    } catch (e) {
      this.excess.set(null);
      this.error.set(e instanceof ShortfallError ? e.message : serverMessage(e, ['amount', 'discount', 'supplier'], 'فشل تسجيل سند الصرف'));
    } finally {
      this.busy.set(false);
    }
  }
}
