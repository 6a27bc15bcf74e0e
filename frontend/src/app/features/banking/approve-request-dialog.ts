import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ZERO, compare, toText, tryDecimal } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { FundRow } from '../../domain/funds/fund-row';
import { KitDialogFrame, KitFormField } from '../../shared';
import { paymentMethodFor } from './alert-rules';
import { BankingData, refusalText } from '../../domain/banking/banking-data';

type Row = Record<string, unknown>;

/** The fund a request is approved into: the suggested one, else the default bank fund, else the first bank fund. */
export function approvalFund(request: Row, funds: readonly FundRow[]): string | null {
  const active = funds.filter((f) => f.is_active !== false);
  const suggested = request['suggested_fund'];
  if (suggested !== null && suggested !== undefined && active.some((f) => f.id === String(suggested))) return String(suggested);
  const banks = active.filter((f) => f.fund_type === 'bank');
  return (banks.find((f) => (f as unknown as Row)['is_default']) ?? banks[0])?.id ?? null;
}

/** Approving a client's reported payment into a receipt voucher. */
@Component({
  selector: 'app-approve-request',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="قبول طلب السداد" testId="approve-request">
      <p>{{ request['client_name'] }} — {{ request['channel_label'] }}</p>
      <kit-form-field label="المبلغ الذي وصل فعلاً" [required]="true">
        <input class="k-input" inputmode="decimal" data-testid="approve-amount" [value]="amount()" (input)="amount.set($any($event.target).value)" />
      </kit-form-field>
      <kit-form-field label="الصندوق الذي وصل إليه المبلغ" [required]="true">
        <select class="k-input" data-testid="approve-fund" (change)="fund.set($any($event.target).value || null)">
          <option value="">—</option>
          @for (f of funds; track f.id) { <option [value]="f.id" [selected]="f.id === fund()">{{ f.fund_name }}</option> }
        </select>
      </kit-form-field>
      <kit-form-field label="المرجع"><input class="k-input" [value]="reference()" (input)="reference.set($any($event.target).value)" /></kit-form-field>
      <kit-form-field label="ملاحظة"><input class="k-input" [value]="notes()" (input)="notes.set($any($event.target).value)" /></kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="approve-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="approve-save" [disabled]="busy()" (click)="save()">تسجيل سند القبض</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ApproveRequestDialog {
  protected readonly ref = inject(DialogRef);
  private readonly input = inject<{ request: Row; funds: FundRow[] }>(DIALOG_DATA);
  private readonly data = inject(BankingData);
  private readonly notices = inject(NoticeService);
  protected readonly request = this.input.request;
  protected readonly funds = this.input.funds.filter((f) => f.is_active !== false);
  protected readonly amount = signal(String(this.request['amount'] ?? ''));
  protected readonly fund = signal<string | null>(approvalFund(this.request, this.input.funds));
  protected readonly reference = signal(String(this.request['reference'] ?? ''));
  protected readonly notes = signal(`سداد عبر رابط الزبون — ${String(this.request['channel_label'] ?? '')}`);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  async save(): Promise<void> {
    if (this.busy()) return;
    const a = tryDecimal(this.amount().trim());
    if (!this.amount().trim() || !a || compare(a, ZERO) <= 0) { this.error.set('أدخل المبلغ الذي وصل فعلاً.'); return; }
    const fund = this.funds.find((f) => f.id === this.fund());
    if (!fund) { this.error.set('اختر الصندوق الذي وصل إليه المبلغ.'); return; }
    this.busy.set(true);
    this.error.set(null);
    try {
      const r = await this.data.reviewRequest(this.request['id'], 'approve', {
        amount: toText(a, 2), fund: fund.id, payment_method: paymentMethodFor(fund), notes: this.notes(), reference_number: this.reference(),
      });
      this.notices.success('سُجّل سند القبض', `${String(r['payment_serial'] ?? '')} على حساب ${String(r['client_name'] ?? '')}`);
      this.ref.close(r);
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر إتمام العملية.'));
    } finally {
      this.busy.set(false);
    }
  }
}
