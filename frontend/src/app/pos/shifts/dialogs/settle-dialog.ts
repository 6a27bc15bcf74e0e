import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { toThousandthsOr } from '../../../core/money';
import { KitDialogFrame } from '../../../shared';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { Shift } from '../../../domain/shifts/shift-types';
import { DialogSubmit } from './dialog-submit';
import { SHIFT_DIALOG_STYLES } from './dialog-styles';

const DEFICIT = [
  { type: 'deficit_expense', label: 'مصروف تشغيلي' },
  { type: 'deficit_advance', label: 'سلفة على الكاشير' },
];
const SURPLUS = [{ type: 'surplus_revenue', label: 'إيراد متنوع' }];

/** A manager settles a closed shift's variance: a deficit as an expense or an advance, a surplus as revenue. */
@Component({
  selector: 'app-settle-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'تسوية فرق الوردية رقم ' + (shift.shift_number ?? '')" testId="settle-dialog">
      <p class="sd-note">{{ shift.variance_label }}: {{ shift.variance }}</p>
      <div class="sd-choice" role="group" aria-label="نوع التسوية">
        @for (o of options; track o.type) {
          <button type="button" class="btn" [attr.data-testid]="'settle-' + o.type" [attr.aria-pressed]="type() === o.type" (click)="type.set(o.type)">{{ o.label }}</button>
        }
      </div>
      <label class="k-field"><span class="k-field__label">ملاحظة (اختياري)</span>
        <input class="k-input" data-testid="settle-note" [value]="note()" (input)="note.set($any($event.target).value)" /></label>
      @if (sending.error()) { <p class="sd-error" role="alert" data-testid="dialog-error">{{ sending.error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="settle-submit" [disabled]="sending.busy()" (click)="submit()">تسوية</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: SHIFT_DIALOG_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SettleDialog {
  protected readonly shift = inject<Shift>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<string>>(DialogRef);
  private readonly shifts = inject(ShiftService);
  protected readonly options = toThousandthsOr(this.shift.variance, 0) < 0 ? DEFICIT : SURPLUS;
  protected readonly type = signal(this.options[0].type);
  protected readonly note = signal('');
  protected readonly sending = new DialogSubmit('فشل إجراء تسوية فرق الوردية');

  submit(): Promise<void> {
    return this.sending.run(async () => {
      const reply = await this.shifts.settleVariance(this.shift.id, { settlement_type: this.type(), note: this.note().trim() });
      this.ref.close(reply?.message || 'تمت تسوية فرق الوردية بنجاح');
    });
  }
}
