import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { Thousandths, toThousandthsOr } from '../../../core/money';
import { KitDialogFrame, KitDialogService } from '../../../shared';
import { analyseDebt } from '../../client-panel/client-debt';

export interface DebtLimitDialogData {
  client: string;
  limit: string;
  current: string;
  invoice: string;
  projected: string;
  excess: string;
}

/** A credit sale that takes the client past the debt limit: the cashier confirms it. Answers true to go on. */
@Component({
  selector: 'app-pos-debt-limit-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="تنبيه: تجاوز سقف دين الزبون!" testId="debt-limit-dialog">
      <p class="k-dialog__text">العملية تتطلب إذن وتأكيد الكاشير</p>
      <dl class="debt">
        <div><dt>الزبون</dt><dd>{{ data.client }}</dd></div>
        <div><dt>سقف الدين المحدد:</dt><dd>{{ data.limit }}</dd></div>
        <div><dt>الدين الحالي:</dt><dd>{{ data.current }}</dd></div>
        <div><dt>مبلغ الفاتورة الحالية:</dt><dd>{{ data.invoice }}</dd></div>
        <div><dt>الدين المتوقع الجديد:</dt><dd data-testid="debt-projected">{{ data.projected }}</dd></div>
        <div class="debt__excess"><dt>مقدار تجاوز السقف:</dt><dd data-testid="debt-excess">{{ data.excess }}</dd></div>
      </dl>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="debt-continue" (click)="ref.close(true)">متابعة وتجاوز السقف</button>
        <button type="button" class="btn" (click)="ref.close(false)">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .debt { margin: 0 0 12px; display: flex; flex-direction: column; gap: 4px; }
    .debt div { display: flex; justify-content: space-between; gap: 12px; }
    .debt dd { margin: 0; font-variant-numeric: tabular-nums; }
    .debt__excess { color: var(--k-danger); font-weight: 800; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DebtLimitDialog {
  protected readonly data = inject<DebtLimitDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
}

/**
 * Whether a credit sale of `total` may go on the client's account: within
 * the debt limit (or none set) at once, past it only when the cashier
 * confirms in the dialog.
 */
export async function creditWithinLimit(
  dialogs: KitDialogService, client: { name: string; balance?: unknown; debt_limit?: unknown }, total: Thousandths, money: (t: Thousandths) => string,
): Promise<boolean> {
  const read = (v: unknown) => toThousandthsOr(v ?? 0);
  const debt = analyseDebt(read(client.balance), read(client.debt_limit), total);
  if (debt.status !== 'exceeded') return true;
  const data: DebtLimitDialogData = {
    client: client.name, limit: money(debt.limit), current: money(debt.current), invoice: money(total), projected: money(debt.projected), excess: money(debt.exceededBy),
  };
  return (await dialogs.open<boolean, DebtLimitDialogData>(DebtLimitDialog, data)) === true;
}
