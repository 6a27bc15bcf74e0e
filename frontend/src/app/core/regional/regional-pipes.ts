import { Pipe, PipeTransform, inject } from '@angular/core';
import { currencySymbol } from './amount-format';
import { CurrencyConfigService } from './currency-config.service';

/**
 * An amount in the shop's format: "symbol" shows the symbol, "signed" a "+"
 * on positive amounts, "signed-symbol" both, anything else the bare number;
 * another currency by its code, and fixed decimals (0, 2 or 3) where given.
 * Impure so that a change of the shop's settings shows at once; the last
 * output is kept while the inputs and the settings are unchanged.
 */
@Pipe({ name: 'money', pure: false })
export class MoneyPipe implements PipeTransform {
  private readonly config = inject(CurrencyConfigService);
  private last: { value: unknown; display: string; code: string | null | undefined; decimals: number | null | undefined; regional: unknown; out: string } | null = null;

  transform(value: unknown, display = 'symbol', currencyCode?: string | null, decimals?: number | null): string {
    const regional = this.config.regional();
    const l = this.last;
    if (l && l.value === value && l.display === display && l.code === currencyCode && l.decimals === decimals && l.regional === regional) return l.out;
    const out = this.config.format(value, {
      currencyCode: currencyCode || null,
      decimals,
      includeSymbol: display === 'symbol' || display === 'signed-symbol',
      showSign: display === 'signed' || display === 'signed-symbol',
    });
    this.last = { value, display, code: currencyCode, decimals, regional, out };
    return out;
  }
}

/** The symbol of a currency code (the shop's currency when empty). */
@Pipe({ name: 'currencySymbol', pure: false })
export class CurrencySymbolPipe implements PipeTransform {
  private readonly config = inject(CurrencyConfigService);

  transform(code?: string | null, mode?: string | null): string {
    return code ? currencySymbol(code, mode ?? this.config.regional().currency_display_mode) : this.config.symbolFor(null, mode);
  }
}
