import { Injectable, computed, inject } from '@angular/core';
import { StoreSettingsService } from '../settings/store-settings.service';
import { AmountFormatOptions, currencySymbol, formatAmount } from './amount-format';
import { amountInWords } from './amount-in-words';
import { findCountry } from './country-table';
import { CURRENCIES, findCurrency } from './currency-table';
import { DateFormatOptions, documentDateError, documentDateToIso, formatDate, formatDateTime, formatTime, todayIn } from './date-format';
import { formatPhone, isValidPhone, toInternational, whatsappDigits, whatsappUrl } from './phone';

/** The regional formats bound to the shop's current settings; every screen formats through it. */
@Injectable({ providedIn: 'root' })
export class CurrencyConfigService {
  private readonly settings = inject(StoreSettingsService);

  readonly regional = this.settings.regionalSettings;
  readonly currencyCode = computed(() => this.regional().currency_code);
  readonly countryCode = computed(() => this.regional().country_code);
  readonly timezone = computed(() => this.regional().timezone);
  readonly decimals = computed(() => this.regional().currency_decimal_places);
  readonly spec = computed(() => findCurrency(this.currencyCode()) ?? CURRENCIES[0]);
  readonly countrySpec = computed(() => findCountry(this.countryCode()) ?? findCountry('PS')!);
  readonly symbol = computed(() => currencySymbol(this.currencyCode(), this.regional().currency_display_mode));
  readonly quickCashDenominations = computed(() => this.spec().quickCash);
  readonly roundingPresets = computed(() => this.spec().roundingSteps);

  symbolFor(code?: string | null, mode?: string | null): string {
    return currencySymbol(code || this.currencyCode(), mode ?? this.regional().currency_display_mode);
  }

  format(value: unknown, options: AmountFormatOptions = {}): string {
    return formatAmount(value, this.regional(), options);
  }

  formatPlain(value: unknown, options: AmountFormatOptions = {}): string {
    return formatAmount(value, this.regional(), { ...options, includeSymbol: false });
  }

  formatSigned(value: unknown, options: AmountFormatOptions = {}): string {
    return formatAmount(value, this.regional(), { ...options, showSign: true });
  }

  formatForCurrency(value: unknown, currencyCode: string, options: AmountFormatOptions = {}): string {
    return formatAmount(value, this.regional(), { ...options, currencyCode });
  }

  formatDate(value: unknown, options: DateFormatOptions = {}): string {
    return formatDate(value, this.regional(), options);
  }

  formatTime(value: unknown, options: DateFormatOptions = {}): string {
    return formatTime(value, this.regional(), options);
  }

  formatDateTime(value: unknown, options: DateFormatOptions = {}): string {
    return formatDateTime(value, this.regional(), options);
  }

  /** Today in the shop's zone ("YYYY-MM-DD"), not the device's and not UTC. */
  todayIso(now: number = Date.now()): string {
    return todayIn(this.timezone(), now);
  }

  documentDateToIso(date: string | null | undefined, now: number = Date.now()): string | null {
    return documentDateToIso(date, this.timezone(), now);
  }

  documentDateError(date: string | null | undefined, now: number = Date.now()): string | null {
    return documentDateError(date, this.timezone(), now);
  }

  /** The amount in words, at the currency's or the shop's decimals. */
  tafqeet(amount: unknown, currencyCode?: string | null): string {
    const code = currencyCode || this.currencyCode();
    return amountInWords(amount, code, code === this.currencyCode() ? this.decimals() : null);
  }

  isValidPhone(phone: string | null | undefined): boolean {
    return isValidPhone(phone, this.countryCode());
  }

  normalizePhone(phone: string | null | undefined): string {
    return toInternational(phone, this.countryCode());
  }

  whatsappDigits(phone: string | null | undefined): string {
    return whatsappDigits(phone, this.countryCode());
  }

  whatsappUrl(phone: string | null | undefined, message: string): string {
    return whatsappUrl(phone, message, this.countryCode());
  }

  formatPhone(phone: string | null | undefined): string {
    return formatPhone(phone, this.countryCode());
  }

  /** The payment-request message with the client's name, balance, the shop's symbol and the date. */
  renderPaymentMessage(template: string | null | undefined, values: { name: string; balance: unknown; date?: string }): string {
    let text = template ?? '';
    if (this.currencyCode() !== 'ILS') text = text.replace(/\{balance\}\s+₪/g, '{balance} {currency}');
    // Replacement functions keep "$&" and the like in a client's name literal.
    return text
      .replace(/\{name\}/g, () => values.name)
      .replace(/\{balance\}/g, () => this.formatPlain(values.balance))
      .replace(/\{currency\}/g, () => this.symbol())
      .replace(/\{date\}/g, (m) => (values.date !== undefined ? values.date : m));
  }

  roundingStepLabel(step: string | null | undefined): string {
    const s = (step ?? '').trim();
    return s === '' || s === '0' ? 'إيقاف التقريب' : this.format(s);
  }

  /** The regional record with the tax fields, as receipts print it. */
  printRegionalSnapshot() {
    const s = this.settings.settings();
    return { ...this.regional(), print_show_tax_disclaimer: s.printShowTaxDisclaimer, print_tax_disclaimer_text: s.printTaxDisclaimerText, tax_number: s.taxNumber };
  }
}
