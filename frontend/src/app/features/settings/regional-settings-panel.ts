import { ChangeDetectionStrategy, Component, computed, effect, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { currencySymbol, formatAmount } from '../../core/regional/amount-format';
import { amountInWords } from '../../core/regional/amount-in-words';
import { COUNTRIES, findCountry } from '../../core/regional/country-table';
import { CURRENCIES, NEW_RIYAL_SIGN, findCurrency } from '../../core/regional/currency-table';
import { formatDate, formatTime } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { RegionalDraft, chooseCountry, chooseCurrency, regionalErrorText, regionalToSend, zonesOffered } from './regional-draft';

const SAMPLE_INSTANT = Date.UTC(2027, 1, 20, 14, 35);
const SAMPLES: Record<number, number[]> = { 2: [85, 42.5, -2.5, 125], 0: [8500, 4250, -250, 12500], 3: [14.5, 6.25, -0.5, 20.25] };

/** The shop's country, currency, zone, calendar, numerals, rounding and tax line, with a live preview. */
@Component({
  selector: 'app-regional-settings-panel',
  templateUrl: './regional-settings-panel.html',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RegionalSettingsPanel {
  protected readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  protected readonly countries = COUNTRIES;
  protected readonly currencies = CURRENCIES;
  protected readonly riyal = NEW_RIYAL_SIGN;
  protected readonly draft = signal<RegionalDraft>(this.fromService());
  private readonly savedCopy = signal<RegionalDraft>(this.fromService());
  protected readonly saving = signal(false);
  protected readonly locked = computed(() => this.settings.isCurrencyLocked());
  protected readonly dirty = computed(() => JSON.stringify(this.draft()) !== JSON.stringify(this.savedCopy()));
  protected readonly country = computed(() => findCountry(this.draft().country_code));
  protected readonly currency = computed(() => findCurrency(this.draft().currency_code) ?? CURRENCIES[0]);
  protected readonly zones = computed(() => zonesOffered(this.draft().timezone, this.country()));
  protected readonly common = computed(() => (this.country()?.commonCurrencies ?? []).map((c) => findCurrency(c)).filter((c) => !!c));
  protected readonly samples = computed(() => SAMPLES[this.draft().currency_decimal_places] ?? SAMPLES[2]);
  protected readonly total = computed(() => this.samples()[3]);
  protected readonly steps = computed(() => {
    const steps = [...this.currency().roundingSteps];
    const current = this.draft().sale_rounding_step;
    if (current && !steps.includes(current)) steps.push(current);
    return steps;
  });

  constructor() {
    effect(() => {
      const fresh = this.fromService();
      if (!this.dirty()) {
        this.draft.set(fresh);
        this.savedCopy.set(structuredClone(fresh));
      }
    });
  }

  private fromService(): RegionalDraft {
    const s = this.settings.settings();
    return { ...s.regional, sale_rounding_step: s.saleRoundingStep, print_show_tax_disclaimer: s.printShowTaxDisclaimer,
      print_tax_disclaimer_text: s.printTaxDisclaimerText, tax_number: s.taxNumber };
  }

  protected set<K extends keyof RegionalDraft>(key: K, value: RegionalDraft[K]): void {
    this.draft.set({ ...this.draft(), [key]: value });
  }

  protected setCountry(code: string): void {
    this.draft.set(chooseCountry(this.draft(), code, this.locked()));
  }

  protected setCurrency(code: string): void {
    if (!this.locked()) this.draft.set(chooseCurrency(this.draft(), code));
  }

  protected setDecimals(value: number): void {
    if (this.locked()) return;
    this.draft.set({ ...this.draft(), currency_decimal_places: value as 0 | 2 | 3, scale_price_divisor: value === 3 ? 1000 : 100 });
  }

  protected money(value: unknown, over: Partial<RegionalDraft> = {}): string {
    return formatAmount(value, { ...this.draft(), ...over });
  }

  protected symbolSample(mode: string): string {
    return currencySymbol(this.draft().currency_code, mode);
  }

  protected dateSample(calendar: 'gregorian' | 'hijri' | 'both'): string {
    return formatDate(SAMPLE_INSTANT, { ...this.draft(), calendar_type: calendar });
  }

  protected previewDate(): string {
    return formatDate(SAMPLE_INSTANT, this.draft(), { includeWeekday: true });
  }

  protected previewTime(): string {
    return formatTime(SAMPLE_INSTANT, this.draft());
  }

  protected words(): string {
    return amountInWords(this.total(), this.draft().currency_code, this.draft().currency_decimal_places);
  }

  protected stepLabel(step: string): string {
    if (step === '' || step === '0') return 'إيقاف التقريب';
    const symbol = currencySymbol(this.draft().currency_code, this.draft().currency_display_mode);
    return `${step} ${symbol === NEW_RIYAL_SIGN ? 'ر.س' : symbol}`;
  }

  protected revert(): void {
    this.draft.set(structuredClone(this.savedCopy()));
  }

  protected async save(): Promise<void> {
    if (this.saving() || !this.dirty()) return;
    this.saving.set(true);
    try {
      await this.settings.updateRegionalSettings(regionalToSend(this.draft(), this.locked()));
      const fresh = this.fromService();
      this.draft.set(fresh);
      this.savedCopy.set(structuredClone(fresh));
      this.notices.success('تم حفظ الإعدادات الإقليمية والعملة والتاريخ بنجاح');
    } catch (e) {
      this.notices.error(regionalErrorText(e));
    } finally {
      this.saving.set(false);
    }
  }
}
