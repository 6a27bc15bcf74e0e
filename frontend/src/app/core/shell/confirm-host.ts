import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { ConfirmService } from '../notices/confirm.service';

/** Draws the open confirmation; Enter confirms and Escape cancels while it is open. */
@Component({
  selector: 'app-confirm-host',
  host: { '(document:keydown)': 'onKey($event)' },
  template: `
    @if (c.request(); as r) {
      <div class="cf__backdrop"></div>
      <div class="cf k-dialog cf--{{ c.type() }}" role="alertdialog" [attr.aria-label]="r.title" data-testid="confirm-dialog">
        <h2 class="k-dialog__title">{{ r.title }}</h2>
        @if (r.message) { <p class="k-dialog__text">{{ r.message }}</p> }
        @if (r.deleting) { <p class="cf__deleting">سيُحذف: <strong>{{ r.deleting }}</strong></p> }
        @if (r.inputPlaceholder !== undefined || r.inputRequired) {
          <input class="k-input" data-testid="confirm-input" [attr.type]="r.inputType || 'text'" [attr.inputmode]="r.inputMode || null"
            [placeholder]="r.inputPlaceholder || ''" [value]="c.input()" (input)="c.input.set($any($event.target).value)" />
        }
        <div class="k-dialog__actions">
          <button type="button" class="btn" [class.btn--danger]="c.type() === 'error'" [class.btn--primary]="c.type() !== 'error'" data-testid="confirm-accept"
            [disabled]="c.isLocked() || !c.inputValid()" (click)="c.accept()">
            {{ r.confirmLabel || 'تأكيد' }}@if (c.isLocked()) { <span data-testid="confirm-countdown"> ({{ c.lockSeconds() }})</span> }
          </button>
          @if (r.extraLabel) { <button type="button" class="btn" (click)="c.extra()">{{ r.extraLabel }}</button> }
          @if (!r.hideCancel) { <button type="button" class="btn" data-testid="confirm-cancel" (click)="c.cancel()">{{ r.cancelLabel || 'إلغاء' }}</button> }
        </div>
      </div>
    }
  `,
  styles: `
    .cf__backdrop { position: fixed; inset: 0; z-index: 1200; background: rgb(16 24 20 / 45%); }
    .cf { position: fixed; z-index: 1201; top: 50%; left: 50%; transform: translate(-50%, -50%); border-top: 4px solid var(--k-warning); }
    .cf--error { border-top-color: var(--k-danger); }
    .cf--info, .cf--success { border-top-color: var(--k-primary); }
    .cf__deleting { margin: 0 0 12px; font-size: 14px; }
    .btn--danger { background: var(--k-danger); border-color: var(--k-danger); color: #fff; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ConfirmHost {
  protected readonly c = inject(ConfirmService);

  protected onKey(event: KeyboardEvent): void {
    if (!this.c.request()) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      event.stopPropagation();
      this.c.accept();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      this.c.cancel();
    }
  }
}
