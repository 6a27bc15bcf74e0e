import { ChangeDetectionStrategy, Component, computed, effect, inject, signal } from '@angular/core';
import { CurrenciesService, RateEntry, RateMode, ShopCurrency } from '../../core/currencies/currencies.service';
import { tryDecimal } from '../../core/money/decimal';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { CURRENCIES, findCurrency } from '../../core/regional/currency-table';
import { StoreSettingsService } from '../../core/settings/store-settings.service';

/** The panel's error text: the reply's own text, detail, error, else the first text among its values. */
export function currencyErrorText(e: unknown, fallback: string): string {
  const b = (e as { error?: unknown } | null)?.error;
  if (typeof b === 'string' && b.trim()) return b;
  if (b && typeof b === 'object') {
    const r = b as Record<string, unknown>;
    if (typeof r['detail'] === 'string' && r['detail']) return r['detail'];
    if (typeof r['error'] === 'string' && r['error']) return r['error'];
    for (const v of Object.values(r)) {
      if (typeof v === 'string' && v) return v;
      if (Array.isArray(v) && typeof v[0] === 'string') return v[0];
    }
  }
  return fallback;
}

/** A typed rate: Arabic digits and separators accepted, commas removed; null unless above zero. */
export function positiveRate(text: string): string | null {
  const d = tryDecimal(text.replace(/[,٬]/g, ''));
  return d && d.units > 0n ? text.replace(/[,٬]/g, '') : null;
}

/** Trailing zeros of a rate dropped for display. */
export function plainRate(rate: string | null | undefined): string {
  return (rate ?? '').replace(/(\.\d*?)0+$/, '$1').replace(/\.$/, '');
}

