import { ChangeDetectionStrategy, Component, input } from '@angular/core';

/** A labelled field: the label above the projected control, a hint or an error below it. */
@Component({
  selector: 'kit-form-field',
  template: `
    <label class="k-field kit-field">
      <span class="k-field__label">{{ label() }}@if (required()) {<span class="kit-field__required" aria-hidden="true"> *</span>}@if (dirty()) {<span class="kit-field__dirty" title="معدّل ولم يُحفظ" data-testid="field-dirty"> ●</span>}</span>
      <ng-content />
      @if (error(); as e) {
        <span class="kit-field__error" role="alert">{{ e }}</span>
      } @else if (hint()) {
        <span class="k-field__hint">{{ hint() }}</span>
      }
    </label>
  `,
  styles: `
    :host { display: block; }
    .kit-field { margin-bottom: 10px; }
    .kit-field__required { color: var(--k-danger); }
    .kit-field__dirty { color: var(--k-warning, #d97706); font-size: 10px; vertical-align: middle; }
    .kit-field__error { color: var(--k-danger); font-size: 13px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitFormField {
  readonly label = input.required<string>();
  readonly hint = input<string | null>(null);
  readonly error = input<string | null>(null);
  readonly required = input(false);
  /** Changed since loaded and not saved yet. */
  readonly dirty = input(false);
}
