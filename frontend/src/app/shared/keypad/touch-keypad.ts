import { DOCUMENT } from '@angular/common';
import { ChangeDetectionStrategy, Component, Injectable, inject, output, signal } from '@angular/core';
import { applyKeypadKey } from './keypad-edit';

/** Whether the floating keypad is shown on this screen. */
@Injectable({ providedIn: 'root' })
export class TouchKeypadState {
  readonly shown = signal(false);
  toggle(): void {
    this.shown.update((v) => !v);
  }
}

const KEYS = ['7', '8', '9', '4', '5', '6', '1', '2', '3', '0', '.'];

/**
 * A floating keypad for touch screens. Its keys never take the focus: each
 * one writes into the focused text field as a keyboard would, and the field
 * hears an input event after every change ("enter" sends an Enter key).
 */
@Component({
  selector: 'kit-touch-keypad',
  template: `
    <div class="tk" data-testid="touch-keypad" dir="ltr" role="group" aria-label="لوحة الأرقام العائمة" (pointerdown)="$event.preventDefault()" (mousedown)="$event.preventDefault()">
      @for (k of keys; track k) {
        <button type="button" class="tk__key" tabindex="-1" [attr.data-testid]="'keypad-' + k" (click)="press(k)">{{ k }}</button>
      }
      <button type="button" class="tk__key" tabindex="-1" data-testid="keypad-backspace" aria-label="حذف" (click)="press('backspace')">⌫</button>
      <button type="button" class="tk__key tk__key--wide" tabindex="-1" data-testid="keypad-clear" (click)="press('clear')">مسح</button>
      <button type="button" class="tk__key tk__key--wide tk__key--enter" tabindex="-1" data-testid="keypad-enter" (click)="enter()">إدخال</button>
      <button type="button" class="tk__key tk__key--wide" tabindex="-1" data-testid="keypad-close" (click)="closed.emit()">إغلاق</button>
    </div>
  `,
  styles: `
    :host { position: fixed; inset-block-end: 16px; inset-inline-start: 16px; z-index: var(--kit-layer-float); }
    .tk { display: grid; grid-template-columns: repeat(3, 56px); gap: 6px; padding: 8px; border-radius: 14px; background: var(--k-surface); border: 1px solid var(--k-line); box-shadow: 0 8px 28px rgb(0 0 0 / 18%); touch-action: manipulation; user-select: none; }
    .tk__key { height: 48px; border: 1px solid var(--k-line); border-radius: 10px; background: var(--k-bg); font: inherit; font-size: 20px; cursor: pointer; }
    .tk__key:active { background: var(--k-primary-soft); }
    .tk__key--wide { grid-column: span 3; font-size: 15px; height: 38px; }
    .tk__key--enter { background: var(--k-primary); color: #fff; border-color: var(--k-primary); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitTouchKeypad {
  private readonly doc = inject(DOCUMENT);
  protected readonly keys = KEYS;
  readonly closed = output<void>();

  /** The focused field that takes text, or null. */
  private field(): HTMLInputElement | HTMLTextAreaElement | null {
    const el = this.doc.activeElement;
    if (el instanceof HTMLTextAreaElement) return el;
    if (el instanceof HTMLInputElement && el.selectionStart !== null) return el;
    return null;
  }

  protected press(key: string): void {
    const f = this.field();
    if (!f) return;
    const next = applyKeypadKey({ value: f.value, start: f.selectionStart ?? f.value.length, end: f.selectionEnd ?? f.value.length }, key);
    f.value = next.value;
    f.setSelectionRange(next.caret, next.caret);
    f.dispatchEvent(new Event('input', { bubbles: true }));
  }

  protected enter(): void {
    const f = this.field();
    if (!f) return;
    for (const type of ['keydown', 'keyup'] as const) f.dispatchEvent(new KeyboardEvent(type, { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }));
  }
}
