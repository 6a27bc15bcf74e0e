import { HttpClient } from '@angular/common/http';
import { Injectable, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { currencySymbol, formatAmount } from '../regional/amount-format';
import { findCurrency } from '../regional/currency-table';
import { API_PREFIX, apiUrl } from '../session/api-paths';
import { silent } from '../session/request-options';
import { shopScopedKey } from '../session/shop-host';
import { ShopSwitchParticipant } from '../session/shop-switch.service';
import { StoreSettingsService } from '../settings/store-settings.service';
import { LOCAL_STORE } from '../storage/store-tokens';
import { readJson } from '../storage/web-storage';
import {
  Conversion, CurrencySnapshot, PaymentSummary, TenderResult, UNIT_RATE, buildSnapshot, calculateTender, convertBetween, currencyDecimals,
  fromBase, normaliseRate, summarizePayments, toBase,
} from './currency-math';

export interface ShopCurrency {
  id: number | string;
  currency_code: string;
  is_base?: boolean;
  is_active?: boolean;
  sort_order?: number;
  decimal_places?: number;
  display_mode?: string | null;
  custom_symbol?: string | null;
  resolved_symbol?: string | null;
  currency_meta?: { name_ar?: string } | null;
  latest_rate?: string | null;
  latest_buy_rate?: string | null;
  latest_sell_rate?: string | null;
  latest_rate_at?: string | null;
}

export interface RateEntry {
  id?: number | string;
  currency_code: string;
  rate: string | null;
  buy_rate?: string | null;
  sell_rate?: string | null;
  effective_at?: string | null;
  note?: string | null;
  created_by_name?: string | null;
}

export type RateMode = 'mid' | 'buy' | 'sell';

export const CURRENCIES_CACHE_KEY = 'store_currencies_cache_v1';
export const RATES_CACHE_KEY = 'store_exchange_rates_cache_v1';

type Rec = Record<string, unknown>;
const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);

function listOf<T>(reply: unknown): T[] {
  if (Array.isArray(reply)) return reply as T[];
  if (isRecord(reply) && Array.isArray(reply['results'])) return reply['results'] as T[];
  return [];
}

function timeOf(value: unknown): number {
  const t = typeof value === 'string' ? Date.parse(value) : NaN;
  return Number.isFinite(t) ? t : NaN;
}

function tryOr<T>(fn: () => T): T | null {
  try {
    return fn();
  } catch {
    return null;
  }
}

