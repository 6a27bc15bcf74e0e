import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';

export interface SensitiveActionDialogData {
  actionName: string;
  hasQuickPin: boolean;
  error: string | null;
}

/** Asks for the quick code (or the password) before a sensitive action. */
@Component({
  selector: 'app-sensitive-action-dialog',
  imports: [FormsModule],
  template: `
    <form class="k-dialog" data-testid="sensitive-dialog" (ngSubmit)="submit()">
      <h2 class="k-dialog__title">تأكيد {{ data.actionName }}</h2>
      <p class="k-dialog__text">
        {{ data.hasQuickPin ? 'أدخل رمزك السريع للمتابعة.' : 'لم تضبط رمزاً سريعاً — أدخل كلمة مرورك للمتابعة.' }}
      </p>
      <label class="k-field">
        <span class="k-field__label">{{ data.hasQuickPin ? 'الرمز' : 'كلمة المرور' }}</span>
        <input class="k-input" type="password" name="secret" autocomplete="off" data-testid="sensitive-secret"
          [attr.inputmode]="data.hasQuickPin ? 'numeric' : null" [ngModel]="secret()" (ngModelChange)="secret.set($event)" cdkFocusInitial autofocus />
      </label>
      @if (data.error) {
        <p class="k-alert k-alert--error" role="alert" data-testid="sensitive-error">{{ data.error }}</p>
      }
      <div class="k-dialog__actions">
        <button type="submit" class="btn btn--primary" data-testid="sensitive-confirm">تأكيد</button>
        <button type="button" class="btn" data-testid="sensitive-cancel" (click)="ref.close(null)">إلغاء</button>
      </div>
    </form>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SensitiveActionDialog {
  protected readonly data = inject<SensitiveActionDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<string | null>>(DialogRef);
  protected readonly secret = signal('');

  protected submit(): void {
    this.ref.close(this.secret());
  }
}
