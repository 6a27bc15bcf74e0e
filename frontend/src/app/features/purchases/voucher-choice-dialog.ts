import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { KitDialogFrame } from '../../shared';
import { InvoiceVoucher } from './purchase-vouchers';

export interface VoucherChoiceData {
  vouchers: InvoiceVoucher[];
  /** The amount as the page shows it. */
  money: (v: string) => string;
}

/** Several vouchers paid one invoice: the user picks the one to show. */
@Component({
  selector: 'app-purchase-voucher-choice',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="data.vouchers.length + ' دفعات — اختر السند'" testId="voucher-choice">
      <ul class="vc__list">
        @for (v of data.vouchers; track $index) {
          <li><button type="button" class="vc__item" data-testid="voucher-option" (click)="ref.close(v)">
            <strong>{{ v.serial || 'سند' }}</strong><span>{{ v.date.slice(0, 10) }}</span><span class="num">{{ data.money(v.amount) }}</span><span class="muted">{{ v.notes }}</span>
          </button></li>
        }
      </ul>
      <div kitDialogActions><button type="button" class="btn" (click)="ref.close()">إلغاء</button></div>
    </kit-dialog-frame>
  `,
  styles: `
    .vc__list { list-style: none; margin: 0; padding: 0; display: flex; flex-direction: column; gap: 6px; }
    .vc__item { display: grid; grid-template-columns: 1fr auto auto; gap: 4px 12px; width: 100%; border: 1px solid var(--k-line); border-radius: 10px; background: none; padding: 8px 10px; font: inherit; cursor: pointer; text-align: start; }
    .vc__item:hover { background: var(--k-primary-soft); }
    .vc__item .muted { grid-column: 1 / -1; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class VoucherChoiceDialog {
  protected readonly data = inject<VoucherChoiceData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<InvoiceVoucher>>(DialogRef);
}
