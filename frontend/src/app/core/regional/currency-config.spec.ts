import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOCAL_STORE } from '../storage/store-tokens';
import { memoryStore } from '../storage/web-storage';
import { CurrencyConfigService } from './currency-config.service';
import { MoneyTextPipe } from '../money/money-text.pipe';
import { CurrencySymbolPipe, MoneyFixedPipe, MoneyPipe } from './regional-pipes';

function config(snapshot: Record<string, unknown>) {
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), provideRouter([]),
      { provide: LOCAL_STORE, useValue: memoryStore({ store_settings_snapshot: JSON.stringify({ name: 'x', enable_pos: true, ...snapshot }) }) }],
  });
  return TestBed.inject(CurrencyConfigService);
}

describe('the shop formats', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => vi.unstubAllGlobals());

  it('inserts a client name holding "$&" literally', () => {
    const c = config({});
    expect(c.renderPaymentMessage('مرحباً {name}، رصيدك {balance} ₪', { name: 'أبو $& سامي $1', balance: 12.5 })).toBe('مرحباً أبو $& سامي $1، رصيدك 12.50 ₪');
  });

  it('names the shop currency in a JOD shop and keeps three decimals', () => {
    const c = config({ currency_code: 'JOD', currency_decimal_places: 3 });
    expect(c.renderPaymentMessage('{balance} ₪ {date}', { name: '', balance: '10.125' })).toBe('10.125 د.أ {date}');
    expect(c.format(0.125)).toBe('0.125 د.أ');
    expect(c.tafqeet('1234.567')).toBe('فقط ألف ومئتان وأربعة وثلاثون ديناراً وخمسمائة وسبعة وستون فلساً لا غير');
    expect(c.roundingStepLabel('0')).toBe('إيقاف التقريب');
    expect(c.roundingStepLabel('0.050')).toBe('0.050 د.أ');
  });

  it('takes today in the shop zone', () => {
    const c = config({ timezone: 'Asia/Hebron' });
    expect(c.todayIso(Date.UTC(2026, 2, 11, 22, 30))).toBe('2026-03-12');
  });

  it('draws amounts and symbols in templates by the display word', () => {
    config({ currency_code: 'JOD', currency_decimal_places: 3 });
    const money = TestBed.runInInjectionContext(() => new MoneyPipe());
    expect(money.transform(1250.5)).toBe('1,250.500 د.أ');
    expect(money.transform(1250.5, 'signed')).toBe('+1,250.500');
    expect(money.transform(-2, 'signed-symbol')).toBe('-2.000 د.أ');
    expect(money.transform(12, 'plain', 'USD')).toBe('12.00');
    const fixed = TestBed.runInInjectionContext(() => new MoneyFixedPipe());
    expect(fixed.transform('7.5', 0)).toBe('8 د.أ');
    expect(fixed.transform(7.5, 3, 'USD', 'plain')).toBe('7.500');
    expect(fixed.transform(7.5, 2, 'USD', 'plain')).toBe('7.50');
    const text = new MoneyTextPipe();
    // Rounded once at the given decimals, then shown at the shop's.
    expect(money.transform(text.transform(1500, 0))).toBe('2.000 د.أ');
    expect(money.transform(text.transform(-1234567, 3), 'plain')).toBe('-1,234.567');
    expect(text.transform(1234567, 2)).toBe('1234.57');
    const symbol = TestBed.runInInjectionContext(() => new CurrencySymbolPipe());
    expect(symbol.transform('')).toBe('د.أ');
    expect(symbol.transform('USD', 'code')).toBe('USD');
  });
});