/** Secondary currencies and their exchange rates, with a conversion calculator. */
@Component({
  selector: 'app-currencies-panel',
  templateUrl: './currencies-panel.html',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CurrenciesPanel {
  protected readonly cur = inject(CurrenciesService);
  protected readonly config = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly plainRate = plainRate;

  protected readonly toggling = signal(false);
  protected readonly readFailed = signal(false);
  protected readonly adding = signal(false);
  protected readonly addForm = signal({ code: '', decimals: 2, mid: '', buy: '', sell: '', note: '' });
  protected readonly rateFor = signal<string | null>(null);
  protected readonly rateForm = signal({ mid: '', buy: '', sell: '', note: '' });
  protected readonly history = signal<{ code: string; rows: RateEntry[] | null } | null>(null);
  protected readonly calc = signal({ amount: '100', from: '', to: '', mode: 'mid' as RateMode });
  private loadedOnce = false;

  protected readonly base = computed(() => findCurrency(this.cur.baseCurrencyCode()) ?? CURRENCIES[0]);
  protected readonly suggestions = computed(() => {
    const taken = new Set(this.cur.currencies().map((c) => c.currency_code));
    const country = this.config.countrySpec();
    const common = country.commonCurrencies.filter((c) => c !== this.cur.baseCurrencyCode() && !taken.has(c)).map((c) => findCurrency(c)!).filter(Boolean);
    const others = CURRENCIES.filter((c) => c.code !== this.cur.baseCurrencyCode() && !taken.has(c.code) && !common.includes(c));
    return { country: country.nameAr, common, others };
  });
  protected readonly hint = computed(() => {
    const others = this.config.countrySpec().commonCurrencies.filter((c) => c !== this.cur.baseCurrencyCode()).slice(0, 2).map((c) => findCurrency(c)?.nameAr ?? c);
    return others.length
      ? `عند تفعيل تعدّد العملات يمكنك البيع بـ${this.base().nameAr} واستلام الدفع أو إدارة الصناديق بـ${others.join(' أو ')} بضغطة واحدة.`
      : 'عند تفعيل تعدّد العملات يمكنك إضافة عملات ثانوية وتسجيل أسعار الصرف وتثبيتها تلقائياً في كل فاتورة.';
  });
  protected readonly result = computed(() => {
    const c = this.calc();
    const amount = tryDecimal(c.amount);
    if (!amount || amount.units < 0n || c.amount.trim() === '') return null;
    const from = c.from || this.cur.activeSecondaryCurrencies()[0]?.currency_code || this.cur.baseCurrencyCode();
    const to = c.to || this.cur.baseCurrencyCode();
    return this.cur.convertBetween(c.amount, from, to, { mode: c.mode });
  });

  constructor() {
    effect(() => {
      if (this.cur.isMultiCurrencyEnabled() && !this.loadedOnce) {
        this.loadedOnce = true;
        void this.refresh();
      }
    });
  }

  protected async refresh(): Promise<void> {
    try {
      await this.cur.refreshAll();
      this.readFailed.set(false);
    } catch {
      this.readFailed.set(true);
    }
  }

  protected async toggleMulti(on: boolean): Promise<void> {
    if (this.toggling()) return;
    this.toggling.set(true);
    try {
      await this.settings.updateRegionalSettings({ enable_multi_currency: on });
      if (on) {
        this.notices.success('تم تفعيل تعدّد العملات للمحل بنجاح');
        await this.refresh();
      } else {
        this.notices.success('تم إيقاف تعدّد العملات (العملة الأساسية فقط)');
      }
    } catch (e) {
      this.notices.error(currencyErrorText(e, 'تعذّر تحديث حالة تعدّد العملات'));
    } finally {
      this.toggling.set(false);
    }
  }

  protected openAdd(): void {
    const first = this.suggestions().common[0] ?? this.suggestions().others[0];
    this.addForm.set({ code: first?.code ?? '', decimals: first?.display ?? 2, mid: '', buy: '', sell: '', note: '' });
    this.adding.set(!this.adding());
  }

  protected setAdd(key: string, value: string | number): void {
    const next = { ...this.addForm(), [key]: value };
    if (key === 'code') next.decimals = findCurrency(String(value))?.display ?? 2;
    this.addForm.set(next);
  }

  protected checkRates(mid: string, buy: string, sell: string): string | null {
    if (!positiveRate(mid)) return 'أدخل سعر صرف وسطي موجب أكبر من صفر.';
    if (buy.trim() && !positiveRate(buy)) return 'سعر الشراء يجب أن يكون رقماً موجباً.';
    if (sell.trim() && !positiveRate(sell)) return 'سعر البيع يجب أن يكون رقماً موجباً.';
    return null;
  }

  protected async add(): Promise<void> {
    const f = this.addForm();
    const problem = !f.code ? 'اختر العملة الثانوية أوّلاً.' : this.checkRates(f.mid, f.buy, f.sell);
    if (problem) {
      this.notices.warning(problem);
      return;
    }
    try {
      await this.cur.enableCurrency({ currency_code: f.code, decimal_places: f.decimals, initial_rate: positiveRate(f.mid)!,
        buy_rate: f.buy.trim() ? positiveRate(f.buy) : null, sell_rate: f.sell.trim() ? positiveRate(f.sell) : null, rate_note: f.note });
      this.notices.success(`تمت إضافة العملة ${f.code} وتثبيت سعر صرفها`);
      this.adding.set(false);
      this.calc.set({ ...this.calc(), from: f.code, to: this.cur.baseCurrencyCode() });
    } catch (e) {
      this.notices.error(currencyErrorText(e, 'تعذّرت إضافة العملة الثانوية'));
    }
  }

  protected openRate(c: ShopCurrency): void {
    this.rateFor.set(this.rateFor() === c.currency_code ? null : c.currency_code);
    this.rateForm.set({ mid: plainRate(c.latest_rate), buy: plainRate(c.latest_buy_rate), sell: plainRate(c.latest_sell_rate), note: '' });
  }

  protected setRate(key: string, value: string): void {
    this.rateForm.set({ ...this.rateForm(), [key]: value });
  }

  protected async saveRate(code: string): Promise<void> {
    const f = this.rateForm();
    const problem = this.checkRates(f.mid, f.buy, f.sell);
    if (problem) {
      this.notices.warning(problem);
      return;
    }
    try {
      const entry = await this.cur.recordRate({ currency_code: code, rate: positiveRate(f.mid)!, buy_rate: f.buy.trim() ? positiveRate(f.buy) : null,
        sell_rate: f.sell.trim() ? positiveRate(f.sell) : null, note: f.note });
      this.notices.success(`تم تسجيل سعر الصرف الجديد لـ ${code}`);
      const h = this.history();
      if (h?.code === code && h.rows) this.history.set({ code, rows: [entry, ...h.rows] });
      this.rateFor.set(null);
    } catch (e) {
      this.notices.error(currencyErrorText(e, 'تعذّر تسجيل سعر الصرف الجديد'));
    }
  }

  protected async showHistory(code: string): Promise<void> {
    if (this.history()?.code === code) {
      this.history.set(null);
      return;
    }
    this.history.set({ code, rows: null });
    try {
      this.history.set({ code, rows: await this.cur.loadRateHistory(code) });
    } catch {
      this.history.set(null);
      this.notices.error('تعذّر تحميل سجل أسعار الصرف');
    }
  }

  protected async toggleActive(c: ShopCurrency): Promise<void> {
    const on = c.is_active === false;
    try {
      await this.cur.updateCurrency(c.id, { is_active: on });
      this.notices.success(on ? `تم تفعيل العملة ${c.currency_code}` : `تم إيقاف العملة ${c.currency_code} مؤقتاً`);
    } catch {
      this.notices.error('تعذّر تحديث حالة العملة');
    }
  }

  protected async remove(c: ShopCurrency): Promise<void> {
    const a = await this.confirm.ask({ title: `إزالة العملة ${this.cur.nameFor(c.currency_code)}`, type: 'warning',
      message: `هل تريد إزالة ${c.currency_code} من قائمة العملات النشطة؟ تبقى الحركات وأسعار الصرف التاريخية محفوظة كما هي.`, confirmLabel: 'إزالة العملة', cancelLabel: 'إلغاء' });
    if (a.choice !== 'confirm') return;
    try {
      await this.cur.removeCurrency(c.id);
      this.notices.success(`تمت إزالة العملة ${c.currency_code}`);
    } catch {
      this.notices.error('تعذّرت إزالة العملة');
    }
  }

  protected setCalc(key: string, value: string): void {
    this.calc.set({ ...this.calc(), [key]: value });
  }

  protected swap(): void {
    const c = this.calc();
    const from = c.from || this.cur.activeSecondaryCurrencies()[0]?.currency_code || this.cur.baseCurrencyCode();
    const to = c.to || this.cur.baseCurrencyCode();
    this.calc.set({ ...c, from: to, to: from });
  }

  protected decimalsLabel(n: number): string {
    return n === 0 ? 'بلا خانات عشرية' : n === 3 ? '3 خانات عشرية' : 'خانتان عشريتان';
  }
}
