import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { NoticeService } from '../../../core/notices/notice.service';
import { CurrencyConfigService } from '../../../core/regional/currency-config.service';
import { KitDialogFrame } from '../../../shared';
import { ShiftService } from '../shift.service';
import { CashMovement, Shift } from '../shift-types';
import { SHIFT_DIALOG_STYLES } from './dialog-styles';

/** The cash movements of a shift, each deletable after a confirmation while the shift is open. */
@Component({
  selector: 'app-movements-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'حركات النقد — الوردية رقم ' + (shift.shift_number ?? '')" testId="movements-dialog" size="wide">
      @if (error()) { <p class="sd-error" role="alert">{{ error() }}</p> }
      @if (list(); as l) {
        @if (!l.length) { <p class="sd-note" data-testid="movements-empty">لا حركات نقد في هذه الوردية.</p> }
        <table class="s-table">
          @for (m of l; track m.id) {
            <tr data-testid="movement-row"><td>{{ m.movement_type_label || (m.movement_type === 'add' ? 'إضافة للدرج' : 'تسليم للخزنة') }}</td>
              <td>{{ config.format(m.amount) }}</td><td>{{ m.note }}</td><td>{{ config.formatDateTime(m.created_at) }}</td>
              <td>@if (shift.status === 'open' && !m.is_offline) {
                <button type="button" class="btn btn--small" data-testid="movement-delete" [disabled]="deleting() === m.id" (click)="remove(m)">حذف</button>
              }</td></tr>
          }
        </table>
      }
      <div kitDialogActions><button type="button" class="btn" (click)="ref.close(changed)">إغلاق</button></div>
    </kit-dialog-frame>
  `,
  styles: SHIFT_DIALOG_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class MovementsDialog {
  protected readonly shift = inject<Shift>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  protected readonly config = inject(CurrencyConfigService);
  private readonly shifts = inject(ShiftService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  protected readonly list = signal<CashMovement[] | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly deleting = signal<number | string | null>(null);
  protected changed = false;

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      this.list.set(this.shift.is_offline ? this.shift.cash_movements ?? [] : await this.shifts.getCashMovements(this.shift.id));
    } catch (e) {
      this.error.set(e instanceof Error ? e.message : 'فشل تحميل حركات النقد');
    }
  }

  protected async remove(m: CashMovement): Promise<void> {
    if (this.deleting() !== null) return;
    this.deleting.set(m.id);
    try {
      const kind = m.movement_type === 'add' ? 'إضافة للدرج' : 'تسليم للخزينة';
      const ok = await this.confirm.askDelete({
        title: 'حذف حركة النقد', deleting: kind + ' بمبلغ ' + this.config.format(m.amount) + (m.note ? ' — ' + m.note : ''),
        message: 'تُحذف الحركة ويعود متوقَّع الدرج كما كان قبلها.',
      });
      if (!ok) return;
      await this.shifts.deleteCashMovement(this.shift.id, m.id);
      this.changed = true;
      this.list.update((l) => (l ?? []).filter((x) => x.id !== m.id));
    } catch (e) {
      this.notices.error(e instanceof Error ? e.message : 'فشل حذف حركة النقد');
    } finally {
      this.deleting.set(null);
    }
  }
}
