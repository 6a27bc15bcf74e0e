import { COUNTRIES, CountryRow, findCountry } from '../../core/regional/country-table';
import { findCurrency } from '../../core/regional/currency-table';
import { DEFAULT_TAX_DISCLAIMER, RegionalSettings } from '../../core/regional/regional-settings';

/** The regional panel's draft: the regional record with the rounding step and the tax fields. */
export interface RegionalDraft extends RegionalSettings {
  sale_rounding_step: string;
  print_show_tax_disclaimer: boolean;
  print_tax_disclaimer_text: string;
  tax_number: string;
}

const divisorFor = (decimals: number): 100 | 1000 => (decimals === 3 ? 1000 : 100);

/** Choosing a country: its zone, week start and calendar; unless locked also its currency, decimals, divisor and rounding step. */
export function chooseCountry(d: RegionalDraft, code: string, locked: boolean): RegionalDraft {
  const c = findCountry(code);
  if (!c) return d;
  const next: RegionalDraft = { ...d, country_code: c.code, timezone: c.timezone, week_start_day: c.weekStart, calendar_type: c.calendar };
  if (locked) return next;
  const cur = findCurrency(c.currency);
  const decimals = cur?.display ?? 2;
  const steps = cur?.roundingSteps ?? [];
  return { ...next, currency_code: c.currency, currency_decimal_places: decimals, scale_price_divisor: divisorFor(decimals),
    sale_rounding_step: decimals === 0 ? '0' : (steps.length ? steps[steps.length - 1] : '1.00') };
}

/** Choosing a currency (not locked): its decimals and divisor; the rounding step kept when it is one of the currency's. */
export function chooseCurrency(d: RegionalDraft, code: string): RegionalDraft {
  const cur = findCurrency(code);
  if (!cur) return d;
  const decimals = cur.display;
  const steps = cur.roundingSteps;
  const step = steps.includes(d.sale_rounding_step) ? d.sale_rounding_step
    : decimals === 0 ? '0' : steps.includes('1.00') ? '1.00' : (steps[0] ?? '0');
  return { ...d, currency_code: cur.code, currency_decimal_places: decimals, scale_price_divisor: divisorFor(decimals), sale_rounding_step: step };
}

/** The zones offered: the current one, the country's, then every zone of the table, without repeats. */
export function zonesOffered(current: string, country: CountryRow | undefined): string[] {
  return [...new Set([current, ...(country?.timezones ?? []), ...COUNTRIES.flatMap((c) => c.timezones)])];
}

/** What the panel sends: the currency and its decimals only while the currency is not locked. */
export function regionalToSend(d: RegionalDraft, locked: boolean): Record<string, unknown> {
  const out: Record<string, unknown> = {
    country_code: d.country_code, timezone: d.timezone, currency_display_mode: d.currency_display_mode, currency_symbol_position: d.currency_symbol_position,
    calendar_type: d.calendar_type, hijri_offset_days: d.hijri_offset_days, date_format: d.date_format, time_format: d.time_format,
    numeral_system: d.numeral_system, week_start_day: d.week_start_day, scale_price_divisor: d.scale_price_divisor, sale_rounding_step: d.sale_rounding_step,
    print_show_tax_disclaimer: d.print_show_tax_disclaimer, print_tax_disclaimer_text: d.print_tax_disclaimer_text.trim() || DEFAULT_TAX_DISCLAIMER,
    tax_number: d.tax_number.trim(),
  };
  if (!locked) {
    out['currency_code'] = d.currency_code;
    out['currency_decimal_places'] = d.currency_decimal_places;
  }
  return out;
}

/** The panel's failure text: the first message of the currency, decimals, zone or country field, else detail, else error. */
export function regionalErrorText(error: unknown): string {
  const b = (error as { error?: Record<string, unknown> } | null)?.error;
  if (b && typeof b === 'object') {
    for (const k of ['currency_code', 'currency_decimal_places', 'timezone', 'country_code']) {
      const v = b[k];
      if (Array.isArray(v) && typeof v[0] === 'string') return v[0];
      if (typeof v === 'string' && v) return v;
    }
    if (typeof b['detail'] === 'string' && b['detail']) return b['detail'];
    if (typeof b['error'] === 'string' && b['error']) return b['error'];
  }
  return 'تعذّر حفظ الإعدادات الإقليمية';
}
