import { MoneyDecimals, isMoneyDecimals } from '../money/money';
import { CalendarType, WeekStart, findCountry } from './country-table';
import { findCurrency } from './currency-table';

export type CurrencyDisplayMode = 'symbol' | 'symbol_alt' | 'code' | 'name';
export type SymbolPosition = 'after' | 'before';
export type DateFormat = 'DD/MM/YYYY' | 'YYYY-MM-DD' | 'DD-MM-YYYY';
export type TimeFormat = '24h' | '12h';
export type NumeralSystem = 'western' | 'arabic_indic';

/** The shop's country, zone, currency and calendar, as every screen formats them. */
export interface RegionalSettings {
  country_code: string;
  timezone: string;
  currency_code: string;
  currency_display_mode: CurrencyDisplayMode;
  currency_symbol_position: SymbolPosition;
  currency_decimal_places: MoneyDecimals;
  calendar_type: CalendarType;
  hijri_offset_days: number;
  date_format: DateFormat;
  time_format: TimeFormat;
  numeral_system: NumeralSystem;
  week_start_day: WeekStart;
  enable_multi_currency: boolean;
  scale_price_divisor: 100 | 1000;
}

export const REGIONAL_KEYS = ['country_code', 'timezone', 'currency_code', 'currency_display_mode', 'currency_symbol_position',
  'currency_decimal_places', 'calendar_type', 'hijri_offset_days', 'date_format', 'time_format', 'numeral_system',
  'week_start_day', 'enable_multi_currency', 'scale_price_divisor'] as const;

export const DISPLAY_MODES: readonly CurrencyDisplayMode[] = ['symbol', 'symbol_alt', 'code', 'name'];
export const SYMBOL_POSITIONS: readonly SymbolPosition[] = ['after', 'before'];
export const CALENDARS: readonly CalendarType[] = ['gregorian', 'hijri', 'both'];
export const DATE_FORMATS: readonly DateFormat[] = ['DD/MM/YYYY', 'YYYY-MM-DD', 'DD-MM-YYYY'];
export const TIME_FORMATS: readonly TimeFormat[] = ['24h', '12h'];
export const NUMERAL_SYSTEMS: readonly NumeralSystem[] = ['western', 'arabic_indic'];
export const WEEK_STARTS: readonly WeekStart[] = ['saturday', 'sunday', 'monday'];

export const DEFAULT_REGIONAL: Readonly<RegionalSettings> = Object.freeze({
  country_code: 'PS',
  timezone: 'Asia/Hebron',
  currency_code: 'ILS',
  currency_display_mode: 'symbol',
  currency_symbol_position: 'after',
  currency_decimal_places: 2,
  calendar_type: 'gregorian',
  hijri_offset_days: 0,
  date_format: 'DD/MM/YYYY',
  time_format: '24h',
  numeral_system: 'western',
  week_start_day: 'saturday',
  enable_multi_currency: false,
  scale_price_divisor: 100,
});

export const DEFAULT_TAX_DISCLAIMER = 'هذا المستند صادر عن النظام المحاسبي للمحل وليس إيصالاً ضريبياً.';

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

/** The Hijri offset: truncated towards zero and held within −2..2; 0 when not a finite number. */
export function hijriOffset(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return 0;
  return Math.max(-2, Math.min(2, Math.trunc(n))) || 0;
}

/** A full regional record from a partial one; anything missing or invalid takes its default. */
export function normaliseRegional(input?: Partial<Record<string, unknown>> | null): RegionalSettings {
  const r = input ?? {};
  const currency = findCurrency(r['currency_code']);
  const zone = typeof r['timezone'] === 'string' ? r['timezone'].trim() : '';
  const decimals = r['currency_decimal_places'];
  return {
    country_code: findCountry(r['country_code'])?.code ?? DEFAULT_REGIONAL.country_code,
    timezone: zone || DEFAULT_REGIONAL.timezone,
    currency_code: currency?.code ?? DEFAULT_REGIONAL.currency_code,
    currency_display_mode: oneOf(r['currency_display_mode'], DISPLAY_MODES, DEFAULT_REGIONAL.currency_display_mode),
    currency_symbol_position: oneOf(r['currency_symbol_position'], SYMBOL_POSITIONS, DEFAULT_REGIONAL.currency_symbol_position),
    currency_decimal_places: isMoneyDecimals(decimals) ? decimals : (currency?.display ?? 2),
    calendar_type: oneOf(r['calendar_type'], CALENDARS, DEFAULT_REGIONAL.calendar_type),
    hijri_offset_days: hijriOffset(r['hijri_offset_days']),
    date_format: oneOf(r['date_format'], DATE_FORMATS, DEFAULT_REGIONAL.date_format),
    time_format: oneOf(r['time_format'], TIME_FORMATS, DEFAULT_REGIONAL.time_format),
    numeral_system: oneOf(r['numeral_system'], NUMERAL_SYSTEMS, DEFAULT_REGIONAL.numeral_system),
    week_start_day: oneOf(r['week_start_day'], WEEK_STARTS, DEFAULT_REGIONAL.week_start_day),
    enable_multi_currency: Boolean(r['enable_multi_currency']),
    scale_price_divisor: r['scale_price_divisor'] === 1000 ? 1000 : 100,
  };
}
