import { ChangeDetectionStrategy, Component, input } from '@angular/core';
import { MoneyDecimals, moneyToText } from '../../core/money';
import { DECIMAL_INPUT_STYLES, DECIMAL_INPUT_TEMPLATE, DecimalInputBase } from './decimal-input-base';
import { DecimalEntry, readMoneyEntry } from './decimal-entry';

/**
 * An amount field at the document's decimals. `value` is in thousandths
 * (the money module's unit); Arabic-Indic digits and "٫" or "," as the point
 * are read, more decimals than the document keeps are refused.
 */
@Component({
  selector: 'kit-money-input',
  template: DECIMAL_INPUT_TEMPLATE,
  styles: DECIMAL_INPUT_STYLES,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitMoneyInput extends DecimalInputBase {
  readonly decimals = input<MoneyDecimals>(2);
  readonly allowNegative = input(false);

  protected read(text: string): DecimalEntry | null {
    return readMoneyEntry(text, this.decimals(), { allowNegative: this.allowNegative() });
  }

  protected format(value: number): string {
    return moneyToText(value, this.decimals());
  }
}
