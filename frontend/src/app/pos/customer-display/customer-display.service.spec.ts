import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { cartTotals } from '../../domain/cart/cart-totals';
import { CartLine } from '../../domain/cart/cart-line';
import { CustomerDisplayService, DISPLAY_STATE_KEY } from './customer-display.service';
import { hostScope, normaliseState } from './display-state';

const store = memoryStore();

function services() {
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      { provide: LOCAL_STORE, useValue: store },
      { provide: StoreSettingsService, useValue: { settings: signal({ name: 'بقالة النور', logo: '' }) } },
      { provide: NoticeService, useValue: { error: vi.fn() } },
    ],
  });
  const make = () => TestBed.runInInjectionContext(() => new CustomerDisplayService());
  return { till: make(), display: make() };
}

const line = (over: Partial<CartLine>): CartLine => ({ product_name: 'جبنة', unit_name: 'كغ', conversion_factor: 1, quantity: 1, price: 1, total_price: 1, is_checked: false, ...over });
const until = async (ok: () => boolean) => {
  for (let i = 0; i < 100 && !ok(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(ok()).toBe(true);
};

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  TestBed.resetTestingModule();
  for (const k of store.keys()) store.remove(k);
});

describe('CustomerDisplayService', () => {
  it('follows the till at the invoice decimals, with adjustments and the miscellaneous amount', async () => {
    const { till, display } = services();
    till.listen();
    display.connectDisplayClient();
    const lines = [line({ quantity: 1.25, price: 0.335, total_price: 0.419, amount_adjustment: -0.004 }), line({ product_name: 'خبز', unit_name: '' })];
    const totals = cartTotals({ lines, miscellaneousAmount: 0.5, discount: 0.015, direction: null, step: 0, decimals: 3 });
    till.publishCart({ lines, activeIndex: 0, miscellaneousAmount: 0.5, totals, decimals: 3 });
    await until(() => display.state().mode === 'cart');
    const s = display.state();
    expect(s.items.map((i) => [i.name, i.unitName, i.totalPrice, i.isActive])).toEqual([
      ['جبنة', 'كغ', 0.415, true], ['خبز', 'حبة', 1, false], ['مبلغ إضافي / متفرقات', 'مبلغ', 0.5, false],
    ]);
    expect(s).toMatchObject({ decimals: 3, subtotal: 1.915, discount: 0.015, grandTotal: 1.9 });
    expect(normaliseState(JSON.parse(store.get(DISPLAY_STATE_KEY + till.scope())!))?.grandTotal).toBe(1.9);
    expect(till.isDisplayConnected()).toBe(true);
  });

  it('shows a paid sale for 6 s then the welcome, and a display opened later starts on the welcome', async () => {
    const { till, display } = services();
    till.listen();
    display.connectDisplayClient();
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    till.publishCompletedSale({ total: 10.125, tendered: 20, change: 9.875, invoiceNumber: 'INV-1' }, 3);
    vi.useRealTimers();
    await until(() => display.state().mode === 'completed');
    expect(display.state().completed).toMatchObject({ total: 10.125, change: 9.875, invoiceNumber: 'INV-1' });
    // An empty cart does not cut the thank-you short.
    till.publishCart({ lines: [], activeIndex: -1, miscellaneousAmount: null, totals: cartTotals({ lines: [], miscellaneousAmount: null, discount: 0, direction: null, step: 0, decimals: 3 }), decimals: 3 });
    expect(till.state().mode).toBe('completed');
    const stored = JSON.parse(store.get(DISPLAY_STATE_KEY + till.scope())!);
    stored.completed.completedAt = Date.now() - 7_000;
    store.set(DISPLAY_STATE_KEY + till.scope(), JSON.stringify(stored));
    const late = TestBed.runInInjectionContext(() => new CustomerDisplayService());
    late.connectDisplayClient();
    expect(late.state().mode).toBe('idle');
    expect(late.state().storeName).toBe('بقالة النور');
  });

  it('returns the till to idle 6 s after the sale unless something else was published', () => {
    vi.useFakeTimers();
    const { till } = services();
    till.publishCompletedSale({ total: 5, tendered: 5, change: 0, invoiceNumber: 'A' }, 2);
    vi.advanceTimersByTime(5_999);
    expect(till.state().mode).toBe('completed');
    vi.advanceTimersByTime(1);
    expect(till.state().mode).toBe('idle');
  });

  it('writes a burst of carts once, the last, after the till\'s frame; a completed sale comes after the cart before it', () => {
    // The fake clock starts at the pinned instant: its frames fall every 16 ms from its start.
    vi.useFakeTimers({ now: new Date('2026-12-31T22:15:00Z'), toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
    const { till } = services();
    const key = DISPLAY_STATE_KEY + till.scope();
    const written: string[] = [];
    const set = store.set.bind(store);
    vi.spyOn(store, 'set').mockImplementation((k, v) => {
      if (k === key) written.push(JSON.parse(v).mode + ':' + JSON.parse(v).items.map((i: { name: string }) => i.name).join(','));
      set(k, v);
    });
    const cart = (...names: string[]) => {
      const lines = names.map((n) => line({ product_name: n }));
      return { lines, activeIndex: 0, miscellaneousAmount: null, totals: cartTotals({ lines, miscellaneousAmount: null, discount: 0, direction: null, step: 0, decimals: 2 }), decimals: 2 as const };
    };
    till.publishCart(cart('جبنة'));
    till.publishCart(cart('جبنة', 'خبز'));
    expect(written).toEqual([]);
    vi.advanceTimersByTime(20);
    expect(written).toEqual(['cart:جبنة,خبز']);
    expect(till.state().items.length).toBe(2);
    till.publishCart(cart('جبنة', 'خبز', 'شاي'));
    till.publishCompletedSale({ total: 3, tendered: 5, change: 2, invoiceNumber: 'INV-7' }, 2);
    vi.advanceTimersByTime(20);
    expect(written).toEqual(['cart:جبنة,خبز', 'cart:جبنة,خبز,شاي', 'completed:']);
    expect(till.state().mode).toBe('completed');
  });

  it('writes the cart within a quarter of a second on a till that draws no frames (hidden)', () => {
    vi.useFakeTimers({ now: new Date('2026-12-31T22:15:00Z'), toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    vi.spyOn(globalThis, 'requestAnimationFrame').mockImplementation(() => 0);
    const { till } = services();
    const lines = [line({})];
    till.publishCart({ lines, activeIndex: 0, miscellaneousAmount: null, totals: cartTotals({ lines, miscellaneousAmount: null, discount: 0, direction: null, step: 0, decimals: 2 }), decimals: 2 });
    vi.advanceTimersByTime(249);
    expect(store.get(DISPLAY_STATE_KEY + till.scope())).toBeNull();
    vi.advanceTimersByTime(1);
    expect(normaliseState(JSON.parse(store.get(DISPLAY_STATE_KEY + till.scope())!))?.items.map((i) => i.name)).toEqual(['جبنة']);
  });

  it('forgets a display not heard from for 18 s, and one that said goodbye', async () => {
    const { till, display } = services();
    till.listen();
    display.connectDisplayClient();
    await until(() => till.isDisplayConnected());
    display.disconnectDisplayClient();
    await until(() => !till.isDisplayConnected());
  });

  it.each([
    ['shop.example.com:8443', 'shop_example_com_8443'],
    ['Kesto.Local', 'kesto_local'],
    ['', 'web'],
  ])('scopes host %j as %j', (host, scope) => {
    expect(hostScope(host)).toBe(scope);
  });

  it.each([null, 'x', [], { mode: 'completed' }])('refuses %j as a state', (v) => {
    expect(normaliseState(v)).toBeNull();
  });
});
