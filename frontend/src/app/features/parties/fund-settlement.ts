import { ChangeDetectionStrategy, Component, computed, inject, input, model } from '@angular/core';
import { Thousandths, isMoneyDecimals, moneyToText } from '../../core/money';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { KitFormField, KitMoneyInput } from '../../shared';
import { FundSettlement, settledValue } from '../clients/voucher-currency';

/**
 * The rate and the settled amount of money paid out of a fund kept in another
 * currency than the debt it pays, and what comes off the debt.
 */
@Component({
  selector: 'app-fund-settlement',
  imports: [KitFormField, KitMoneyInput],
  template: `
    <div class="k-alert" data-testid="fund-settlement">
      <p>الصندوق بعملة {{ fundCode() }} والدين بعملة {{ debtCode() }}: أدخل سعر الصرف أو المبلغ المسوّى لعملة الدين.</p>
      <div class="p-grid">
        <kit-form-field [label]="'سعر صرف ' + fundCode()">
          <input class="k-input" dir="ltr" inputmode="decimal" data-testid="fund-settlement-rate" [value]="rate()" (input)="rate.set($any($event.target).value)" />
        </kit-form-field>
        <kit-form-field [label]="'المبلغ المسوّى بـ' + debtCode() + ' (اتركه فارغاً ليُحسب)'">
          <kit-money-input testId="fund-settlement-settled" [decimals]="debtDecimals()" [(value)]="settled" />
        </kit-form-field>
      </div>
      <p>يُخصم من الدين: <strong data-testid="fund-settlement-value" dir="ltr">{{ settledText() }}</strong></p>
    </div>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundSettlementFields {
  private readonly currencies = inject(CurrenciesService);
  private readonly money = inject(CurrencyConfigService);
  readonly fundCode = input.required<string>();
  readonly debtCode = input.required<string>();
  /** What leaves the fund, in thousandths of its currency. */
  readonly amount = input<Thousandths>(0);
  readonly rate = model('');
  /** In thousandths of the debt's currency; null: the amount at the rate. */
  readonly settled = model<number | null>(null);

  protected readonly debtDecimals = computed(() => {
    const d = this.currencies.decimalsFor(this.debtCode());
    return isMoneyDecimals(d) ? d : 2;
  });

  protected readonly settledText = computed(() => {
    const value = fundSettlementValue(this.currencies, { rate: this.rate(), settled: this.settled() }, this.amount(), this.fundCode(), this.debtCode());
    return value > 0 ? this.money.formatForCurrency(moneyToText(value, this.debtDecimals()), this.debtCode()) : '—';
  });
}

/** The settlement as the currency helpers read it. */
export function settlementOf(s: { rate: string; settled: number | null }): FundSettlement {
  return { rate: s.rate, settled: s.settled === null ? '' : moneyToText(s.settled, 3) };
}

/** What a payment of `amount` out of a fund in `fundCode` takes off a debt in `debtCode`, in thousandths. */
export function fundSettlementValue(currencies: CurrenciesService, s: { rate: string; settled: number | null }, amount: Thousandths, fundCode: string, debtCode: string): Thousandths {
  const base = { code: currencies.baseCurrencyCode(), decimals: currencies.decimalsFor(currencies.baseCurrencyCode()) };
  return settledValue(settlementOf(s), amount, { code: fundCode, decimals: currencies.decimalsFor(fundCode) },
    { code: debtCode, rate: currencies.rateFor(debtCode) ?? '', decimals: currencies.decimalsFor(debtCode) }, base);
}
