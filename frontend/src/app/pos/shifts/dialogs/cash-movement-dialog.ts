import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { MoneyDecimals, moneyToText } from '../../../core/money';
import { uuidV4 } from '../../../offline/queue/uuid';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { AMOUNT_REFUSED } from '../../../domain/shifts/shift-inputs';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { Shift, ShiftError } from '../../../domain/shifts/shift-types';
import { DialogSubmit } from './dialog-submit';
import { SHIFT_DIALOG_STYLES } from './dialog-styles';

export interface CashMovementData {
  shift: Shift;
  decimals: MoneyDecimals;
  /** Opened from the till: the drawer's own words. */
  fromTill?: boolean;
}

const WORDS = {
  screen: { title: 'حركة نقدية بالدرج', drop: 'تسليم للخزنة', add: 'إضافة للدرج', failed: 'فشل تسجيل حركة النقد' },
  till: { title: 'حركة الدرج', drop: 'سحب نقد من الدرج', add: 'تغذية فكة إضافية', failed: 'فشل تسجيل حركة الدرج' },
} as const;

/**
 * Cash handed to the safe (the default) or put into the drawer. One movement
 * per dialog, however often it is retried; it closes with the amount sent.
 */
@Component({
  selector: 'app-cash-movement-dialog',
  imports: [KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame [title]="words.title" testId="cash-movement-dialog">
      <div class="sd-choice" role="group" aria-label="نوع الحركة">
        <button type="button" class="btn" data-testid="movement-drop" [attr.aria-pressed]="type() === 'drop'" (click)="type.set('drop')">{{ words.drop }}</button>
        <button type="button" class="btn" data-testid="movement-add" [attr.aria-pressed]="type() === 'add'" (click)="type.set('add')">{{ words.add }}</button>
      </div>
      <kit-form-field label="المبلغ">
        <kit-money-input testId="movement-amount" [decimals]="data.decimals" [(value)]="amount" (invalid)="invalid.set($event !== null)" (submitted)="submit()" />
      </kit-form-field>
      <kit-form-field label="ملاحظة">
        <input class="k-input" data-testid="movement-note" [value]="note()" (input)="note.set($any($event.target).value)" />
      </kit-form-field>
      @if (sending.error()) { <p class="sd-error" role="alert" data-testid="dialog-error">{{ sending.error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="movement-submit" [disabled]="sending.busy()" (click)="submit()">تسجيل الحركة</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: SHIFT_DIALOG_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CashMovementDialog {
  protected readonly data = inject<CashMovementData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<string>>(DialogRef);
  protected readonly words = this.data.fromTill ? WORDS.till : WORDS.screen;
  private readonly shifts = inject(ShiftService);
  /** The movement's id for every attempt of this dialog: a retry after a lost answer is the same movement. */
  private readonly clientUuid = uuidV4();
  protected readonly type = signal<'drop' | 'add'>('drop');
  protected readonly amount = signal<number | null>(null);
  protected readonly invalid = signal(false);
  protected readonly note = signal('');
  protected readonly sending = new DialogSubmit(this.words.failed);

  submit(): Promise<void> {
    return this.sending.run(async () => {
      if (this.invalid()) throw new ShiftError(AMOUNT_REFUSED);
      const amount = this.amount();
      const text = amount === null ? '' : moneyToText(amount, this.data.decimals);
      await this.shifts.addCashMovement(this.data.shift.id, { movement_type: this.type(), amount: text, note: this.note().trim(), client_uuid: this.clientUuid });
      this.ref.close(text);
    });
  }
}
