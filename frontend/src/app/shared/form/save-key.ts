import { Directive, inject, output } from '@angular/core';
import { KitFormScope } from './form-validity';

/** Whether a key press is the save shortcut (Ctrl+S, or ⌘S on a Mac), by its physical key so any keyboard layout works. */
export function isSaveKey(e: Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'code' | 'key'>): boolean {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return false;
  return e.code === 'KeyS' || e.key === 's' || e.key === 'S' || e.key === 'س';
}

/**
 * Ctrl+S saves the form it sits on (the browser's own "save page" is kept
 * away), wherever the focus is on the page, also from inside a field.
 * Repeats of a held key save once. On a form with a field that does not
 * read, the key brings that field to the user instead.
 */
@Directive({
  selector: '[kitSaveKey]',
  host: { '(document:keydown)': 'onKey($event)' },
})
export class KitSaveKey {
  readonly kitSaveKey = output<void>();
  private readonly scope = inject(KitFormScope, { optional: true });

  protected onKey(e: KeyboardEvent): void {
    if (!isSaveKey(e)) return;
    e.preventDefault();
    if (e.repeat || (this.scope && !this.scope.mayProceed())) return;
    this.kitSaveKey.emit();
  }
}
