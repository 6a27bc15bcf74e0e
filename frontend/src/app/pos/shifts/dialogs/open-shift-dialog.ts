import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, linkedSignal, signal } from '@angular/core';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { MoneyDecimals, moneyToText } from '../../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { FLOAT_REFUSED } from '../../../domain/shifts/shift-inputs';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { Shift, ShiftError } from '../../../domain/shifts/shift-types';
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
  /** Opened from the till: its title and notices; `drawers` are its cash funds as they load, the first the default one. */
  till?: {
    drawers: () => readonly Showroom[];
    /** The shop asks for a shift before selling: no way out but opening one, or "الرئيسية" (`home`). */
    mandatory: boolean;
    home: () => unknown;
  };
}

export const TILL_OPEN_TITLE = 'فتح وردية كاشير جديدة';

/** Opening a shift: the showroom, the float counted into the drawer and a note. */
@Component({
  selector: 'app-open-shift-dialog',
  imports: [KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame [title]="data.till ? tillTitle : 'فتح وردية جديدة'" testId="open-shift-dialog">
      @if (data.till; as till) {
        @if (till.mandatory) { <p class="sd-note" data-testid="open-mandatory">نظام الورديات مفعّل: يجب فتح وردية لمتابعة عمليات البيع.</p> }
        @if (serverOff()) { <p class="sd-note" data-testid="open-server-off">تنبيه: نظام الورديات معطّل في إعدادات المتجر — لن يقبل الخادم فتح الوردية قبل تفعيله من الإعدادات.</p> }
        @if (!data.showrooms.length) { <p class="sd-note">تنبيه: سيتم فتح الوردية على المعرض الافتراضي للنظام.</p> }
        @if (!drawers().length) { <p class="sd-note" data-testid="open-no-drawer">تنبيه: لا يوجد صناديق نقدية معرفة.</p> }
      }
      @if (data.showrooms.length) {
        <kit-form-field label="المعرض">
          <select class="k-input" data-testid="open-warehouse" [value]="warehouse()" (change)="warehouse.set($any($event.target).value)">
            @for (w of data.showrooms; track w.id) { <option [value]="w.id">{{ w.name }}</option> }
          </select>
        </kit-form-field>
      } @else if (!data.till) {
        <p class="sd-note">تُفتح الوردية على المعرض الافتراضي للنظام.</p>
      }
      @if (multiDrawer() && drawers().length) {
        <kit-form-field label="الدرج (الصندوق النقدي)">
          <select class="k-input" data-testid="open-fund" [value]="fund()" (change)="fund.set($any($event.target).value)">
            @for (f of drawers(); track f.id) { <option [value]="f.id">{{ f.name }}</option> }
          </select>
        </kit-form-field>
      }
      <kit-form-field label="الرصيد الافتتاحي في الدرج">
        <kit-money-input testId="open-float" [decimals]="data.decimals" [(value)]="float" (invalid)="floatInvalid.set($event !== null)" (submitted)="submit()" />
      </kit-form-field>
      <kit-form-field label="ملاحظة (اختياري)">
        <input class="k-input" data-testid="open-note" [value]="note()" (input)="note.set($any($event.target).value)" />
      </kit-form-field>
      @if (sending.error()) { <p class="sd-error" role="alert" data-testid="dialog-error">{{ sending.error() }}</p> }
      <div kitDialogActions>
        @if (data.till?.mandatory) {
          <button type="button" class="btn" data-testid="open-home" (click)="home()">الرئيسية</button>
        } @else {
          <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        }
        <button type="button" class="btn btn--primary" data-testid="open-submit" [disabled]="sending.busy() || (!!data.till && !shifts.enabled())"
          (click)="submit()">{{ data.till ? 'تأكيد فتح الوردية' : 'فتح الوردية' }}</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: SHIFT_DIALOG_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OpenShiftDialog {
  protected readonly data = inject<OpenShiftData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Shift>>(DialogRef);
  protected readonly shifts = inject(ShiftService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly tillTitle = TILL_OPEN_TITLE;
  protected readonly warehouse = signal(String((this.data.showrooms.find((w) => w.is_default) ?? this.data.showrooms[0])?.id ?? ''));
  protected readonly multiDrawer = computed(() => this.settings.settings().enableMultiDrawer);
  protected readonly drawers = computed(() => this.data.till?.drawers() ?? []);
  protected readonly fund = linkedSignal(() => String(this.drawers()[0]?.id ?? ''));
  /** Shifts are on in the shop's settings and not yet at the server. */
  protected readonly serverOff = computed(() => !!this.data.till && this.settings.settings().enableShifts && !this.shifts.enabled());
  /** The till's float starts at 0; the shifts screen's is typed. */
  protected readonly float = signal<number | null>(this.data.till ? 0 : null);
  protected readonly floatInvalid = signal(false);
  protected readonly note = signal('');
  protected readonly sending = new DialogSubmit('فشل فتح الوردية');

  constructor() {
    // Shifts switched on in the settings and not yet known to the server: the server's answer is read again.
    if (this.serverOff()) void this.shifts.loadCurrent();
  }

  protected home(): void {
    this.ref.close();
    void this.data.till?.home();
  }

  submit(): Promise<void> {
    return this.sending.run(async () => {
      if (this.floatInvalid()) throw new ShiftError(FLOAT_REFUSED);
      const float = this.float();
      const fund = this.multiDrawer() ? this.fund() || null : null;
      this.ref.close(await this.shifts.openShift(float === null ? '' : moneyToText(float, this.data.decimals), this.note().trim(), this.warehouse() || null, fund));
    });
  }
}
