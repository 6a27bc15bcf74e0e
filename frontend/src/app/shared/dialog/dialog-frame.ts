import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, input } from '@angular/core';
import { KitFormScope } from '../form/form-validity';

/**
 * The frame of every dialog: a title, a close button, the body, and the
 * action buttons projected with the attribute `kitDialogActions`. The
 * dialog is one form: its fields and its `kitSubmit` button share a scope.
 */
@Component({
  selector: 'kit-dialog-frame',
  providers: [KitFormScope],
  template: `
    <section class="k-dialog kit-dialog" [class.kit-dialog--wide]="size() === 'wide'" [class.kit-dialog--large]="size() === 'large'"
      [attr.data-testid]="testId()" role="document">
      <header class="kit-dialog__head">
        <h2 class="k-dialog__title">{{ title() }}@if (subject(); as n) {<bdi data-testid="dialog-subject">{{ n }}</bdi>}</h2>
        @if (closable()) {
          <button type="button" class="kit-dialog__close" aria-label="إغلاق" data-testid="dialog-close" (click)="ref.close()">×</button>
        }
      </header>
      <div class="kit-dialog__body"><ng-content /></div>
      <footer class="k-dialog__actions"><ng-content select="[kitDialogActions]" /></footer>
    </section>
  `,
  styles: `
    :host { display: block; }
    .kit-dialog { max-height: calc(100dvh - 32px); }
    .kit-dialog--wide { width: min(560px, calc(100vw - 32px)); }
    .kit-dialog--large { width: min(820px, calc(100vw - 32px)); }
    .kit-dialog__head { display: flex; align-items: flex-start; gap: 10px; }
    .kit-dialog__head h2 { flex: 1; }
    .kit-dialog__close { border: 0; background: none; font-size: 24px; line-height: 1; color: var(--k-muted); cursor: pointer; padding: 0 4px; }
    .kit-dialog__body { overflow: auto; min-height: 0; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitDialogFrame {
  readonly title = input.required<string>();
  /** Whom or what the dialog is about (a name the user typed), shown after the title and kept apart from it. */
  readonly subject = input<string | null>(null);
  readonly testId = input<string | null>(null);
  readonly size = input<'normal' | 'wide' | 'large'>('normal');
  readonly closable = input(true);
  protected readonly ref = inject(DialogRef);
}
