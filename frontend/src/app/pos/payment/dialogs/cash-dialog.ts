import { MoneyTextPipe } from '../../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal, viewChild, afterNextRender } from '@angular/core';
import { MoneyDecimals, Thousandths, addMoney, fromNumber, subtractMoney, toThousandthsOr } from '../../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { FormsModule } from '@angular/forms';
import { BankReturn } from '../cash-lines';
import { TOLERANCE } from '../../../domain/payment/payment-line';
import { findCurrency } from '../../../core/regional/currency-table';
import { TenderChoice, TenderInvoice, exactTender, isForeignTender, quoteTender, tenderShort } from '../tender';

/** The currencies the cash may come in: shown when the invoice is foreign or the shop keeps other currencies. */
export interface CashTender {
  invoice: TenderInvoice;
  /** The base currency, the active secondary ones and the invoice currency, each with its drawer. */
  choices: (TenderChoice & { label: string; fundName: string })[];
}

export interface CashDialogData {
  total: Thousandths;
  decimals: MoneyDecimals;
  /** The total a "keep the change" would round up to, when the cart offers one. */
  upTarget: Thousandths | null;
  /** Where the change may go back by bank or wallet (the first is the default). */
  bankFunds?: { id: string | number; name: string }[];
  /** Opened as "cash + bank return": the change goes back by bank to start with. */
  changeByBank?: boolean;
  tender?: CashTender | null;
}

export interface CashDialogResult {
  received: Thousandths;
  change: Thousandths;
  keepChange: boolean;
  /** The change goes back by bank or wallet, not from the drawer. */
  bankReturn: BankReturn | null;
  /** The cash came in another currency than the invoice's: `received` is in that currency. */
  tender: TenderChoice | null;
  /** Its change goes back in the tender's currency rather than the base. */
  changeInTender: boolean;
}

const QUICK = [5, 10, 20, 50, 100, 200];

