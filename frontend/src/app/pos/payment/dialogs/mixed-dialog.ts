import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals, Thousandths, addMoney, moneyToText, quantize, subtractMoney } from '../../../core/money';
import { Fund } from '../pos-payment.service';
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
  /** The funds each part may go to, and the ones chosen to start with. */
  cashFunds: readonly Fund[];
  bankFunds: readonly Fund[];
  funds: PartFunds;
}

/** The fund of each part. */
export interface PartFunds {
  cash: string | number | null;
  card: string | number | null;
  transfer: string | number | null;
}

export interface MixedDialogResult {
  parts: MixedParts;
  allocation: MixedAllocation;
  returnReference: string;
  /** The surplus is kept on the client's account as receipts instead of paid back. */
  surplusToAccount: boolean;
  funds: PartFunds;
}

/** The splits offered besides typing the parts: half cash and half transfer (the start), half cash and half card, the rest on account. */
export type MixedPreset = 'cash_transfer' | 'cash_card' | 'account';

/** A mixed payment: cash, card, transfer, a foreign tender and the client's account. */
@Component({
  selector: 'app-pos-mixed-dialog',
  imports: [FormsModule, KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame title="دفع مختلط" size="wide" testId="mixed-dialog">
      <p class="pay-total">المطلوب <b data-testid="mixed-total">{{ text(data.total) }}</b></p>
      <div class="mixed-presets">
        <button type="button" class="btn btn--small" data-testid="mixed-preset-cash_transfer" (click)="preset('cash_transfer')">نصف نقدي ونصف تحويل</button>
        <button type="button" class="btn btn--small" data-testid="mixed-preset-cash_card" (click)="preset('cash_card')">نصف نقدي ونصف بطاقة</button>
        <button type="button" class="btn btn--small" data-testid="mixed-preset-account" [disabled]="!data.hasClient" (click)="preset('account')">الباقي على الحساب</button>
      </div>
      <div class="mixed-grid">
        <kit-form-field label="نقدي"><kit-money-input testId="mixed-cash" [decimals]="data.decimals" [(value)]="cash" /></kit-form-field>
        <kit-form-field label="بطاقة"><kit-money-input testId="mixed-card" [decimals]="data.decimals" [(value)]="card" /></kit-form-field>
        <kit-form-field label="تحويل"><kit-money-input testId="mixed-transfer" [decimals]="data.decimals" [(value)]="transfer" /></kit-form-field>
        <kit-form-field label="على الحساب"><kit-money-input testId="mixed-credit" [decimals]="data.decimals" [(value)]="credit" /></kit-form-field>
      </div>
      <div class="mixed-grid">
        @for (p of fundParts; track p.key) {
          <kit-form-field [label]="p.label">
            <select class="k-input" [attr.data-testid]="'mixed-fund-' + p.key" [ngModel]="fundOf(p.key)" (ngModelChange)="setFund(p.key, $event)">
              @for (f of p.key === 'cash' ? data.cashFunds : data.bankFunds; track f.id) { <option [ngValue]="f.id">{{ f.name }}</option> }
            </select>
          </kit-form-field>
        }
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
    .mixed-presets { display: flex; flex-wrap: wrap; gap: 6px; margin-bottom: 8px; }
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
  protected readonly funds = signal<PartFunds>({ ...this.data.funds });
  protected readonly fundParts = [
    { key: 'cash', label: 'صندوق النقدي' }, { key: 'card', label: 'حساب البطاقة' }, { key: 'transfer', label: 'حساب التحويل' },
  ] as const;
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

  protected fundOf(key: keyof PartFunds): string | number | null {
    return this.funds()[key];
  }

  protected setFund(key: keyof PartFunds, id: string | number | null): void {
    this.funds.update((f) => ({ ...f, [key]: id }));
  }

  /** A preset split: half cash (to cents of the invoice) and the rest by transfer or card, or what is left on the client's account. */
  protected preset(kind: MixedPreset): void {
    if (kind === 'account') return this.credit.set(addMoney(this.credit() ?? 0, this.allocation().remaining));
    const half = quantize(Math.floor(this.data.total / 2), this.data.decimals);
    this.cash.set(half);
    this.card.set(kind === 'cash_card' ? subtractMoney(this.data.total, half) : null);
    this.transfer.set(kind === 'cash_transfer' ? subtractMoney(this.data.total, half) : null);
    this.credit.set(null);
    this.foreignAmount.set(null);
  }

  protected confirm(): void {
    if (this.blocker() !== null) return;
    this.ref.close({
      parts: this.parts(), allocation: this.allocation(), returnReference: this.returnReference().trim(), surplusToAccount: this.toAccount(), funds: this.funds(),
    });
  }
}
