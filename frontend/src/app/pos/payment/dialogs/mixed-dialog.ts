import { MoneyTextPipe } from '../../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals, Thousandths, addMoney, quantize, subtractMoney } from '../../../core/money';
import { CurrencyConfigService } from '../../../core/regional/currency-config.service';
import { Fund } from '../../../domain/payment/pos-payment.service';
import { KitDialogFrame, KitDialogService, KitFormField, KitMoneyInput } from '../../../shared';
import { ClientDialog, ClientDialogData } from '../../client-panel/client-dialog';
import { ClientPickerData, ClientPickerDialog, ClientPickerResult } from '../../client-panel/client-picker-dialog';
import { TillClient, TillClients } from '../../../domain/clients/till-clients';
import { ClearingTarget, ClearingValue, EMPTY_CLEARING } from '../../../domain/payment/clearing-fields';
import { ClearingFieldsComponent } from '../../../domain/payment/clearing-fields.component';
import { ClearingPart, ForeignTender, MixedAllocation, MixedParts, allocateMixed, mixedBlocker } from '../mixed-allocation';

export interface MixedDialogData {
  total: Thousandths;
  decimals: MoneyDecimals;
  /** The sale's client, null for the walk-in customer. */
  client: TillClient | null;
  /** The cashier may choose another client here, and make a new one with `canCreateClient`. */
  chooseClient?: boolean;
  canCreateClient?: boolean;
  /** Other currencies a part may be paid in, with their rate to the invoice currency. */
  foreignCurrencies: { code: string; rate: string }[];
  /** The cashier may take client payments: a surplus may then go to the client's account. */
  canReceivePayment: boolean;
  /** Parts paid to the shop's suppliers, where the shop takes clearing: the suppliers offered and the shop's rules for them. */
  clearing?: { targets: readonly ClearingTarget[]; requireAccount: boolean; scope: 'all' | 'selected' } | null;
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
  /** The client chosen in the dialog (the one it opened with when untouched). */
  client: TillClient | null;
}

/** The splits offered besides typing the parts: half cash and half transfer (the start), half cash and half card, the rest on account. */
export type MixedPreset = 'cash_transfer' | 'cash_card' | 'account';

