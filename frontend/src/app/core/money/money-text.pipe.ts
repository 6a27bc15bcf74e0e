import { Pipe, PipeTransform } from '@angular/core';
import { Thousandths, moneyToText } from './money';

/**
 * Thousandths as the plain amount text at the given decimals ("1234.50"), as
 * entry fields and tills show it; chained into the money pipe it gives the
 * shop's format of that rounded amount.
 */
@Pipe({ name: 'moneyText' })
export class MoneyTextPipe implements PipeTransform {
  transform(amount: Thousandths, decimals: number): string {
    return moneyToText(amount, decimals);
  }
}
