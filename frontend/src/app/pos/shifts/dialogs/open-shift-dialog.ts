import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { MoneyDecimals, moneyToText } from '../../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { FLOAT_REFUSED } from '../shift-inputs';
import { ShiftService } from '../shift.service';
import { Shift, ShiftError } from '../shift-types';
import { DialogSubmit } from './dialog-submit';
import { SHIFT_DIALOG_STYLES } from './dialog-styles';

export interface Showroom {
  id: number | string;
  name: string;
  is_default?: boolean;
}

export interface OpenShiftData {
  decimals: MoneyDecimals;
  showrooms: Showroom[];
}

/** Opening a shift: the showroom, the float counted into the drawer and a note. */
@Component({
  selector: 'app-open-shift-dialog',
  imports: [KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame title="فتح وردية جديدة" testId="open-shift-dialog">
      @if (data.showrooms.length) {
        <kit-form-field label="المعرض">
          <select class="k-input" data-testid="open-warehouse" [value]="warehouse()" (change)="warehouse.set($any($event.target).value)">
            @for (w of data.showrooms; track w.id) { <option [value]="w.id">{{ w.name }}</option> }
          </select>
        </kit-form-field>
      } @else {
        <p class="sd-note">تُفتح الوردية على المعرض الافتراضي للنظام.</p>
      }
      <kit-form-field label="الرصيد الافتتاحي في الدرج">
        <kit-money-input testId="open-float" [decimals]="data.decimals" [(value)]="float" (invalid)="floatInvalid.set($event !== null)" (submitted)="submit()" />
      </kit-form-field>
      <kit-form-field label="ملاحظة (اختياري)">
        <input class="k-input" data-testid="open-note" [value]="note()" (input)="note.set($any($event.target).value)" />
      </kit-form-field>
      @if (sending.error()) { <p class="sd-error" role="alert" data-testid="dialog-error">{{ sending.error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="open-submit" [disabled]="sending.busy()" (click)="submit()">فتح الوردية</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: SHIFT_DIALOG_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OpenShiftDialog {
  protected readonly data = inject<OpenShiftData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Shift>>(DialogRef);
  private readonly shifts = inject(ShiftService);
  protected readonly warehouse = signal(String((this.data.showrooms.find((w) => w.is_default) ?? this.data.showrooms[0])?.id ?? ''));
  protected readonly float = signal<number | null>(null);
  protected readonly floatInvalid = signal(false);
  protected readonly note = signal('');
  protected readonly sending = new DialogSubmit('فشل فتح الوردية');

  submit(): Promise<void> {
    return this.sending.run(async () => {
      if (this.floatInvalid()) throw new ShiftError(FLOAT_REFUSED);
      const float = this.float();
      this.ref.close(await this.shifts.openShift(float === null ? '' : moneyToText(float, this.data.decimals), this.note().trim(), this.warehouse() || null));
    });
  }
}
