import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { KitDialogFrame, KitFormField } from '../../shared';

export interface VoidDialogData {
  itemName: string;
  /** The item was prepared and the shop asks a manager's code to void it. */
  askCode: boolean;
}

export interface VoidDialogResult {
  reason: string;
  managerCode: string;
}

/** Voiding an item the kitchen has: the reason, and a manager's code where the shop asks one. */
@Component({
  selector: 'app-void-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame [title]="'إلغاء «' + data.itemName + '»'" testId="void-dialog">
      <p class="muted">وصل هذا البند للمطبخ: اكتب سبب إلغائه.</p>
      <kit-form-field label="سبب الإلغاء" [required]="true">
        <input class="k-input" data-testid="void-reason" [value]="reason()" (input)="reason.set($any($event.target).value)" />
      </kit-form-field>
      @if (data.askCode) {
        <kit-form-field label="رمز المدير" [required]="true" hint="حُضّر هذا البند؛ إلغاؤه يحتاج رمز مدير.">
          <input class="k-input" type="password" autocomplete="off" inputmode="numeric" dir="ltr" data-testid="void-code" [value]="code()" (input)="code.set($any($event.target).value)" />
        </kit-form-field>
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--danger" data-testid="void-confirm" (click)="ref.close({ reason: reason(), managerCode: code() })">إلغاء البند</button>
        <button type="button" class="btn" (click)="ref.close()">رجوع</button>
      </div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class VoidDialog {
  protected readonly data = inject<VoidDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<VoidDialogResult>>(DialogRef);
  protected readonly reason = signal('');
  protected readonly code = signal('');
}
