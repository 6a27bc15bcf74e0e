import { ChangeDetectionStrategy, Component, input, output, signal } from '@angular/core';

/**
 * A file field in the page's language: a button and the name of the chosen
 * file (or "لم يُختر ملف"), the browser's own control kept out of sight.
 * `picked` gives the change event of the hidden field, as its own would.
 */
@Component({
  selector: 'kit-file-input',
  template: `
    <label class="btn btn--small kit-file" [class.is-disabled]="disabled()">
      {{ label() }}
      <input type="file" hidden [attr.accept]="accept()" [multiple]="multiple()" [disabled]="disabled()" [attr.data-testid]="testId()" (change)="changed($event)" />
    </label>
    <bdi class="kit-file__name" [attr.data-testid]="testId() ? testId() + '-name' : null">{{ chosen() ?? 'لم يُختر ملف' }}</bdi>
  `,
  styles: `
    :host { display: inline-flex; align-items: center; gap: 8px; flex-wrap: wrap; min-width: 0; }
    .kit-file { cursor: pointer; }
    .kit-file.is-disabled { opacity: .6; cursor: default; }
    .kit-file__name { color: var(--k-muted); font-size: 13px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; max-width: 260px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitFileInput {
  readonly accept = input<string | null>(null);
  readonly multiple = input(false);
  readonly disabled = input(false);
  readonly testId = input<string | null>(null);
  readonly label = input('اختيار ملف');
  readonly picked = output<Event>();
  protected readonly chosen = signal<string | null>(null);

  protected changed(event: Event): void {
    const files = Array.from((event.target as HTMLInputElement).files ?? []);
    this.chosen.set(files.length === 0 ? null : files.length === 1 ? files[0].name : `${files.length} ملفات`);
    this.picked.emit(event);
  }
}
