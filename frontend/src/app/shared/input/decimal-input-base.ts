import { DestroyRef, Directive, ElementRef, booleanAttribute, computed, effect, inject, input, model, output, signal, untracked, viewChild } from '@angular/core';
import { KitFormScope } from '../form/form-validity';
import { DecimalEntry } from './decimal-entry';

/**
 * The behaviour the money and quantity inputs share: the text as typed stays
 * in the field while it reads, the value follows every readable keystroke,
 * an unreadable text shows its reason and leaves the value alone, and
 * leaving the field writes the value back in its plain form. While its text
 * does not read, the field holds back the save of the form it sits in
 * (`KitFormScope`): the value it still holds is not the one the user typed.
 */
@Directive()
export abstract class DecimalInputBase {
  /** The value in thousandths; null for an empty field. */
  readonly value = model<number | null>(null);
  readonly placeholder = input('');
  readonly disabled = input(false);
  readonly testId = input<string | null>(null);
  /** The field's id, for keys that move the focus to it. */
  readonly fieldId = input<string | null>(null);
  readonly ariaLabel = input<string | null>(null);
  /** A smaller field, for a table's cells. */
  readonly compact = input(false, { transform: booleanAttribute });
  /** The reason the text does not read, or null; also when the text reads again. */
  readonly invalid = output<string | null>();
  /** Enter in the field, with the value as read. */
  readonly submitted = output<number | null>();
  /**
   * A field that never keeps a refused text: leaving it (or Enter) while the
   * text does not read, or is empty, puts the last accepted value back and
   * tells `refused` the text that was dropped. The reason is the caller's to show.
   */
  readonly restoreRefused = input(false, { transform: booleanAttribute });
  readonly refused = output<string>();

  protected readonly text = signal('');
  protected readonly error = signal<string | null>(null);
  private readonly field = viewChild.required<ElementRef<HTMLInputElement>>('field');
  /** The value this field itself last wrote, so that its own echo does not rewrite the text being typed. */
  private own: number | null | undefined;
  private readonly scope = inject(KitFormScope, { optional: true });

  protected abstract read(text: string): DecimalEntry | null;
  protected abstract format(value: number): string;

  constructor() {
    const leave = this.scope?.join({ error: computed(() => (this.disabled() ? null : this.error())), reveal: () => this.reveal() });
    if (leave) inject(DestroyRef).onDestroy(leave);
    effect(() => {
      const v = this.value();
      if (v === untracked(() => this.own)) return;
      this.own = undefined;
      untracked(() => {
        this.text.set(v === null ? '' : this.format(v));
        this.setError(null);
      });
    });
  }

  focus(select = true): void {
    const el = this.field().nativeElement;
    el.focus();
    if (select) el.select();
  }

  /** The caller refused the value just read (the field cannot know why): the field shows the accepted one again. */
  revertTo(value: number | null): void {
    const text = value === null ? '' : this.format(value);
    this.own = value;
    this.value.set(value);
    this.text.set(text);
    this.setError(null);
    // The text may be back at what was last drawn, so the binding would not write it: the element is told directly.
    this.field().nativeElement.value = text;
  }

  protected onInput(text: string): void {
    this.text.set(text);
    const r = this.read(text);
    if (r && !r.ok) return this.setError(r.error);
    this.setError(null);
    // An emptied field waits for the next keystroke or is restored on leaving.
    if (!r && this.restoreRefused()) return;
    const next = r ? r.value : null;
    this.own = next;
    this.value.set(next);
  }

  protected onBlur(): void {
    if (this.restoreRefusedText()) return;
    const v = this.value();
    if (this.error() === null) this.text.set(v === null ? '' : this.format(v));
  }

  protected onEnter(event: Event): void {
    if (this.restoreRefusedText()) return void event.preventDefault();
    if (this.error() !== null) return;
    event.preventDefault();
    if (this.scope && !this.scope.mayProceed()) return;
    this.submitted.emit(this.value());
  }

  /** Brings the field and its reason into view, the text selected for retyping. */
  private reveal(): void {
    const el = this.field().nativeElement;
    el.scrollIntoView?.({ block: 'center' });
    this.focus();
  }

  /** With `restoreRefused`: a refused or empty text gives way to the last accepted value. */
  private restoreRefusedText(): boolean {
    const typed = this.text();
    const v = this.value();
    if (!this.restoreRefused() || (this.error() === null && (typed.trim() !== '' || v === null))) return false;
    this.text.set(v === null ? '' : this.format(v));
    this.setError(null);
    this.refused.emit(typed);
    return true;
  }

  private setError(error: string | null): void {
    if (error === this.error()) return;
    this.error.set(error);
    this.invalid.emit(error);
  }
}

export const DECIMAL_INPUT_TEMPLATE = `
  <input #field class="k-input kit-decimal" [class.kit-decimal--compact]="compact()" type="text" inputmode="decimal" dir="ltr" autocomplete="off"
    [attr.data-testid]="testId()" [attr.id]="fieldId()" [attr.aria-label]="ariaLabel()" [attr.aria-invalid]="error() !== null"
    [placeholder]="placeholder()" [disabled]="disabled()" [value]="text()"
    (input)="onInput($any($event.target).value)" (blur)="onBlur()" (keydown.enter)="onEnter($event)" />
  @if (error(); as e) {
    <span class="kit-decimal__error" role="alert" [attr.data-testid]="testId() ? testId() + '-error' : null">{{ e }}</span>
  }
`;

export const DECIMAL_INPUT_STYLES = `
  :host { display: flex; flex-direction: column; gap: 4px; }
  .kit-decimal { text-align: end; font-variant-numeric: tabular-nums; }
  .kit-decimal--compact { min-height: 34px; padding: 0 8px; }
  .kit-decimal[aria-invalid='true'] { border-color: var(--k-danger); }
  .kit-decimal__error { color: var(--k-danger); font-size: 13px; }
`;
