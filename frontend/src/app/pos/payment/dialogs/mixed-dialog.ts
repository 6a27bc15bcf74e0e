import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals, Thousandths, moneyToText, quantize, subtractMoney } from '../../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { ForeignTender, MixedAllocation, MixedParts, allocateMixed, mixedBlocker } from '../mixed-allocation';

export interface MixedDialogData {
  total: Thousandths;
  decimals: MoneyDecimals;
  hasClient: boolean;
  /** Other currencies a part may be paid in, with their rate to the invoice currency. */
  foreignCurrencies: { code: string; rate: string }[];
  /** A surplus may go to the selected client's account (the cashier may take client payments). */
  surplusToAccountAllowed?: boolean;
}

export interface MixedDialogResult {
  parts: MixedParts;
  allocation: MixedAllocation;
  returnReference: string;
  /** The surplus is kept on the client's account as receipts instead of paid back. */
  surplusToAccount: boolean;
}

/** A mixed payment: cash, card, transfer, a foreign tender and the client's account. */
@Component({
  selector: 'app-pos-mixed-dialog',
  imports: [FormsModule, KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame title="دفع مختلط" size="wide" testId="mixed-dialog">
      <p class="pay-total">المطلوب <b data-testid="mixed-total">{{ text(data.total) }}</b></p>
      <div class="mixed-grid">
        <kit-form-field label="نقدي"><kit-money-input testId="mixed-cash" [decimals]="data.decimals" [(value)]="cash" /></kit-form-field>
        <kit-form-field label="بطاقة"><kit-money-input testId="mixed-card" [decimals]="data.decimals" [(value)]="card" /></kit-form-field>
        <kit-form-field label="تحويل"><kit-money-input testId="mixed-transfer" [decimals]="data.decimals" [(value)]="transfer" /></kit-form-field>
        <kit-form-field label="على الحساب"><kit-money-input testId="mixed-credit" [decimals]="data.decimals" [(value)]="credit" /></kit-form-field>
      </div>
      @if (data.foreignCurrencies.length) {
        <div class="mixed-grid">
          <kit-form-field label="عملة أجنبية">
            <select class="k-input" data-testid="mixed-foreign-currency" [ngModel]="foreignCode()" (ngModelChange)="pickCurrency($event)">
              @for (c of data.foreignCurrencies; track c.code) { <option [value]="c.code">{{ c.code }}</option> }
            </select>
          </kit-form-field>
          <kit-form-field label="سعر الصرف"><input class="k-input" dir="ltr" data-testid="mixed-foreign-rate" [ngModel]="foreignRate()" (ngModelChange)="foreignRate.set($event)" /></kit-form-field>
          <kit-form-field label="المبلغ بالعملة الأجنبية"><kit-money-input testId="mixed-foreign-amount" [decimals]="3" [(value)]="foreignAmount" /></kit-form-field>
          <p class="mixed-foreign-base">= <b data-testid="mixed-foreign-base">{{ text(foreignBase()) }}</b></p>
        </div>
      }
      <p class="mixed-status">
        المتبقي <b data-testid="mixed-remaining">{{ text(allocation().remaining) }}</b>
        · الفائض <b data-testid="mixed-surplus">{{ text(allocation().surplus) }}</b>
      </p>
      @if (allocation().surplus > 0 && data.surplusToAccountAllowed) {
        <label class="mixed-surplus-account"><input type="checkbox" data-testid="mixed-surplus-to-account" [checked]="surplusToAccount()"
          (change)="surplusToAccount.set($any($event.target).checked)" /> إضافة الفائض إلى حساب الزبون</label>
      }
      @if (allocation().surplus > 0 && !toAccount()) {
        <kit-form-field label="مرجع إرجاع الفائض بالتحويل"><input class="k-input" dir="ltr" data-testid="mixed-return-reference" [ngModel]="returnReference()" (ngModelChange)="returnReference.set($event)" /></kit-form-field>
      }
      @if (blocker(); as b) { <p class="k-alert k-alert--warning" data-testid="mixed-blocker">{{ b }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="mixed-confirm" [disabled]="blocker() !== null" (click)="confirm()">إتمام البيع</button>
        <button type="button" class="btn" (click)="ref.close()">رجوع</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .pay-total { font-size: 18px; margin: 4px 0 10px; }
    .mixed-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(150px, 1fr)); gap: 0 12px; }
    .mixed-foreign-base { align-self: center; }
    .mixed-status { margin: 4px 0 10px; }
    .mixed-surplus-account { display: flex; gap: 6px; align-items: center; margin-bottom: 8px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class MixedDialog {
  protected readonly data = inject<MixedDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<MixedDialogResult>>(DialogRef);
  // Half cash, half transfer to start with.
  protected readonly cash = signal<number | null>(quantize(Math.floor(this.data.total / 2), this.data.decimals));
  protected readonly card = signal<number | null>(null);
  protected readonly transfer = signal<number | null>(subtractMoney(this.data.total, this.cash() ?? 0));
  protected readonly credit = signal<number | null>(null);
  protected readonly foreignCode = signal(this.data.foreignCurrencies[0]?.code ?? '');
  protected readonly foreignRate = signal(this.data.foreignCurrencies[0]?.rate ?? '');
  protected readonly foreignAmount = signal<number | null>(null);
  protected readonly returnReference = signal('');
  protected readonly surplusToAccount = signal(false);
  protected readonly toAccount = computed(() => !!this.data.surplusToAccountAllowed && this.surplusToAccount() && this.allocation().surplus > 0);

  protected readonly parts = computed<MixedParts>(() => {
    const foreign: ForeignTender[] = this.foreignAmount()
      ? [{ currency: this.foreignCode(), rate: String(this.foreignRate()).trim(), foreignAmount: this.foreignAmount() ?? 0, method: 'cash', fund: null }]
      : [];
    return { cash: this.cash() ?? 0, card: this.card() ?? 0, transfer: this.transfer() ?? 0, credit: this.credit() ?? 0, foreign };
  });
  protected readonly allocation = computed(() => allocateMixed(this.parts(), this.data.total, this.data.decimals));
  protected readonly foreignBase = computed<Thousandths>(() => this.allocation().foreignInInvoice.at(0) ?? 0);
  protected readonly blocker = computed(() => mixedBlocker(this.parts(), this.allocation(), this.data.hasClient, this.data.decimals));

  protected text(t: Thousandths): string {
    return moneyToText(t, this.data.decimals);
  }

  protected pickCurrency(code: string): void {
    this.foreignCode.set(code);
    this.foreignRate.set(this.data.foreignCurrencies.find((c) => c.code === code)?.rate ?? '');
  }

  protected confirm(): void {
    if (this.blocker() !== null) return;
    this.ref.close({ parts: this.parts(), allocation: this.allocation(), returnReference: this.returnReference().trim(), surplusToAccount: this.toAccount() });
  }
}
