import { DecimalDigits, readDecimalNumber, readDecimalText, roundDigits } from '../money/decimal-text';
import { isMoneyDecimals } from '../money/money';
import { findCurrency } from './currency-table';
import { CurrencyDisplayMode, NumeralSystem, RegionalSettings, SymbolPosition, DEFAULT_REGIONAL } from './regional-settings';

export interface AmountFormatOptions {
  /** Another currency than the shop's. */
  currencyCode?: string | null;
  decimals?: number | null;
  grouping?: boolean;
  showSign?: boolean;
  includeSymbol?: boolean;
  displayMode?: CurrencyDisplayMode | string | null;
  symbolPosition?: SymbolPosition | null;
  numeralSystem?: NumeralSystem | null;
}

/** Western digits as Arabic-Indic digits; separators untouched. */
export function toArabicIndicDigits(text: string): string {
  return text.replace(/[0-9]/g, (d) => String.fromCharCode(0x0660 + Number(d)));
}

/** The symbol of a currency in a display mode; an unknown code shows itself, an empty code the shop default's symbol. */
export function currencySymbol(code: string | null | undefined, mode?: string | null): string {
  const trimmed = (code ?? '').trim();
  const row = findCurrency(trimmed || DEFAULT_REGIONAL.currency_code);
  if (!row) return trimmed;
  switch ((mode ?? 'symbol').trim().toLowerCase()) {
    case 'code': return row.code;
    case 'name': return row.main.singular;
    case 'symbol_alt': return row.altSymbol || row.symbol;
    default: return row.symbol;
  }
}

const ZERO: DecimalDigits = { negative: false, whole: '0', fraction: '' };

function readAmount(value: unknown): DecimalDigits {
  if (value === null || value === undefined) return ZERO;
  if (typeof value === 'number') return readDecimalNumber(value) ?? ZERO;
  if (typeof value === 'string') return readDecimalText(value) ?? ZERO;
  return ZERO;
}

/** The decimals an amount is shown with. */
export function amountDecimals(regional: RegionalSettings, options: AmountFormatOptions = {}): number {
  if (isMoneyDecimals(options.decimals)) return options.decimals;
  const code = options.currencyCode?.trim().toUpperCase();
  if (code && code !== regional.currency_code) return findCurrency(code)?.display ?? regional.currency_decimal_places;
  return regional.currency_decimal_places;
}

function group(whole: string): string {
  return whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/**
 * An amount as the shop shows it: rounded on its digits (halves away from
 * zero), grouped, in the shop's numerals, with its sign and symbol.
 * Anything unreadable shows as zero.
 */
export function formatAmount(value: unknown, regional: RegionalSettings = DEFAULT_REGIONAL, options: AmountFormatOptions = {}): string {
  const decimals = amountDecimals(regional, options);
  const rounded = roundDigits(readAmount(value), decimals);
  let number = (options.grouping ?? true) ? group(rounded.whole) : rounded.whole;
  if (decimals > 0) number += '.' + rounded.fraction;
  if ((options.numeralSystem ?? regional.numeral_system) === 'arabic_indic') number = toArabicIndicDigits(number);
  const positive = !rounded.negative && /[1-9]/.test(rounded.whole + rounded.fraction);
  const sign = rounded.negative ? '-' : positive && options.showSign ? '+' : '';
  if (options.includeSymbol === false) return sign + number;
  const symbol = currencySymbol(options.currencyCode || regional.currency_code, options.displayMode ?? regional.currency_display_mode);
  return (options.symbolPosition ?? regional.currency_symbol_position) === 'before' ? `${sign}${symbol} ${number}` : `${sign}${number} ${symbol}`;
}