/** The shop's currencies and latest rates (cached per shop), and every conversion between them. */
@Injectable({ providedIn: 'root' })
export class CurrenciesService implements ShopSwitchParticipant {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);

  readonly currencies = signal<ShopCurrency[]>([]);
  readonly latestRates = signal<Record<string, RateEntry>>({});
  readonly loading = signal(false);
  readonly ratesLoading = signal(false);
  readonly loaded = signal(false);

  readonly regional = this.settings.regionalSettings;
  readonly baseCurrencyCode = computed(() => (this.regional().currency_code || 'ILS').toUpperCase());
  readonly baseDecimals = computed(() => this.regional().currency_decimal_places);
  readonly isMultiCurrencyEnabled = computed(() => this.regional().enable_multi_currency);
  readonly activeCurrencies = computed(() => this.currencies().filter((c) => c.is_active !== false));
  readonly secondaryCurrencies = computed(() => this.currencies().filter((c) => !c.is_base && c.currency_code !== this.baseCurrencyCode()));
  readonly activeSecondaryCurrencies = computed(() => this.secondaryCurrencies().filter((c) => c.is_active !== false));
  readonly baseCurrencyItem = computed(() => this.currencies().find((c) => c.is_base || c.currency_code === this.baseCurrencyCode()) ?? null);
  readonly rateSnapshots = computed(() => Object.values(this.latestRates()));

  constructor() {
    this.readCaches();
  }

  // ---- shop switch -------------------------------------------------------

  /** The old shop's currencies and rates are dropped before another shop is used. */
  forgetCaches(): void {
    this.currencies.set([]);
    this.latestRates.set({});
    this.loaded.set(false);
  }

  /** The new shop's cached currencies and rates. */
  loadShopCaches(): void {
    this.readCaches();
  }

  // ---- server ------------------------------------------------------------

  async loadCurrencies(): Promise<ShopCurrency[]> {
    this.loading.set(true);
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'currencies/'), { context: silent() }));
      const list = this.sorted(listOf<ShopCurrency>(reply).filter((c) => isRecord(c) && typeof c.currency_code === 'string'));
      this.currencies.set(list);
      this.cacheCurrencies();
      const rates = { ...this.latestRates() };
      let changed = false;
      for (const c of list) {
        if (c.is_base || !c.latest_rate) continue;
        const entry = rates[c.currency_code];
        const at = timeOf(c.latest_rate_at);
        const entryAt = timeOf(entry?.effective_at);
        if (!entry || (Number.isFinite(at) && (!Number.isFinite(entryAt) || entryAt <= at))) {
          rates[c.currency_code] = { ...entry, id: entry?.id, note: entry?.note, currency_code: c.currency_code, rate: c.latest_rate,
            buy_rate: c.latest_buy_rate ?? null, sell_rate: c.latest_sell_rate ?? null, effective_at: c.latest_rate_at ?? null };
          changed = true;
        }
      }
      if (changed) {
        this.latestRates.set(rates);
        this.cacheRates();
      }
      this.loaded.set(true);
      return list;
    } finally {
      this.loading.set(false);
    }
  }

  async loadLatestRates(): Promise<Record<string, RateEntry>> {
    this.ratesLoading.set(true);
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'currencies/rates/latest/'), { context: silent() }));
      const rates = isRecord(reply) && isRecord(reply['rates']) ? (reply['rates'] as Record<string, RateEntry>) : {};
      this.latestRates.set(rates);
      this.cacheRates();
      this.currencies.update((list) => list.map((c) => {
        const e = rates[c.currency_code];
        return e && !c.is_base ? { ...c, latest_rate: e.rate, latest_buy_rate: e.buy_rate ?? null, latest_sell_rate: e.sell_rate ?? null, latest_rate_at: e.effective_at ?? null } : c;
      }));
      return rates;
    } finally {
      this.ratesLoading.set(false);
    }
  }

  /** Both reads together; a failed rates read keeps the cached rates, a failed list is the caller's error. */
  async refreshAll(): Promise<void> {
    const [list] = await Promise.allSettled([this.loadCurrencies(), this.loadLatestRates()]);
    if (list.status === 'rejected') throw list.reason;
  }

  async enableCurrency(request: { currency_code: string; decimal_places?: number; initial_rate: string; buy_rate?: string | null;
    sell_rate?: string | null; rate_note?: string }): Promise<ShopCurrency> {
    const body = { ...request, currency_code: request.currency_code.trim().toUpperCase() };
    const record = await firstValueFrom(this.http.post<ShopCurrency>(apiUrl(API_PREFIX, 'currencies/'), body));
    this.currencies.update((list) => this.sorted([...list.filter((c) => c.id !== record.id && c.currency_code !== record.currency_code), record]));
    this.cacheCurrencies();
    if (record.latest_rate) {
      this.latestRates.update((r) => ({ ...r, [record.currency_code]: { currency_code: record.currency_code, rate: record.latest_rate ?? null,
        buy_rate: record.latest_buy_rate ?? null, sell_rate: record.latest_sell_rate ?? null,
        effective_at: record.latest_rate_at ?? new Date().toISOString(), note: request.rate_note ?? '' } }));
      this.cacheRates();
    }
    return record;
  }

  async updateCurrency(id: number | string, changes: Partial<ShopCurrency>): Promise<ShopCurrency> {
    const reply = await firstValueFrom(this.http.patch<Partial<ShopCurrency>>(apiUrl(API_PREFIX, `currencies/${encodeURIComponent(String(id))}/`), changes));
    let updated: ShopCurrency | undefined;
    this.currencies.update((list) => list.map((c) => (c.id === id ? (updated = { ...c, ...(isRecord(reply) ? reply : {}) }) : c)));
    this.cacheCurrencies();
    return updated ?? (reply as ShopCurrency);
  }

  async removeCurrency(id: number | string): Promise<void> {
    await firstValueFrom(this.http.delete(apiUrl(API_PREFIX, `currencies/${encodeURIComponent(String(id))}/`)));
    this.currencies.update((list) => list.filter((c) => c.id !== id));
    this.cacheCurrencies();
  }

  async loadRateHistory(code: string): Promise<RateEntry[]> {
    const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'currencies/rates/'),
      { params: { currency_code: code.trim().toUpperCase() }, context: silent() }));
    return listOf<RateEntry>(reply);
  }

  async recordRate(request: { currency_code: string; rate: string; buy_rate?: string | null; sell_rate?: string | null; note?: string }): Promise<RateEntry> {
    const code = request.currency_code.trim().toUpperCase();
    const entry = await firstValueFrom(this.http.post<RateEntry>(apiUrl(API_PREFIX, 'currencies/rates/'), { ...request, currency_code: code }));
    this.latestRates.update((r) => ({ ...r, [code]: entry }));
    this.currencies.update((list) => list.map((c) => (c.currency_code === code
      ? { ...c, latest_rate: entry.rate, latest_buy_rate: entry.buy_rate ?? null, latest_sell_rate: entry.sell_rate ?? null, latest_rate_at: entry.effective_at ?? null } : c)));
    this.cacheRates();
    this.cacheCurrencies();
    return entry;
  }

  convertOnServer(request: Rec & { from_currency: string; to_currency: string }): Promise<unknown> {
    const body = { ...request, from_currency: request.from_currency.trim().toUpperCase(), to_currency: request.to_currency.trim().toUpperCase() };
    return firstValueFrom(this.http.post<unknown>(apiUrl(API_PREFIX, 'currencies/convert/'), body));
  }

  clearCache(): void {
    this.store.remove(this.key(CURRENCIES_CACHE_KEY));
    this.store.remove(this.key(RATES_CACHE_KEY));
    this.forgetCaches();
  }

  // ---- lookups and conversions -----------------------------------------

  decimalsFor(code: string | null | undefined): number {
    const c = (code ?? '').trim().toUpperCase() || this.baseCurrencyCode();
    const record = this.currencies().find((x) => x.currency_code === c);
    if (record && (record.decimal_places === 0 || record.decimal_places === 2 || record.decimal_places === 3)) return record.decimal_places;
    if (c === this.baseCurrencyCode()) return this.baseDecimals();
    return currencyDecimals(c);
  }

  symbolFor(code: string | null | undefined): string {
    const c = (code ?? '').trim().toUpperCase() || this.baseCurrencyCode();
    const record = this.currencies().find((x) => x.currency_code === c);
    if (record?.resolved_symbol) return record.resolved_symbol;
    return currencySymbol(c, record?.display_mode || this.regional().currency_display_mode);
  }

  /** The rate of a currency against the base ("1.000000" for the base), or null when none is known. */
  rateFor(code: string | null | undefined, mode: RateMode = 'mid', at?: string | number | Date): string | null {
    const c = (code ?? '').trim().toUpperCase();
    if (!c || c === this.baseCurrencyCode()) return UNIT_RATE;
    const map = this.latestRates();
    const candidates: RateEntry[] = map[c]?.rate ? [map[c]] : [];
    const cur = this.secondaryCurrencies().find((x) => x.currency_code === c);
    if (cur?.latest_rate && !map[c]) {
      candidates.push({ currency_code: c, rate: cur.latest_rate, buy_rate: cur.latest_buy_rate, sell_rate: cur.latest_sell_rate, effective_at: cur.latest_rate_at });
    }
    const limit = at === undefined ? NaN : at instanceof Date ? at.getTime() : typeof at === 'number' ? at : Date.parse(at);
    let chosen: RateEntry | null = null;
    for (const e of candidates) {
      const t = timeOf(e.effective_at);
      if (Number.isFinite(limit) && Number.isFinite(t) && t > limit) continue;
      if (!chosen || (Number.isFinite(t) && (!Number.isFinite(timeOf(chosen.effective_at)) || t > timeOf(chosen.effective_at)))) chosen = e;
    }
    if (!chosen) return null;
    const picked = mode === 'buy' ? chosen.buy_rate : mode === 'sell' ? chosen.sell_rate : null;
    return (picked ? tryOr(() => normaliseRate(picked)) : null) ?? tryOr(() => normaliseRate(chosen!.rate));
  }

  private base() {
    return { code: this.baseCurrencyCode(), decimals: this.baseDecimals() };
  }

  convertToBase(amount: unknown, code: string, options: { rate?: unknown; mode?: RateMode } = {}): string | null {
    const rate = options.rate ?? this.rateFor(code, options.mode);
    return rate === null ? null : tryOr(() => toBase(amount, rate, this.baseDecimals()));
  }

  convertFromBase(amount: unknown, code: string, options: { rate?: unknown; mode?: RateMode } = {}): string | null {
    const rate = options.rate ?? this.rateFor(code, options.mode);
    return rate === null ? null : tryOr(() => fromBase(amount, rate, this.decimalsFor(code)));
  }

  convertBetween(amount: unknown, from: string, to: string, options: { fromRate?: unknown; toRate?: unknown; mode?: RateMode } = {}): Conversion | null {
    const f = from.trim().toUpperCase();
    const t = to.trim().toUpperCase();
    const fromRate = options.fromRate ?? this.rateFor(f, options.mode);
    const toRate = options.toRate ?? this.rateFor(t, options.mode);
    if (fromRate === null || toRate === null) return null;
    return tryOr(() => convertBetween(amount, { code: f, rate: fromRate }, { code: t, rate: toRate, decimals: this.decimalsFor(t) }, this.base()));
  }

  calculateTender(total: unknown, tendered: unknown, code: string, options: { rate?: unknown; mode?: RateMode } = {}): TenderResult | null {
    const c = code.trim().toUpperCase() || this.baseCurrencyCode();
    const rate = options.rate ?? this.rateFor(c, options.mode);
    if (rate === null) return null;
    return tryOr(() => calculateTender(total, tendered, { code: c, rate, decimals: this.decimalsFor(c) }, this.base()));
  }

  summarizePayments(total: unknown, lines: readonly { amount: unknown; currency: string; rate?: unknown; decimals?: number }[], mode: RateMode = 'mid'): PaymentSummary | null {
    const withRates: { amount: unknown; currency: string; rate: string; decimals?: number }[] = [];
    for (const l of lines) {
      const code = (l.currency ?? '').trim().toUpperCase() || this.baseCurrencyCode();
      const rate = l.rate !== undefined && l.rate !== null ? tryOr(() => normaliseRate(l.rate)) : this.rateFor(code, mode);
      if (rate === null) return null;
      withRates.push({ amount: l.amount, currency: code, rate, decimals: l.decimals ?? this.decimalsFor(code) });
    }
    return tryOr(() => summarizePayments(total, withRates, this.base()));
  }

  buildSnapshot(amount: unknown, code: string | null | undefined, options: { rate?: unknown; mode?: RateMode; decimals?: number } = {}): CurrencySnapshot | null {
    const c = (code ?? '').trim().toUpperCase();
    const rate = !c || c === this.baseCurrencyCode() ? UNIT_RATE : (options.rate ?? this.rateFor(c, options.mode));
    if (rate === null) return null;
    return tryOr(() => buildSnapshot(amount, c, rate, this.base(), options.decimals ?? this.decimalsFor(c || this.baseCurrencyCode())));
  }

  formatAmountInCurrency(amount: unknown, code: string): string {
    const c = code.trim().toUpperCase();
    const record = this.currencies().find((x) => x.currency_code === c);
    const decimals = this.decimalsFor(c);
    const mode = record?.display_mode || undefined;
    if (record?.custom_symbol) {
      const number = formatAmount(amount, this.regional(), { currencyCode: c, decimals, includeSymbol: false });
      return this.regional().currency_symbol_position === 'before' ? `${record.custom_symbol} ${number}` : `${number} ${record.custom_symbol}`;
    }
    return formatAmount(amount, this.regional(), { currencyCode: c, decimals, displayMode: mode });
  }

  /** The Arabic name of a currency of the shop or of the table. */
  nameFor(code: string): string {
    const record = this.currencies().find((x) => x.currency_code === code);
    return record?.currency_meta?.name_ar || findCurrency(code)?.nameAr || code;
  }

  // ---- caches ------------------------------------------------------------

  private key(name: string): string {
    return shopScopedKey(name, this.store);
  }

  private sorted(list: ShopCurrency[]): ShopCurrency[] {
    const base = this.baseCurrencyCode();
    const isBase = (c: ShopCurrency) => (c.is_base || c.currency_code === base ? 0 : 1);
    return [...list].sort((a, b) => isBase(a) - isBase(b) || (a.sort_order ?? 0) - (b.sort_order ?? 0) || a.currency_code.localeCompare(b.currency_code));
  }

  private readCaches(): void {
    const currencies = readJson<unknown>(this.store, this.key(CURRENCIES_CACHE_KEY), null);
    const rates = readJson<unknown>(this.store, this.key(RATES_CACHE_KEY), null);
    this.currencies.set(isRecord(currencies) && Array.isArray(currencies['currencies']) ? (currencies['currencies'] as ShopCurrency[]) : []);
    this.latestRates.set(isRecord(rates) && isRecord(rates['rates']) ? (rates['rates'] as Record<string, RateEntry>) : {});
  }

  private cacheCurrencies(): void {
    this.store.set(this.key(CURRENCIES_CACHE_KEY), JSON.stringify({ base_currency: this.baseCurrencyCode(), currencies: this.currencies(), updated_at: new Date().toISOString() }));
  }

  private cacheRates(): void {
    this.store.set(this.key(RATES_CACHE_KEY), JSON.stringify({ base_currency: this.baseCurrencyCode(), rates: this.latestRates(), updated_at: new Date().toISOString() }));
  }
}
