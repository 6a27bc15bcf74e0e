import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SHOP_HOST_KEY } from '../session/shop-host';
import { LOCAL_STORE } from '../storage/store-tokens';
import { memoryStore } from '../storage/web-storage';
import { calculateTender, convertBetween, normaliseRate, summarizePayments } from './currency-math';
import { CurrenciesService, RATES_CACHE_KEY } from './currencies.service';

describe('currency arithmetic', () => {
  it.each<[unknown, string | null]>([['3.65', '3.650000'], ['٣٫٦٥', '3.650000'], ['0.0000004', null], ['0', null], ['-1', null], ['abc', null]])(
    'rate %j normalises to %j', (rate, expected) => {
      if (expected === null) expect(() => normaliseRate(rate)).toThrow();
      else expect(normaliseRate(rate)).toBe(expected);
    });

  it('refuses zero and negative rates with their text', () => {
    expect(() => normaliseRate('0')).toThrow('سعر الصرف يجب أن يكون أكبر من صفر.');
    expect(() => normaliseRate('-1')).toThrow('سعر الصرف يجب أن يكون أكبر من صفر.');
  });

  it('gives 100 USD as 70.874 JOD through the base, rounded once', () => {
    const c = convertBetween('100', { code: 'USD', rate: '3.65' }, { code: 'JOD', rate: '5.15', decimals: 3 }, { code: 'ILS', decimals: 2 });
    expect(c).toMatchObject({ convertedAmount: '70.874', baseAmount: '365.00', effectiveRate: '0.708738' });
  });

  it('gives change of 32.50 ILS and 8.90 USD for 50 USD against 150 ILS', () => {
    const t = calculateTender('150', '50', { code: 'USD', rate: '3.65', decimals: 2 }, { code: 'ILS', decimals: 2 });
    expect(t).toMatchObject({ isSufficient: true, tenderBaseEquivalent: '182.50', changeInBase: '32.50', changeInTenderCurrency: '8.90',
      remainingBase: '0.00', shortfallInTenderCurrency: '0.00' });
    const short = calculateTender('150', '20', { code: 'USD', rate: '3.65', decimals: 2 }, { code: 'ILS', decimals: 2 });
    expect(short).toMatchObject({ isSufficient: false, remainingBase: '77.00', shortfallInTenderCurrency: '21.10', changeInBase: '0.00' });
  });

  it('sums payments at the base currency decimals (a JOD summary keeps 0.125)', () => {
    const s = summarizePayments('10.250', [{ amount: '10.125', currency: 'JOD', rate: '1.000000' }, { amount: '0.125', currency: 'JOD', rate: '1.000000' }], { code: 'JOD', decimals: 3 });
    expect(s).toMatchObject({ totalPaidBase: '10.250', remainingBase: '0.000', changeBase: '0.000', isSufficient: true });
    expect(s.lines[1].base_amount).toBe('0.125');
  });
});

describe('the currencies service', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => vi.unstubAllGlobals());

  function setup(storage: Record<string, string> = {}) {
    const store = memoryStore(storage);
    TestBed.configureTestingModule({ providers: [provideHttpClient(), provideHttpClientTesting(), provideRouter([]), { provide: LOCAL_STORE, useValue: store }] });
    return { store, svc: TestBed.inject(CurrenciesService), ctl: TestBed.inject(HttpTestingController) };
  }

  const usd = { id: 2, currency_code: 'USD', is_active: true, sort_order: 1, decimal_places: 2, latest_rate: '3.650000', latest_rate_at: '2026-01-01T10:00:00Z' };
  const jod = { id: 3, currency_code: 'JOD', is_active: true, sort_order: 2, decimal_places: 3, latest_rate: '5.150000', latest_buy_rate: '5.100000', latest_rate_at: '2026-01-02T10:00:00Z' };

  it('looks rates up by mode and instant, and converts', async () => {
    const { svc, ctl } = setup();
    const load = svc.loadCurrencies();
    ctl.expectOne('/api/currencies/').flush([jod, usd, { id: 1, currency_code: 'ILS', is_base: true }]);
    await load;
    expect(svc.currencies().map((c) => c.currency_code)).toEqual(['ILS', 'USD', 'JOD']);
    expect(svc.rateFor('ILS')).toBe('1.000000');
    expect(svc.rateFor('JOD', 'buy')).toBe('5.100000');
    expect(svc.rateFor('USD', 'sell')).toBe('3.650000');
    expect(svc.rateFor('USD', 'mid', '2025-12-31T00:00:00Z')).toBeNull();
    expect(svc.rateFor('EUR')).toBeNull();
    expect(svc.convertToBase('100', 'USD')).toBe('365.00');
    expect(svc.convertFromBase('365', 'USD')).toBe('100.00');
    expect(svc.convertBetween('100', 'usd', 'JOD')?.convertedAmount).toBe('70.874');
    expect(svc.convertToBase('abc', 'USD')).toBeNull();
    expect(svc.convertToBase('1', 'USD', { rate: '0' })).toBeNull();
    expect(svc.summarizePayments('10', [{ amount: '5', currency: 'EUR' }])).toBeNull();
  });

  it('drops the old shop rates on a switch and reads the new shop caches', () => {
    const demo = JSON.stringify({ base_currency: 'ILS', rates: { USD: { currency_code: 'USD', rate: '3.650000' } } });
    const branch = JSON.stringify({ base_currency: 'ILS', rates: { USD: { currency_code: 'USD', rate: '3.700000' } } });
    const { svc, store } = setup({ [SHOP_HOST_KEY]: '127.0.0.1:8000', [RATES_CACHE_KEY]: demo });
    expect(svc.rateFor('USD')).toBe('3.650000');
    svc.forgetCaches();
    expect(svc.rateFor('USD')).toBeNull();
    store.set(RATES_CACHE_KEY, branch);
    svc.loadShopCaches();
    expect(svc.rateFor('USD')).toBe('3.700000');
  });

  it('ignores unreadable caches', () => {
    const { svc } = setup({ [RATES_CACHE_KEY]: '{oops', store_currencies_cache_v1: '[1,2]' });
    expect(svc.currencies()).toEqual([]);
    expect(svc.latestRates()).toEqual({});
  });
});
