import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { moneyToText } from '../../../core/money';
import { CurrencyConfigService } from '../../../core/regional/currency-config.service';
import { KitDialogFrame } from '../../../shared';
import { COUNT_REFUSED } from '../../../domain/shifts/shift-inputs';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { HeldDocument, heldQuestion } from '../shift-screen-texts';
import { CloseRequest, CloseResult, ShiftService } from '../../../domain/shifts/shift.service';
import { Shift, ShiftError } from '../../../domain/shifts/shift-types';
import { CountRow, CountRows, CountState } from './count-rows';
import { DialogSubmit } from './dialog-submit';
import { SHIFT_DIALOG_STYLES } from './dialog-styles';

export interface CloseShiftData {
  shift: Shift;
  rows: CountRow[];
  /** The cashier counts without seeing the expected figure; the manager reconciles. */
  blind: boolean;
  chat: { offered: boolean; byDefault: boolean };
}

/** The close done, or the cashier chose to settle the held invoices first. */
export type CloseShiftOutcome = { closed: CloseResult } | { settleHeld: true };

/** The texts of a count, each at its currency's decimals; null when one is missing or does not read. */
export function countTexts(rows: readonly CountRow[], counts: Record<string, CountState>): Record<string, string> | null {
  const out: Record<string, string> = {};
  for (const r of rows) {
    const c = counts[r.code];
    if (!c || c.invalid || c.value === null || c.value < 0) return null;
    out[r.code] = moneyToText(c.value, r.decimals);
  }
  return out;
}

/** The cashier's own close: the count of the drawer (per currency when it holds several) against the expected cash. */
@Component({
  selector: 'app-close-shift-dialog',
  imports: [KitDialogFrame, CountRows],
  template: `
    <kit-dialog-frame [title]="'إغلاق الوردية رقم ' + (data.shift.shift_number ?? '')" testId="close-shift-dialog" size="wide">
      @if (data.blind) {
        <p class="sd-note" data-testid="blind-close">إغلاق أعمى: عُدّ الدرج وأدخل المبلغ، والمدير يطابق الفرق.</p>
      } @else if (data.rows.length === 1 && data.rows[0].expected !== null) {
        <div class="sd-figure"><span>النقد المتوقع في الدرج</span><strong data-testid="close-expected">{{ config.format(data.rows[0].expected) }}</strong></div>
      }
      <p class="sd-note">{{ data.rows.length > 1 ? 'أدخل المعدود لكل عملة في الدرج.' : 'المبلغ المعدود في الدرج' }}</p>
      <app-count-rows [rows]="data.rows" [(counts)]="counts" />
      <label class="k-field"><span class="k-field__label">ملاحظة الإغلاق</span>
        <textarea class="k-input" rows="2" data-testid="close-note" [value]="note()" (input)="note.set($any($event.target).value)"></textarea></label>
      @if (data.chat.offered) {
        <label class="s-switch"><input type="checkbox" data-testid="close-handover" [checked]="handover()" (change)="handover.set($any($event.target).checked)" />
          إرسال بطاقة التسليم إلى قناة الدردشة الداخلية</label>
      }
      @if (sending.error()) { <p class="sd-error" role="alert" data-testid="dialog-error">{{ sending.error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="close-submit" [disabled]="sending.busy()" (click)="submit()">إغلاق الوردية</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: SHIFT_DIALOG_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CloseShiftDialog {
  protected readonly data = inject<CloseShiftData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<CloseShiftOutcome>>(DialogRef);
  protected readonly config = inject(CurrencyConfigService);
  private readonly shifts = inject(ShiftService);
  private readonly confirm = inject(ConfirmService);
  protected readonly counts = signal<Record<string, CountState>>({});
  protected readonly note = signal('');
  protected readonly handover = signal(this.data.chat.byDefault);
  protected readonly sending = new DialogSubmit('فشل إغلاق الوردية');

  submit(): Promise<void> {
    return this.sending.run(async () => {
      const texts = countTexts(this.data.rows, this.counts());
      if (!texts) throw new ShiftError(COUNT_REFUSED);
      const counted = texts[this.data.rows[0].code];
      const byCurrency = this.data.rows.length > 1 ? texts : null;
      const request: CloseRequest = { counted, note: this.note().trim(), countedByCurrency: byCurrency, sendHandoverToChat: this.data.chat.offered ? this.handover() : undefined };
      try {
        this.ref.close({ closed: await this.shifts.closeShift(this.data.shift.id, request) });
      } catch (e) {
        if (!(e instanceof ShiftError) || e.code !== 'SHIFT_HAS_HELD') throw e;
        // Invoices still held: closing keeps them open only when the cashier says so.
        const answer = await this.confirm.ask({
          title: 'فواتير معلّقة في يدك', message: heldQuestion((e.body as { held?: HeldDocument[] })?.held ?? []), type: 'warning',
          confirmLabel: 'أبقِها وأغلق', extraLabel: 'أحسمها أوّلاً', hideCancel: true,
        });
        // Escape leaves the dialog as it was; "settle them first" closes it for the held panel.
        if (answer.choice === 'extra') return this.ref.close({ settleHeld: true });
        if (answer.choice !== 'confirm') return;
        this.ref.close({ closed: await this.shifts.closeShift(this.data.shift.id, { ...request, heldAck: true }) });
      }
    });
  }

}
