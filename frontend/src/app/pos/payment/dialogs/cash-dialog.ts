import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal, viewChild, afterNextRender } from '@angular/core';
import { MoneyDecimals, Thousandths, addMoney, fromNumber, moneyToText, subtractMoney } from '../../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { FormsModule } from '@angular/forms';
import { BankReturn } from '../cash-lines';
import { TOLERANCE } from '../payment-line';

export interface CashDialogData {
  total: Thousandths;
  decimals: MoneyDecimals;
  /** The total a "keep the change" would round up to, when the cart offers one. */
  upTarget: Thousandths | null;
  /** Where the change may go back by bank or wallet (the first is the default). */
  bankFunds?: { id: string | number; name: string }[];
  /** Opened as "cash + bank return": the change goes back by bank to start with. */
  changeByBank?: boolean;
}

export interface CashDialogResult {
  received: Thousandths;
  change: Thousandths;
  keepChange: boolean;
  /** The change goes back by bank or wallet, not from the drawer. */
  bankReturn: BankReturn | null;
}

const QUICK = [5, 10, 20, 50, 100, 200];

/** Cash: the amount received (the total to start with), quick notes, and the change. */
@Component({
  selector: 'app-pos-cash-dialog',
  imports: [FormsModule, KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame [title]="data.changeByBank ? 'كاش + ارجاع بنكي' : 'الدفع نقداً'" testId="cash-dialog">
      <p class="pay-total">المطلوب <b data-testid="cash-total">{{ text(data.total) }}</b></p>
      <kit-form-field label="المبلغ المستلَم" [error]="insufficient() ? 'المبلغ المستلَم أقل من المطلوب' : null">
        <kit-money-input #received testId="cash-received" ariaLabel="المبلغ المستلَم" [decimals]="data.decimals"
          [(value)]="receivedValue" (submitted)="confirm()" />
      </kit-form-field>
      <div class="pay-quick">
        @for (q of quick; track q) {
          <button type="button" class="btn btn--small" [attr.data-testid]="'cash-quick-' + q" (click)="addQuick(q)">+{{ q }}</button>
        }
        <button type="button" class="btn btn--small" data-testid="cash-exact" (click)="receivedValue.set(data.total)">المبلغ بالضبط</button>
        <button type="button" class="btn btn--small" data-testid="cash-clear" (click)="receivedValue.set(null)">مسح</button>
      </div>
      <p class="pay-change">الباقي للزبون <b data-testid="cash-change">{{ text(change() > 0 ? change() : 0) }}</b></p>
      @if (bankFunds.length && change() > 0) {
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
        <button type="button" class="btn btn--small" data-testid="cash-keep-change" (click)="confirm(true)">احتفظ بالباقي ({{ text(change()) }})</button>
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
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CashDialog {
  protected readonly data = inject<CashDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<CashDialogResult>>(DialogRef);
  protected readonly quick = QUICK;
  protected readonly bankFunds = this.data.bankFunds ?? [];
  protected readonly byBank = signal(!!this.data.changeByBank && this.bankFunds.length > 0);
  protected readonly returnFund = signal<string | number | null>(this.bankFunds[0]?.id ?? null);
  protected readonly returnReference = signal('');
  protected readonly receivedValue = signal<number | null>(this.data.total);
  private readonly input = viewChild.required<KitMoneyInput>('received');
  protected readonly change = computed(() => subtractMoney(this.receivedValue() ?? 0, this.data.total));
  protected readonly insufficient = computed(() => (this.receivedValue() ?? 0) > 0 && this.change() < -TOLERANCE);
  protected readonly canKeepChange = computed(() =>
    this.data.upTarget !== null && this.change() > 0 && Math.abs(subtractMoney(this.receivedValue() ?? 0, this.data.upTarget)) <= 5);

  constructor() {
    afterNextRender(() => this.input().focus());
  }

  protected text(t: Thousandths): string {
    return moneyToText(t, this.data.decimals);
  }

  protected addQuick(q: number): void {
    this.receivedValue.set(addMoney(this.receivedValue() ?? 0, fromNumber(q)));
  }

  protected confirm(keepChange = false): void {
    if (this.insufficient()) return;
    const received = this.receivedValue() ?? this.data.total;
    const change = keepChange ? 0 : Math.max(0, subtractMoney(received, this.data.total));
    const bankReturn = !keepChange && change > 0 && this.byBank() ? { fund: this.returnFund(), reference: this.returnReference().trim() } : null;
    this.ref.close({ received, change, keepChange, bankReturn });
  }
}
