import { Pipe, PipeTransform, inject } from '@angular/core';
import { currencySymbol } from './amount-format';
import { CurrencyConfigService } from './currency-config.service';

/** An amount in the shop's format, the last output kept while the inputs and the settings are unchanged. */
abstract class ShopMoney {
  private readonly config = inject(CurrencyConfigService);
  private last: { value: unknown; display: string; code: string | null | undefined; decimals: number | null; regional: unknown; out: string } | null = null;

  protected formatted(value: unknown, display: string, currencyCode: string | null | undefined, decimals: number | null): string {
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

/**
 * An amount in the shop's format: "symbol" shows the symbol, "signed" a "+"
 * on positive amounts, "signed-symbol" both, anything else the bare number;
 * another currency by its code. Impure so that a change of the shop's
 * settings shows at once.
 */
@Pipe({ name: 'money', pure: false })
export class MoneyPipe extends ShopMoney implements PipeTransform {
  transform(value: unknown, display = 'symbol', currencyCode?: string | null): string {
    return this.formatted(value, display, currencyCode, null);
  }
}

/**
 * An amount at fixed decimals (0, 2 or 3) in the shop's format, with the
 * symbol unless another display is given; another currency by its code.
 */
@Pipe({ name: 'moneyFixed', pure: false })
export class MoneyFixedPipe extends ShopMoney implements PipeTransform {
  transform(value: unknown, decimals: number, currencyCode?: string | null, display = 'symbol'): string {
    return this.formatted(value, display, currencyCode, decimals);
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
