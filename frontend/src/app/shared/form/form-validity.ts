import { Directive, Injectable, Signal, computed, inject, output, signal } from '@angular/core';

/** A field that can hold a text it cannot read: its reason (null while it reads) and a way to bring it to the user. */
export interface ValidityField {
  readonly error: Signal<string | null>;
  reveal(): void;
}

/**
 * The fields of one form that may hold a text they cannot read. The kit's
 * inputs join the scope of the form they sit in; the form's save (a button
 * with `kitSubmit`, Enter in a field, Ctrl+S) asks the scope first, so that a
 * value kept from before an unreadable text is never what gets saved.
 */
@Injectable()
export class KitFormScope {
  private readonly fields = signal<readonly ValidityField[]>([]);
  /** The first field (in the order they joined) whose text does not read. */
  readonly firstInvalid = computed(() => this.fields().find((f) => f.error() !== null) ?? null);
  readonly invalid = computed(() => this.firstInvalid() !== null);

  /** Adds a field; the answer takes it out again. */
  join(field: ValidityField): () => void {
    this.fields.update((fs) => [...fs, field]);
    return () => this.fields.update((fs) => fs.filter((f) => f !== field));
  }

  /** Whether the form may be saved; when not, the first unreadable field is brought to the user. */
  mayProceed(): boolean {
    const bad = this.firstInvalid();
    if (!bad) return true;
    bad.reveal();
    return false;
  }
}

/** The scope of a page form (a dialog's frame carries its own). */
@Directive({ selector: '[kitForm]', providers: [KitFormScope] })
export class KitForm {}

/**
 * A form's save button: it says `kitSubmit` only while every field of the
 * form reads; otherwise it shows itself held back, and a press brings the
 * field that does not read to the user and sends nothing.
 */
@Directive({
  selector: '[kitSubmit]',
  host: {
    '(click)': 'press($event)',
    '[attr.aria-disabled]': 'scope.invalid() ? "true" : null',
    '[class.kit-submit--held]': 'scope.invalid()',
  },
})
export class KitSubmit {
  protected readonly scope = inject(KitFormScope);
  readonly kitSubmit = output<void>();

  protected press(event: Event): void {
    if (!this.scope.mayProceed()) return void event.preventDefault();
    this.kitSubmit.emit();
  }
}
