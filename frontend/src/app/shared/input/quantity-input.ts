import { ChangeDetectionStrategy, Component, input } from '@angular/core';
import { DECIMAL_INPUT_STYLES, DECIMAL_INPUT_TEMPLATE, DecimalInputBase } from './decimal-input-base';
import { DecimalEntry, readQuantityEntry } from './decimal-entry';

/** A quantity field: `value` in thousandths of the unit, above zero (or zero with `allowZero`), three decimals at most. */
@Component({
  selector: 'kit-quantity-input',
  template: DECIMAL_INPUT_TEMPLATE,
  styles: DECIMAL_INPUT_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitQuantityInput extends DecimalInputBase {
  /** Zero is a quantity too (a line left out of a return). */
  readonly allowZero = input(false);

  protected read(text: string): DecimalEntry | null {
    return readQuantityEntry(text, { allowZero: this.allowZero() });
  }

  /** 1500 → "1.5", 2000 → "2": a quantity shows no trailing zeros. */
  protected format(value: number): string {
    const sign = value < 0 ? '-' : '';
    const m = Math.abs(value);
    const frac = String(m % 1000).padStart(3, '0').replace(/0+$/, '');
    return sign + Math.floor(m / 1000) + (frac ? '.' + frac : '');
  }
}
