import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOCAL_STORE } from '../storage/store-tokens';
import { KeyValueStore, memoryStore } from '../storage/web-storage';
import { DevicePaymentButtons, HIDDEN_PAYMENT_BUTTONS_KEY } from './device-payment-buttons';
import { DevicePreferences } from './device-preferences';

function setup(storage: Record<string, string>, store: KeyValueStore = memoryStore(storage)) {
  TestBed.configureTestingModule({ providers: [provideHttpClient(), provideHttpClientTesting(), provideRouter([]), { provide: LOCAL_STORE, useValue: store }] });
  return store;
}

describe('device preferences', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => vi.unstubAllGlobals());

  it('reads only known values, removes the retired keys and writes every change at once', () => {
    const store = setup({ kesto_ui_theme: 'neon', fontSize: 'huge', densityMode: 'compact', posDarkMode: 'true', sidebarStyle: 'x', clearVisionMode: 'yes' });
    const p = TestBed.inject(DevicePreferences);
    expect([p.theme(), p.fontSize(), p.densityMode(), p.clearVisionMode()]).toEqual(['emerald', 'base', 'compact', false]);
    expect(store.get('posDarkMode')).toBeNull();
    expect(store.get('sidebarStyle')).toBeNull();
    expect(p.setTheme('neon')).toBe(false);
    expect(p.setTheme('dark-obsidian')).toBe(true);
    expect(store.get('kesto_ui_theme')).toBe('dark-obsidian');
    expect(p.isDark()).toBe(true);
    expect(p.toggleAutoFlow()).toBe(true);
    expect(store.get('pos_auto_flow')).toBe('true');
  });

  it('steps the font size and stops at the ends; the cycle wraps', () => {
    setup({ fontSize: 'xl' });
    const p = TestBed.inject(DevicePreferences);
    p.increaseFontSize();
    expect(p.fontSize()).toBe('xl');
    p.cycleFontSize();
    expect(p.fontSize()).toBe('sm');
    p.decreaseFontSize();
    expect(p.fontSize()).toBe('sm');
    p.cycleFontSize();
    expect(p.fontSize()).toBe('base');
  });

  it('keeps the defaults when storage does not work', () => {
    const broken: KeyValueStore = { get: () => null, set: () => undefined, remove: () => undefined, keys: () => [] };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    setup({}, broken);
    expect(TestBed.inject(DevicePreferences).theme()).toBe('emerald');
    expect(warn).toHaveBeenCalledWith('LocalStorage not available');
  });
});

describe('device payment buttons', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => vi.unstubAllGlobals());

  const snapshot = (extra: Record<string, unknown>) => JSON.stringify({ name: 'x', enable_pos: true, ...extra });

  it('offers the buttons the shop allows, and never hides the last one shown', () => {
    const store = setup({ store_settings_snapshot: snapshot({ enabled_payment_methods: ['cash', 'bank'] }), [HIDDEN_PAYMENT_BUTTONS_KEY]: '["card","bogus"]' });
    const b = TestBed.inject(DevicePaymentButtons);
    expect(b.storeButtons().map((x) => x.id)).toEqual(['cash', 'bank_transfer', 'cash_bank_return']);
    expect(b.hidden()).toEqual(['card']);
    b.toggle('cash');
    b.toggle('bank_transfer');
    b.toggle('cash_bank_return');
    expect(b.storeButtons().filter((x) => b.shows(x.id)).map((x) => x.id)).toEqual(['cash_bank_return']);
    expect(JSON.parse(store.get(HIDDEN_PAYMENT_BUTTONS_KEY)!)).toEqual(['card', 'cash', 'bank_transfer']);
    b.reset();
    expect(store.get(HIDDEN_PAYMENT_BUTTONS_KEY)).toBeNull();
  });

  it('shows every allowed button while the shop forbids customising', () => {
    setup({ store_settings_snapshot: snapshot({ allow_device_payment_customization: false }), [HIDDEN_PAYMENT_BUTTONS_KEY]: '["cash"]' });
    const b = TestBed.inject(DevicePaymentButtons);
    expect(b.shows('cash')).toBe(true);
    b.toggle('card');
    expect(b.hidden()).toEqual(['cash']);
  });
});
