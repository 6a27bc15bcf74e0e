import { Pipe, PipeTransform, inject } from '@angular/core';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { amountText } from '../hr-amounts';

/** A server amount at the shop's decimals ("2300.00" of a three-decimal shop shows 2300.000), as every payroll figure is shown. */
@Pipe({ name: 'payrollAmount' })
export class PayrollAmountPipe implements PipeTransform {
  private readonly settings = inject(StoreSettingsService);

  transform(value: unknown): string {
    return amountText(value as string, this.settings.shopDecimals());
  }
}
