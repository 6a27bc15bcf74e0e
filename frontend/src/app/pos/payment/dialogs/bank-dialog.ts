import { MoneyTextPipe } from '../../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, HostListener, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals, Thousandths } from '../../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { paidPartError } from '../../../domain/payment/split-lines';
import { Fund } from '../../../domain/payment/pos-payment.service';
import { bankFundKey, fundForKey } from '../fund-order';
import { isTextField } from '../../till/text-field';

export interface BankDialogData {
  method: 'card' | 'bank_transfer';
  total: Thousandths;
  decimals: MoneyDecimals;
  funds: Fund[];
  fund: string | number | null;
  /** The reference to start from (one taken from a bank notification). */
  reference?: string;
  hasClient: boolean;
}

export interface BankDialogResult {
  fund: string | number | null;
  reference: string;
  cardType: string;
  /** null: the whole total. */
  paid: Thousandths | null;
}

/** Card or bank transfer: the account, a reference and, optionally, a part paid (the rest on the client's account). */
@Component({
  selector: 'app-pos-bank-dialog',
  imports: [MoneyTextPipe, FormsModule, KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame [title]="data.method === 'card' ? 'الدفع بالبطاقة' : 'تحويل بنكي'" testId="bank-dialog">
      <p class="pay-total">المطلوب <b>{{ data.total | moneyText: data.decimals }}</b></p>
      <kit-form-field label="الحساب">
        <select class="k-input" data-testid="bank-fund" [ngModel]="fund()" (ngModelChange)="fund.set($event)">
          @for (f of data.funds; track f.id; let i = $index) { <option [ngValue]="f.id">{{ key(i) }} · {{ f.name }}</option> }
        </select>
      </kit-form-field>
      @if (data.method === 'card') {
        <kit-form-field label="نوع البطاقة">
          <select class="k-input" data-testid="card-type" [ngModel]="cardType()" (ngModelChange)="cardType.set($event)">
            <option value="visa">Visa</option><option value="mastercard">Mastercard</option><option value="other">أخرى</option>
          </select>
        </kit-form-field>
      }
      <kit-form-field label="رقم المرجع">
        <input class="k-input" dir="ltr" data-testid="bank-reference" [ngModel]="reference()" (ngModelChange)="reference.set($event)" />
      </kit-form-field>
      <kit-form-field label="المبلغ المدفوع" hint="اتركه فارغاً لدفع المبلغ كاملاً؛ الباقي يُسجَّل على حساب الزبون" [error]="blocker()">
        <kit-money-input testId="bank-paid" [decimals]="data.decimals" [(value)]="paid" />
      </kit-form-field>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="bank-confirm" [disabled]="blocker() !== null" (click)="confirm()">إتمام البيع</button>
        <button type="button" class="btn" (click)="ref.close()">رجوع</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.pay-total { font-size: 18px; margin: 4px 0 10px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankDialog {
  protected readonly data = inject<BankDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<BankDialogResult>>(DialogRef);
  protected readonly fund = signal(this.data.fund);
  protected readonly reference = signal(this.data.reference ?? '');
  protected readonly cardType = signal('visa');
  protected readonly paid = signal<number | null>(null);
  protected readonly blocker = computed(() => paidPartError(this.data.total, this.paid(), this.data.hasClient));

  protected key(index: number): string {
    return bankFundKey(index);
  }

  /** "/", "*", "-", "+" (then the position) pick a bank fund, outside the text fields. */
  @HostListener('keydown', ['$event'])
  protected pickFund(e: KeyboardEvent): void {
    if (isTextField(e.target) || e.ctrlKey || e.altKey || e.metaKey) return;
    const f = fundForKey(e.key, this.data.funds);
    if (!f) return;
    e.preventDefault();
    this.fund.set(f.id);
  }

  protected confirm(): void {
    if (this.blocker() !== null) return;
    this.ref.close({ fund: this.fund(), reference: this.reference().trim(), cardType: this.cardType(), paid: this.paid() });
  }
}
