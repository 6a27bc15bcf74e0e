import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { SHOP_HOST_KEY } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { ActiveCartSnapshot, EMPTY_HOLD } from './active-cart-snapshot';
import { ActiveCartStore } from './active-cart.store';

const KEY = 'kesto_pos_active_cart::web::5';

function setup(initial: Record<string, string> = {}) {
  const store = memoryStore(initial);
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      { provide: LOCAL_STORE, useValue: store },
      { provide: AuthService, useValue: { currentUser: signal({ id: 5 }) } },
    ],
  });
  return { cart: TestBed.inject(ActiveCartStore), store };
}

const snap = (over: Partial<ActiveCartSnapshot> = {}): ActiveCartSnapshot => ({
  items: [{ product: 1, product_name: 'شاي', unit_name: 'علبة', conversion_factor: 1, quantity: 1, price: 2.5, total_price: 2.5, is_checked: false }],
  selectedClient: null, discount: 0, discountType: 'fixed', rounding: null, notes: '', internalNote: '', miscellaneousAmount: null,
  openedAt: null, mode: 'classic', savedAt: 1, hold: { ...EMPTY_HOLD }, ...over,
});

afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__'];
});

describe('ActiveCartStore', () => {
  it('writes 150 ms after the last change, with the latest cart', () => {
    vi.useFakeTimers();
    const { cart, store } = setup();
    cart.scheduleSave(() => snap({ notes: 'أولى' }));
    vi.advanceTimersByTime(100);
    cart.scheduleSave(() => snap({ notes: 'ثانية' }));
    vi.advanceTimersByTime(149);
    expect(store.get(KEY)).toBeNull();
    vi.advanceTimersByTime(1);
    expect(JSON.parse(store.get(KEY)!).notes).toBe('ثانية');
  });

  it('flushes the pending save when the page hides, else the till on screen; an empty cart removes the key', () => {
    vi.useFakeTimers();
    const { cart, store } = setup();
    cart.scheduleSave(() => snap({ notes: 'معلّق' }));
    window.dispatchEvent(new Event('pagehide'));
    expect(JSON.parse(store.get(KEY)!).notes).toBe('معلّق');
    const till = {};
    cart.setFlushProvider(() => snap({ notes: 'من الشاشة' }), till);
    cart.setFlushProvider(null, {});
    window.dispatchEvent(new Event('beforeunload'));
    expect(JSON.parse(store.get(KEY)!).notes).toBe('من الشاشة');
    cart.setFlushProvider(() => snap({ items: [] }), till);
    cart.flush();
    expect(store.get(KEY)).toBeNull();
    cart.setFlushProvider(null, till);
    cart.saveNow(snap());
    cart.flush();
    expect(store.get(KEY)).not.toBeNull();
  });

  it('keys the cart by shop on the desktop and by user', () => {
    (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__'] = true;
    const { cart, store } = setup({ [SHOP_HOST_KEY]: 'Shop.Example:8443' });
    cart.saveNow(snap());
    expect(store.keys()).toContain('kesto_pos_active_cart::shop_example_8443::5');
  });

  it.each([
    ['not JSON', '{items:'],
    ['no item list', JSON.stringify({ items: 'x' })],
    ['an array', '[]'],
    ['empty', JSON.stringify(snap({ items: [] }))],
    ['the other till', JSON.stringify(snap({ mode: 'supermarket' }))],
  ])('restores nothing from %s, and never throws', (_what, raw) => {
    const { cart } = setup({ [KEY]: raw });
    expect(cart.restore('classic')).toBeNull();
  });

  it('restores defensively: wrong id types are null, a missing mode fits either till', () => {
    const raw = { ...snap(), mode: undefined, hold: { localId: '3', serverId: { x: 1 }, serverRev: 'x', kind: 'weird', clientUuid: 7 }, selectedClient: { id: [], name: 'x' }, discount: '5' };
    const { cart } = setup({ [KEY]: JSON.stringify(raw) });
    const s = cart.restore('supermarket')!;
    expect(s.hold).toEqual({ ...EMPTY_HOLD });
    expect(s.selectedClient).toBeNull();
    expect(s.discount).toBe(0);
    expect(s.items).toHaveLength(1);
  });

  it('clear cancels a pending save and leaves the other till\'s cart', () => {
    vi.useFakeTimers();
    const { cart, store } = setup({ [KEY]: JSON.stringify(snap({ mode: 'supermarket' })) });
    cart.clear('classic');
    expect(store.get(KEY)).not.toBeNull();
    cart.scheduleSave(() => snap());
    cart.clear('supermarket');
    vi.advanceTimersByTime(500);
    expect(store.get(KEY)).toBeNull();
  });
});
