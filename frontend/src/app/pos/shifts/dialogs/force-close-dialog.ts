import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { KitDialogFrame } from '../../../shared';
import { COUNT_REFUSED } from '../../../domain/shifts/shift-inputs';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { Shift, ShiftError } from '../../../domain/shifts/shift-types';
import { countTexts } from './close-shift-dialog';
import { CountRow, CountRows, CountState } from './count-rows';
import { DialogSubmit } from './dialog-submit';
import { SHIFT_DIALOG_STYLES } from './dialog-styles';

export interface ForceCloseData {
  shift: Shift;
  rows: CountRow[];
}

/** A manager closes a forgotten shift or one of an absent cashier: on a count, or on the expected figure with a reason. */
@Component({
  selector: 'app-force-close-dialog',
  imports: [KitDialogFrame, CountRows],
  template: `
    <kit-dialog-frame [title]="'إغلاق إداري للوردية رقم ' + (data.shift.shift_number ?? '')" testId="force-close-dialog" size="wide">
      <p class="sd-note">{{ data.shift.user_name }} · {{ data.shift.warehouse_name }}</p>
      <label class="s-switch"><input type="checkbox" data-testid="force-assume" [checked]="assume()" (change)="assume.set($any($event.target).checked)" />
        الإغلاق على الرقم المتوقع دون عدّ</label>
      @if (!assume()) { <app-count-rows [rows]="data.rows" [(counts)]="counts" /> }
      <label class="k-field"><span class="k-field__label">سبب الإغلاق</span>
        <textarea class="k-input" rows="2" data-testid="force-note" [value]="note()" (input)="note.set($any($event.target).value)"></textarea></label>
      @if (sending.error()) { <p class="sd-error" role="alert" data-testid="dialog-error">{{ sending.error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="force-submit" [disabled]="sending.busy()" (click)="submit()">إغلاق إداري</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: SHIFT_DIALOG_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ForceCloseDialog {
  protected readonly data = inject<ForceCloseData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Shift>>(DialogRef);
  private readonly shifts = inject(ShiftService);
  protected readonly counts = signal<Record<string, CountState>>({});
  protected readonly assume = signal(false);
  protected readonly note = signal('');
  protected readonly sending = new DialogSubmit('فشل الإغلاق القسري للوردية');

  submit(): Promise<void> {
    return this.sending.run(async () => {
      const counts = this.counts();
      const anyTyped = Object.values(counts).some((c) => c.value !== null || c.invalid);
      let body;
      if (this.assume() || !anyTyped) body = { assume_expected: this.assume(), close_note: this.note() };
      else {
        const texts = countTexts(this.data.rows, counts);
        if (!texts) throw new ShiftError(COUNT_REFUSED);
        body = { assume_expected: false, close_note: this.note(), counted_cash: texts[this.data.rows[0].code], counted_by_currency: this.data.rows.length > 1 ? texts : null };
      }
      const reply = await this.shifts.forceClose(this.data.shift.id, body);
      this.ref.close(reply.shift ?? this.data.shift);
    });
  }
}
