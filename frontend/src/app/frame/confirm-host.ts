import { ChangeDetectionStrategy, Component, DestroyRef, inject } from '@angular/core';
import { KitTopLayer } from '../shared/overlay/top-layer';
import { ConfirmService } from '../core/notices/confirm.service';

/**
 * Draws the open confirmation in the browser's top layer, above any open
 * dialog; Enter confirms and Escape cancels while it is open, and no key
 * reaches the page or the dialogs under it.
 */
@Component({
  selector: 'app-confirm-host',
  imports: [KitTopLayer],
  template: `
    <dialog class="cf-layer" [kitTopLayer]="c.request()" (cancel)="$event.preventDefault(); c.cancel()">
    @if (c.request(); as r) {
      <div class="cf k-dialog cf--{{ c.type() }}" role="alertdialog" [attr.aria-label]="r.title" data-testid="confirm-dialog">
        <h2 class="k-dialog__title">{{ r.title }}</h2>
        @if (r.message) { <p class="k-dialog__text">{{ r.message }}</p> }
        @if (r.rows?.length) {
          <dl class="cf__rows" data-testid="confirm-rows">
            @for (row of r.rows; track $index) {
              <div class="cf__row" [class.is-strong]="row.strong"><dt>{{ row.label }}</dt><dd>{{ row.value }}</dd></div>
            }
          </dl>
        }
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
          @if (r.extraLabel) { <button type="button" class="btn" data-testid="confirm-extra" (click)="c.extra()">{{ r.extraLabel }}</button> }
          @if (!r.hideCancel) { <button type="button" class="btn" data-testid="confirm-cancel" (click)="c.cancel()">{{ r.cancelLabel || 'إلغاء' }}</button> }
        </div>
      </div>
    }
    </dialog>
  `,
  styles: `
    .cf-layer { padding: 0; border: 0; background: transparent; overflow: visible; max-width: none; max-height: none; color: inherit; }
    .cf-layer::backdrop { background: rgb(16 24 20 / 45%); }
    .cf { position: fixed; top: 50%; left: 50%; transform: translate(-50%, -50%); border-top: 4px solid var(--k-warning); }
    .cf--error { border-top-color: var(--k-danger); }
    .cf--info, .cf--success { border-top-color: var(--k-primary); }
    .cf { max-height: calc(100dvh - 32px); overflow: auto; }
    .cf__rows { margin: 0 0 12px; display: flex; flex-direction: column; gap: 4px; font-size: 14px; }
    .cf__row { display: flex; justify-content: space-between; gap: 16px; border-bottom: 1px dashed var(--k-line); padding-block: 2px; }
    .cf__row dt { color: var(--k-muted); }
    .cf__row dd { margin: 0; text-align: end; }
    .cf__row.is-strong dt, .cf__row.is-strong dd { font-weight: 800; color: var(--k-ink); }
    .cf__deleting { margin: 0 0 12px; font-size: 14px; }
    .btn--danger { background: var(--k-danger); border-color: var(--k-danger); color: #fff; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ConfirmHost {
  protected readonly c = inject(ConfirmService);

  constructor() {
    // Before any other listener: the keys belong to the question wherever the focus is.
    const onKey = (e: KeyboardEvent) => this.onKey(e);
    document.addEventListener('keydown', onKey, true);
    inject(DestroyRef).onDestroy(() => document.removeEventListener('keydown', onKey, true));
  }

  private onKey(event: KeyboardEvent): void {
    if (!this.c.request()) return;
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      this.c.accept();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      this.c.cancel();
    }
  }
}