/** A mixed payment: cash, card, transfer, a foreign tender, parts paid to suppliers and the client's account. */
@Component({
  selector: 'app-pos-mixed-dialog',
  imports: [MoneyTextPipe, FormsModule, KitDialogFrame, KitFormField, KitMoneyInput, ClearingFieldsComponent],
  template: `
    <kit-dialog-frame title="دفع مختلط" size="wide" testId="mixed-dialog">
      <p class="pay-total">المطلوب <b data-testid="mixed-total">{{ data.total | moneyText: data.decimals }}</b></p>
      <div class="mixed-client">
        الزبون <b data-testid="mixed-client">{{ client()?.name ?? 'زبون نقدي عام' }}</b>
        @if (data.chooseClient) {
          <button type="button" class="btn btn--small" data-testid="mixed-client-pick" (click)="pickClient()">اختيار زبون</button>
          @if (client()) { <button type="button" class="btn btn--small" data-testid="mixed-client-remove" (click)="setClient(null)">إزالة الزبون</button> }
          @if (data.canCreateClient) { <button type="button" class="btn btn--small" data-testid="mixed-client-new" (click)="newClient()">+ زبون جديد</button> }
        }
      </div>
      <div class="mixed-presets">
        <button type="button" class="btn btn--small" data-testid="mixed-preset-cash_transfer" (click)="preset('cash_transfer')">نصف نقدي ونصف تحويل</button>
        <button type="button" class="btn btn--small" data-testid="mixed-preset-cash_card" (click)="preset('cash_card')">نصف نقدي ونصف بطاقة</button>
        <button type="button" class="btn btn--small" data-testid="mixed-preset-account" [disabled]="!client()" (click)="preset('account')">الباقي على الحساب</button>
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
          <p class="mixed-foreign-base">= <b data-testid="mixed-foreign-base">{{ foreignBase() | moneyText: data.decimals }}</b></p>
        </div>
      }
      @if (data.clearing; as c) {
        @for (line of clearing(); track line.key; let i = $index) {
          <fieldset class="mixed-clearing" [attr.data-testid]="'mixed-clearing-' + i">
            <legend>مقاصة لمورد</legend>
            <kit-form-field label="مبلغ المقاصة">
              <kit-money-input [testId]="'mixed-clearing-amount-' + i" [decimals]="data.decimals" [value]="line.amount" (valueChange)="patchClearing(line.key, { amount: $event })" />
            </kit-form-field>
            <app-clearing-fields [targets]="c.targets" [requireAccount]="c.requireAccount" [scope]="c.scope" [value]="line.value" (valueChange)="patchClearing(line.key, { value: $event })" />
            <button type="button" class="btn btn--small" [attr.data-testid]="'mixed-clearing-remove-' + i" (click)="removeClearing(line.key)">حذف سطر المقاصة</button>
          </fieldset>
        }
        <button type="button" class="btn btn--small" data-testid="mixed-clearing-add" (click)="addClearing()">+ مقاصة لمورد</button>
      }
      <p class="mixed-status">
        المتبقي <b data-testid="mixed-remaining">{{ allocation().remaining | moneyText: data.decimals }}</b>
        · الفائض <b data-testid="mixed-surplus">{{ allocation().surplus | moneyText: data.decimals }}</b>
      </p>
      @if (allocation().surplus > 0 && surplusToAccountAllowed()) {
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
    .mixed-client { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; margin-bottom: 8px; }
    .mixed-clearing { border: 1px solid var(--k-line); border-radius: 10px; margin: 0 0 8px; padding: 4px 10px 8px; }
    .mixed-clearing app-clearing-fields { display: grid; grid-template-columns: repeat(auto-fill, minmax(200px, 1fr)); gap: 0 12px; }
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
  private readonly dialogs = inject(KitDialogService);
  private readonly clients = inject(TillClients);
  private readonly currency = inject(CurrencyConfigService);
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
  protected readonly client = signal<TillClient | null>(this.data.client);
  /** The clearing lines being typed; a key keeps each line's fields as lines before it go. */
  protected readonly clearing = signal<{ key: number; amount: Thousandths | null; value: ClearingValue }[]>([]);
  private clearingKeys = 0;
  protected readonly surplusToAccountAllowed = computed(() => this.data.canReceivePayment && this.client() !== null);
  protected readonly fundParts = [
    { key: 'cash', label: 'صندوق النقدي' }, { key: 'card', label: 'حساب البطاقة' }, { key: 'transfer', label: 'حساب التحويل' },
  ] as const;
  protected readonly toAccount = computed(() => this.surplusToAccountAllowed() && this.surplusToAccount() && this.allocation().surplus > 0);

  protected readonly parts = computed<MixedParts>(() => {
    const foreign: ForeignTender[] = this.foreignAmount()
      ? [{ currency: this.foreignCode(), rate: String(this.foreignRate()).trim(), foreignAmount: this.foreignAmount() ?? 0, method: 'cash', fund: null }]
      : [];
    const clearing: ClearingPart[] = this.clearing().map((l) => ({ amount: l.amount ?? 0, value: l.value }));
    return { cash: this.cash() ?? 0, card: this.card() ?? 0, transfer: this.transfer() ?? 0, credit: this.credit() ?? 0, foreign, clearing };
  });
  protected readonly allocation = computed(() => allocateMixed(this.parts(), this.data.total, this.data.decimals));
  protected readonly foreignBase = computed<Thousandths>(() => this.allocation().foreignInInvoice.at(0) ?? 0);
  protected readonly blocker = computed(() => mixedBlocker(this.parts(), this.allocation(), this.client() !== null, this.data.decimals, !!this.data.clearing?.requireAccount));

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

  /** A preset split: half cash (to cents of the invoice) and the rest by transfer or card (the other parts emptied), or what is left on the client's account. */
  protected preset(kind: MixedPreset): void {
    if (kind === 'account') return this.credit.set(addMoney(this.credit() ?? 0, this.allocation().remaining));
    const half = quantize(Math.floor(this.data.total / 2), this.data.decimals);
    this.cash.set(half);
    this.card.set(kind === 'cash_card' ? subtractMoney(this.data.total, half) : null);
    this.transfer.set(kind === 'cash_transfer' ? subtractMoney(this.data.total, half) : null);
    this.credit.set(null);
    this.foreignAmount.set(null);
    this.clearing.set([]);
  }

  /** A client chosen fills an empty amount on account with what is left; without a client nothing stays on account. */
  protected setClient(client: TillClient | null): void {
    this.client.set(client);
    if (!client) {
      this.credit.set(null);
      this.surplusToAccount.set(false);
    } else if (!this.credit() && this.allocation().remaining > 0) {
      this.credit.set(this.allocation().remaining);
    }
  }

  protected async pickClient(): Promise<void> {
    const r = await this.dialogs.open<ClientPickerResult, ClientPickerData>(ClientPickerDialog, {
      query: '', current: this.client(), decimals: this.data.decimals, canCreate: false,
    });
    if (r) this.setClient(r.client);
  }

  protected async newClient(): Promise<void> {
    const saved = await this.dialogs.open<TillClient, ClientDialogData>(ClientDialog, {
      client: null, currency: this.currency.symbol() || this.currency.currencyCode(), decimals: this.data.decimals,
      phoneRequiredText: 'رقم الهاتف إلزامي حسب إعدادات المتجر',
    });
    if (!saved) return;
    this.clients.put(saved);
    this.setClient(saved);
  }

  protected addClearing(): void {
    this.clearing.update((list) => [...list, { key: ++this.clearingKeys, amount: null, value: EMPTY_CLEARING }]);
  }

  protected patchClearing(key: number, p: { amount?: Thousandths | null; value?: ClearingValue }): void {
    this.clearing.update((list) => list.map((l) => (l.key === key ? { ...l, ...p } : l)));
  }

  protected removeClearing(key: number): void {
    this.clearing.update((list) => list.filter((l) => l.key !== key));
  }

  protected confirm(): void {
    if (this.blocker() !== null) return;
    this.ref.close({
      parts: this.parts(), allocation: this.allocation(), returnReference: this.returnReference().trim(), surplusToAccount: this.toAccount(), funds: this.funds(),
      client: this.client(),
    });
  }
}