/** Cash: the amount received (the total to start with), quick notes, and the change. */
@Component({
  selector: 'app-pos-cash-dialog',
  imports: [MoneyTextPipe, FormsModule, KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame [title]="data.changeByBank ? 'كاش + ارجاع بنكي' : 'الدفع نقداً'" testId="cash-dialog">
      <p class="pay-total">المطلوب <b data-testid="cash-total">{{ data.total | moneyText: data.decimals }}</b>
        @if (foreign()) { <span class="muted" dir="ltr" data-testid="cash-total-tender">= {{ exact() | moneyText: receivedDecimals() }} {{ choice()!.code }}</span> }</p>
      @if (data.tender; as tender) {
        <kit-form-field label="عملة الدفع">
          <select class="k-input" data-testid="cash-tender-currency" [ngModel]="choice()?.code" (ngModelChange)="chooseTender($event)">
            @for (c of tender.choices; track c.code) { <option [value]="c.code">{{ c.label }}</option> }
          </select>
        </kit-form-field>
      }
      <kit-form-field [label]="foreign() ? 'المبلغ المستلَم (' + choice()!.code + ')' : 'المبلغ المستلَم'" [error]="insufficient() ? 'المبلغ المستلَم أقل من المطلوب' : null">
        <kit-money-input #received testId="cash-received" ariaLabel="المبلغ المستلَم" [decimals]="receivedDecimals()"
          [(value)]="receivedValue" (submitted)="confirm()" />
      </kit-form-field>
      <div class="pay-quick">
        @for (q of quick(); track q) {
          <button type="button" class="btn btn--small" [attr.data-testid]="'cash-quick-' + q" (click)="addQuick(q)">+{{ q }}</button>
        }
        <button type="button" class="btn btn--small" data-testid="cash-exact" (click)="receivedValue.set(exact())">المبلغ بالضبط</button>
        <button type="button" class="btn btn--small" data-testid="cash-clear" (click)="receivedValue.set(null)">مسح</button>
      </div>
      @if (quote(); as q) {
        <dl class="pay-tender" data-testid="cash-tender-report">
          <div><dt>عملة الدفع</dt><dd>{{ choice()!.code }}</dd></div>
          <div><dt>المبلغ بالعملة</dt><dd>{{ q.tenderAmount }}</dd></div>
          <div><dt>سعر الصرف</dt><dd>{{ q.exchangeRate }}</dd></div>
          <div><dt>المعادل بـ{{ data.tender!.invoice.base }}</dt><dd data-testid="cash-tender-base">{{ q.tenderBaseEquivalent }}</dd></div>
          <div><dt>الصندوق</dt><dd>{{ choice()!.fundName }}</dd></div>
        </dl>
        <p class="pay-change">الباقي للزبون <b data-testid="cash-change">{{ changeInTender() ? q.changeInTenderCurrency + ' ' + choice()!.code : q.changeInBase + ' ' + data.tender!.invoice.base }}</b></p>
        @if (choice()!.code !== data.tender!.invoice.base && toThousandths(q.changeInBase) > 0) {
          <label class="pay-return"><input type="checkbox" data-testid="cash-change-in-tender" [checked]="changeInTender()" (change)="changeInTender.set($any($event.target).checked)" />
            الباقي بعملة الدفع ({{ choice()!.code }})</label>
        }
      } @else {
        <p class="pay-change">الباقي للزبون <b data-testid="cash-change">{{ (change() > 0 ? change() : 0) | moneyText: data.decimals }}</b></p>
      }
      @if (!foreign() && bankFunds.length && change() > 0) {
        <label class="pay-return"><input type="checkbox" data-testid="cash-return-by-bank" [checked]="byBank()" (change)="byBank.set($any($event.target).checked)" />
          إرجاع الباقي بتحويل بنكي / محفظة</label>
        @if (byBank()) {
          <div class="pay-return-fields">
            <kit-form-field label="الحساب">
              <select class="k-input" data-testid="cash-return-fund" [ngModel]="returnFund()" (ngModelChange)="returnFund.set($event)">
                @for (f of bankFunds; track f.id) { <option [ngValue]="f.id">{{ f.name }}</option> }
              </select>
            </kit-form-field>
            <kit-form-field label="مرجع التحويل"><input class="k-input" dir="ltr" data-testid="cash-return-reference" [ngModel]="returnReference()" (ngModelChange)="returnReference.set($event)" /></kit-form-field>
          </div>
        }
      }
      @if (canKeepChange()) {
        <button type="button" class="btn btn--small" data-testid="cash-keep-change" (click)="confirm(true)">احتفظ بالباقي ({{ change() | moneyText: data.decimals }})</button>
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="cash-confirm" [disabled]="insufficient()" (click)="confirm()">إتمام البيع</button>
        <button type="button" class="btn" (click)="ref.close()">رجوع</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .pay-total, .pay-change { font-size: 18px; margin: 4px 0 10px; }
    .pay-quick { display: flex; flex-wrap: wrap; gap: 6px; margin-bottom: 10px; }
    .pay-return { display: flex; gap: 6px; align-items: center; margin-bottom: 8px; }
    .pay-return-fields { display: grid; grid-template-columns: 1fr 1fr; gap: 0 12px; }
    .pay-tender { margin: 0 0 8px; display: grid; grid-template-columns: 1fr 1fr; gap: 2px 16px; font-size: 14px; }
    .pay-tender div { display: flex; justify-content: space-between; gap: 8px; }
    .pay-tender dt { color: var(--k-muted); }
    .pay-tender dd { margin: 0; font-variant-numeric: tabular-nums; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CashDialog {
  protected readonly data = inject<CashDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<CashDialogResult>>(DialogRef);
  /** The currency the cash comes in; null without a choice (the invoice's). */
  protected readonly choice = signal<CashTender['choices'][number] | null>(
    this.data.tender?.choices.find((c) => c.code === this.data.tender!.invoice.currency) ?? null);
  protected readonly foreign = computed(() => { const c = this.choice(); return c !== null && isForeignTender(c, this.data.tender!.invoice); });
  protected readonly changeInTender = signal(false);
  protected readonly receivedDecimals = computed(() => (this.foreign() ? this.choice()!.decimals : this.data.decimals));
  protected readonly exact = computed(() => (this.foreign() ? exactTender(this.data.total, this.choice()!, this.data.tender!.invoice) : this.data.total));
  protected readonly quote = computed(() => (this.foreign() ? quoteTender(this.data.total, this.receivedValue() ?? 0, this.choice()!, this.data.tender!.invoice) : null));
  protected readonly quick = computed(() => findCurrency(this.choice()?.code ?? this.data.tender?.invoice.currency)?.quickCash ?? QUICK);
  protected readonly toThousandths = toThousandthsOr;
  protected readonly bankFunds = this.data.bankFunds ?? [];
  protected readonly byBank = signal(!!this.data.changeByBank && this.bankFunds.length > 0);
  protected readonly returnFund = signal<string | number | null>(this.bankFunds[0]?.id ?? null);
  protected readonly returnReference = signal('');
  protected readonly receivedValue = signal<number | null>(this.data.total);
  private readonly input = viewChild.required<KitMoneyInput>('received');
  protected readonly change = computed(() => subtractMoney(this.receivedValue() ?? 0, this.data.total));
  protected readonly insufficient = computed(() => {
    const q = this.quote();
    return (this.receivedValue() ?? 0) > 0 && (q ? tenderShort(q) : this.change() < -TOLERANCE);
  });
  protected readonly canKeepChange = computed(() =>
    !this.foreign() && this.data.upTarget !== null && this.change() > 0 && Math.abs(subtractMoney(this.receivedValue() ?? 0, this.data.upTarget)) <= 5);

  constructor() {
    afterNextRender(() => this.input().focus());
  }

  /** Another currency: the exact total in it to start with. */
  protected chooseTender(code: string): void {
    this.choice.set(this.data.tender?.choices.find((c) => c.code === code) ?? null);
    this.changeInTender.set(false);
    this.receivedValue.set(this.exact());
  }

  protected addQuick(q: number): void {
    this.receivedValue.set(addMoney(this.receivedValue() ?? 0, fromNumber(q)));
  }

  protected confirm(keepChange = false): void {
    if (this.insufficient()) return;
    if (this.foreign()) {
      const received = this.receivedValue() ?? this.exact();
      const change = toThousandthsOr(quoteTender(this.data.total, received, this.choice()!, this.data.tender!.invoice).changeInBase);
      return this.ref.close({ received, change, keepChange: false, bankReturn: null, tender: this.choice(), changeInTender: this.changeInTender() });
    }
    const received = this.receivedValue() ?? this.data.total;
    const change = keepChange ? 0 : Math.max(0, subtractMoney(received, this.data.total));
    const bankReturn = !keepChange && change > 0 && this.byBank() ? { fund: this.returnFund(), reference: this.returnReference().trim() } : null;
    this.ref.close({ received, change, keepChange, bankReturn, tender: null, changeInTender: false });
  }
}
