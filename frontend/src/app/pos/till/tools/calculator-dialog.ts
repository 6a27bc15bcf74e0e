import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, HostListener, inject, signal } from '@angular/core';
import { KitDialogFrame } from '../../../shared';
import { Calculator, CalculatorOperator } from './calculator';

export interface CalculatorResult {
  use: 'line' | 'discount';
  value: number;
}

const KEYS: { label: string; key: string; wide?: boolean }[] = [
  { label: 'C', key: 'Clear' }, { label: '%', key: '%' }, { label: '⌫', key: 'Backspace' }, { label: '÷', key: '/' },
  { label: '7', key: '7' }, { label: '8', key: '8' }, { label: '9', key: '9' }, { label: '×', key: '*' },
  { label: '4', key: '4' }, { label: '5', key: '5' }, { label: '6', key: '6' }, { label: '−', key: '-' },
  { label: '1', key: '1' }, { label: '2', key: '2' }, { label: '3', key: '3' }, { label: '+', key: '+' },
  { label: '0', key: '0', wide: true }, { label: '.', key: '.' }, { label: '=', key: '=' },
];

/** The till's calculator; its result goes into the cart as a miscellaneous line or a discount. */
@Component({
  selector: 'app-till-calculator',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="الآلة الحاسبة" testId="calculator-dialog">
      <div class="calc__screen" dir="ltr">
        <span class="calc__pending">{{ view().pending }}</span>
        <output class="calc__display" data-testid="calculator-display">{{ view().text }}</output>
      </div>
      <div class="calc__keys" dir="ltr">
        @for (k of keys; track k.key) {
          <button type="button" class="btn calc__key" [class.calc__key--wide]="k.wide" [class.calc__key--op]="isOperator(k.key)"
            [attr.data-testid]="'calc-' + k.key" (click)="press(k.key)">{{ k.label }}</button>
        }
      </div>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="calculator-add-line" [disabled]="view().value <= 0" (click)="finish('line')">إضافة للسلة كمتفرقات</button>
        <button type="button" class="btn" data-testid="calculator-discount" [disabled]="view().value <= 0" (click)="finish('discount')">تطبيق كخصم</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .calc__screen { display: flex; flex-direction: column; align-items: flex-end; padding: 8px 12px; margin-bottom: 10px; border-radius: 10px; background: var(--k-surface-2, #f3f5f4); min-width: 280px; }
    .calc__pending { min-height: 18px; font-size: 13px; color: var(--k-muted); }
    .calc__display { font-size: 30px; font-weight: 700; font-variant-numeric: tabular-nums; }
    .calc__keys { display: grid; grid-template-columns: repeat(4, 1fr); gap: 6px; }
    .calc__key { font-size: 18px; padding: 10px 0; }
    .calc__key--wide { grid-column: span 2; }
    .calc__key--op { background: var(--k-primary-soft); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CalculatorDialog {
  private readonly ref = inject<DialogRef<CalculatorResult>>(DialogRef);
  private readonly calc = new Calculator();
  protected readonly keys = KEYS;
  protected readonly view = signal(this.snapshot());

  private snapshot() {
    return { text: this.calc.text, pending: this.calc.pending, value: this.calc.value };
  }

  protected isOperator(key: string): key is CalculatorOperator {
    return key === '+' || key === '-' || key === '*' || key === '/';
  }

  protected press(key: string): void {
    if (key === 'Clear') this.calc.clear();
    else this.calc.key(key);
    this.view.set(this.snapshot());
  }

  @HostListener('document:keydown', ['$event'])
  protected onKey(e: KeyboardEvent): void {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const key = e.key === 'Delete' ? 'Clear' : e.key;
    if (key === 'Clear' || this.calc.key(key)) {
      e.preventDefault();
      if (key === 'Clear') this.calc.clear();
      this.view.set(this.snapshot());
    }
  }

  protected finish(use: CalculatorResult['use']): void {
    const value = this.calc.value;
    if (value > 0) this.ref.close({ use, value });
  }
}
