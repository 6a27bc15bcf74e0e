import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { serverMessage } from '../../domain/parties/party-store';
import { VoucherService } from '../../domain/parties/voucher.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../shared';
import { Fund } from '../../domain/payment/pos-payment.service';
import { ClearingValue, EMPTY_CLEARING, clearingFieldsError, clearingSummary, clearingVoucherFields } from '../../domain/payment/clearing-fields';
import { ClearingFieldsComponent } from '../../domain/payment/clearing-fields.component';
import { ClearingTargetsService } from '../../domain/payment/clearing-targets.service';
import { correctedNow } from '../../domain/sales/sale.service';
import { TillClient } from '../../domain/clients/till-clients';
import { RetryUuid } from '../till/retry-uuid';
import { debtOf, quickPayLabel, quickPayProblem, quickPaySaved, remainingAfter } from './quick-pay';

export interface QuickPayData {
  client: TillClient;
  bankFunds: Fund[];
  decimals: MoneyDecimals;
  cashier: string;
}

/** What the till learns from a recorded payment: how much left the balance. */
export interface QuickPayResult {
  settled: Thousandths;
  balanceAfter: string | null;
}

type Method = 'cash' | 'bank' | 'clearing';

/** The client's quick debt payment at the counter: a receipt voucher, printed once the server (or the device) has it. */
@Component({
  selector: 'app-pos-quick-pay',
  imports: [MoneyTextPipe, FormsModule, KitDialogFrame, KitFormField, KitMoneyInput, ClearingFieldsComponent],
  template: `
    <kit-dialog-frame title="سداد ذمة الزبون السريع" testId="quick-pay-dialog" size="wide">
      <p class="qp-sub">تسجيل سند قبض لحساب: <b>{{ data.client.name }}</b></p>
      <p class="qp-debt">الرصيد الحالي المستحق: <b data-testid="quick-pay-debt">{{ debt | moneyText: data.decimals }}</b></p>
      <div class="qp-row">
        <kit-form-field label="المبلغ المقبوض">
          <kit-money-input testId="quick-pay-amount" [decimals]="data.decimals" [allowNegative]="true" [(value)]="amount" />
        </kit-form-field>
        <kit-form-field label="خصم (اختياري)">
          <kit-money-input testId="quick-pay-discount" [decimals]="data.decimals" [allowNegative]="true" [(value)]="discount" />
        </kit-form-field>
      </div>
      <div class="qp-methods" role="group" aria-label="طريقة القبض">
        <button type="button" class="btn btn--small" data-testid="quick-pay-cash" [attr.aria-pressed]="method() === 'cash'" (click)="method.set('cash')">نقداً (في درج الوردية)</button>
        @if (data.bankFunds.length) {
          <button type="button" class="btn btn--small" data-testid="quick-pay-bank" [attr.aria-pressed]="method() === 'bank'" (click)="method.set('bank')">حوالة بنكية / محفظة</button>
        }
        @if (clearingAllowed) {
          <button type="button" class="btn btn--small" data-testid="quick-pay-clearing" [attr.aria-pressed]="method() === 'clearing'" (click)="method.set('clearing')">مقاصة لمورد</button>
        }
      </div>
      @if (method() === 'clearing') {
        <app-clearing-fields [targets]="targets.targets()" [requireAccount]="requireAccount" [scope]="scope" [(value)]="clearing" />
        @if (allowImage) {
          <kit-form-field label="إشعار المقاصة">
            <input type="file" accept="image/*" data-testid="quick-pay-clearing-image" (change)="pickImage($event)" />
          </kit-form-field>
        }
      }
      @if (method() === 'bank') {
        <div class="qp-row">
          <kit-form-field label="الحساب البنكي">
            <select class="k-input" data-testid="quick-pay-fund" [ngModel]="fund()" (ngModelChange)="fund.set($event)">
              @for (f of data.bankFunds; track f.id) { <option [value]="f.id">{{ f.name }}</option> }
            </select>
          </kit-form-field>
          <kit-form-field label="رقم مرجع الحوالة البنكية:">
            <input class="k-input" data-testid="quick-pay-reference" [ngModel]="reference()" (ngModelChange)="reference.set($event)" />
          </kit-form-field>
        </div>
      }
      <kit-form-field label="ملاحظات">
        <input class="k-input" data-testid="quick-pay-notes" [ngModel]="notes()" (ngModelChange)="notes.set($event)" />
      </kit-form-field>
      <p class="qp-left"> المتبقي بعد السداد: <b data-testid="quick-pay-left">{{ left() | moneyText: data.decimals }}</b></p>
      @if (error()) { <p class="k-alert k-alert--error" role="alert" data-testid="quick-pay-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="quick-pay-submit" [disabled]="busy()" (click)="submit()">{{ label() }}</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .qp-sub, .qp-debt, .qp-left { margin: 0 0 8px; }
    .qp-row { display: grid; grid-template-columns: 1fr 1fr; gap: 10px; }
    .qp-methods { display: flex; gap: 6px; margin-bottom: 10px; }
    .qp-methods .btn[aria-pressed='true'] { border-color: var(--k-primary); background: var(--k-primary-soft); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class QuickPayDialog {
  protected readonly data = inject<QuickPayData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<QuickPayResult>>(DialogRef);
  private readonly vouchers = inject(VoucherService);
  private readonly documents = inject(DocumentPrinter);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  protected readonly targets = inject(ClearingTargetsService);
  private readonly retry = new RetryUuid();
  protected readonly clearingAllowed = this.settings.isPaymentMethodAllowed('clearing');
  protected readonly requireAccount = this.settings.settings().clearingRequireSupplierAccount;
  protected readonly scope = this.settings.settings().clearingSupplierScope;
  protected readonly allowImage = this.settings.settings().mediaPermissions.allow_receipt_images;
  protected readonly clearing = signal<ClearingValue>(EMPTY_CLEARING);
  private readonly image = signal<File | null>(null);
  private readonly balance = toThousandthsOr(this.data.client.balance ?? 0, 0);
  protected readonly debt = debtOf(this.balance);
  protected readonly amount = signal<number | null>(this.debt);
  protected readonly discount = signal<number | null>(null);
  protected readonly method = signal<Method>('cash');
  protected readonly fund = signal(String(this.data.bankFunds[0]?.id ?? ''));
  protected readonly reference = signal('');
  protected readonly notes = signal(`سداد ذمة الزبون: ${this.data.client.name}`);
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly left = computed(() => remainingAfter(this.debt, this.amount() ?? 0, this.discount() ?? 0));
  protected readonly label = computed(() => quickPayLabel(this.amount() ?? 0, this.discount() ?? 0, (t) => moneyToText(t, this.data.decimals)));

  constructor() {
    if (this.clearingAllowed) void this.targets.load();
  }

  protected pickImage(event: Event): void {
    this.image.set((event.target as HTMLInputElement).files?.[0] ?? null);
  }

  private fundName(): string {
    return this.data.bankFunds.find((f) => String(f.id) === this.fund())?.name ?? '';
  }

  protected async submit(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      await this.send();
    } finally {
      this.busy.set(false);
    }
  }

  private async send(): Promise<void> {
    const amount = this.amount() ?? 0;
    const discount = this.discount() ?? 0;
    const problem = quickPayProblem(this.debt, amount, discount, (t) => moneyToText(t, this.data.decimals));
    this.error.set(problem);
    if (problem) return;
    const bank = this.method() === 'bank';
    if (bank && !this.fund()) return void this.error.set('اختر الحساب البنكي.');
    const clearing = this.method() === 'clearing';
    const incomplete = clearing ? clearingFieldsError({ ...this.clearing(), requireAccount: this.requireAccount }) : null;
    if (incomplete) return void this.error.set(incomplete);
    const d = this.data.decimals;
    const notes = this.notes().trim() || 'سداد ذمة سريع من نقطة البيع (POS)';
    const after = this.balance - amount - discount;
    if (this.settings.settings().confirmPayments) {
      const answer = await this.confirm.ask({
        title: 'تأكيد سند القبض', message: `${this.data.client.name} — ${clearing ? clearingSummary(this.clearing()) : bank ? 'حوالة بنكية' : 'نقداً'}${bank && this.fundName() ? ` (${this.fundName()})` : ''}`,
        rows: [
          { label: 'المبلغ', value: moneyToText(amount, this.data.decimals), strong: true },
          ...(discount > 0 ? [{ label: 'الخصم', value: moneyToText(discount, this.data.decimals) }] : []),
          { label: 'الرصيد قبل', value: moneyToText(this.balance, this.data.decimals) }, { label: 'الرصيد بعد', value: moneyToText(after, this.data.decimals) },
          ...(this.reference().trim() ? [{ label: 'المرجع', value: this.reference().trim() }] : []),
          { label: 'ملاحظات', value: notes },
        ],
        confirmLabel: 'تأكيد', cancelLabel: 'تراجع',
      });
      if (answer.choice !== 'confirm') return;
    }
    const body: Record<string, unknown> = {
      client: this.data.client.id, transaction_type: 'receipt', amount: moneyToText(amount, d), discount: moneyToText(discount, d),
      payment_method: this.method(), fund: bank ? this.fund() : null, reference_number: bank ? this.reference().trim() : '', notes,
      payment_date: new Date(correctedNow(this.reach.clockOffsetMs())).toISOString(),
      ...(clearing ? { reference_number: '', ...clearingVoucherFields(this.clearing()) } : {}),
    };
    const { payment_date: _date, ...same } = body;
    body['client_uuid'] = this.retry.for(JSON.stringify(same));
    let saved: Record<string, unknown>;
    try {
      saved = await this.vouchers.createPayment(body, clearing ? this.image() : null);
    } catch (e) {
      this.sounds.play('error');
      this.error.set(serverMessage(e, ['error', 'amount', 'discount', 'fund'], 'فشل تسجيل سند القبض'));
      return;
    }
    this.retry.done();
    this.sounds.play('saved');
    this.notices.success(quickPaySaved(amount, discount, (t) => moneyToText(t, this.data.decimals)));
    const id = String(saved['id'] ?? '');
    const pending = id.startsWith('offline-');
    const balanceAfter = saved['balance_after'] !== undefined && saved['balance_after'] !== null ? String(saved['balance_after']) : null;
    void this.documents.printVoucher({
      type: 'receipt', party: 'client', partyName: this.data.client.name, serial: pending ? '' : String(saved['serial'] ?? ''), pendingSync: pending,
      date: saved['payment_date'] ?? body['payment_date'], method: this.method(), fundName: bank ? this.fundName() : '',
      ...(clearing ? { clearingSummary: clearingSummary(this.clearing()) } : {}),
      externalReference: body['reference_number'], amount: body['amount'], discount: body['discount'], notes, createdBy: this.data.cashier,
      balanceBefore: saved['balance_before'] ?? moneyToText(this.balance, d), ...(balanceAfter !== null ? { balanceAfter } : {}),
    }).catch(() => undefined);
    this.ref.close({ settled: amount + discount, balanceAfter });
  }
}
