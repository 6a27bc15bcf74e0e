import { afterEach, describe, expect, it } from 'vitest';
import { memoryStore } from '../storage/web-storage';
import { SHOP_HOST_KEY, normalizeHost, originForStoredHost, shopKeyFor, shopScopedKey, storedHostForm, wsOriginFor } from './shop-host';

describe('shop host', () => {
  afterEach(() => delete (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__']);

  it.each([
    ['  HTTPS://My-Shop.Example.COM/api/x.  ', 'my-shop.example.com'],
    ['http://192.168.1.20:8000/', '192.168.1.20:8000'],
    ['shop.example.com...', 'shop.example.com'],
    ['Shop.Example.com/path/more', 'shop.example.com'],
    ['', ''],
    [null, ''],
  ])('normalises %j to %j', (typed, host) => {
    expect(normalizeHost(typed)).toBe(host);
  });

  it.each([
    // typed, stored form, origin, live feed origin
    ['shop.example.com', 'shop.example.com', 'https://shop.example.com', 'wss://shop.example.com'],
    ['http://shop.example.com', 'shop.example.com', 'https://shop.example.com', 'wss://shop.example.com'],
    ['192.168.1.20:8000', '192.168.1.20:8000', 'http://192.168.1.20:8000', 'ws://192.168.1.20:8000'],
    ['http://192.168.1.20:8000', '192.168.1.20:8000', 'http://192.168.1.20:8000', 'ws://192.168.1.20:8000'],
    // An address typed with https stays https (and wss), port or not.
    ['https://shop.local:8443/', 'https://shop.local:8443', 'https://shop.local:8443', 'wss://shop.local:8443'],
    ['HTTPS://Shop.Local:8443', 'https://shop.local:8443', 'https://shop.local:8443', 'wss://shop.local:8443'],
  ])('%s is stored as %s and reached at %s', (typed, stored, origin, ws) => {
    expect(storedHostForm(typed)).toBe(stored);
    expect(originForStoredHost(stored)).toBe(origin);
    expect(wsOriginFor(origin)).toBe(ws);
  });

  it.each([
    ['my-shop:8000', 'my_shop_8000'],
    ['https://shop.local:8443', 'shop_local_8443'],
    ['', 'unset'],
    [null, 'unset'],
    ['a..b--c', 'a_b_c'],
  ])('shop key of %j is %s', (host, key) => {
    expect(shopKeyFor(host)).toBe(key);
  });

  it('suffixes per-shop keys on the desktop only', () => {
    const store = memoryStore({ [SHOP_HOST_KEY]: 'my-shop:8000' });
    (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__'] = true;
    expect(shopScopedKey('kesto_server_clock_offset', store)).toBe('kesto_server_clock_offset::my_shop_8000');
    (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__'] = false;
    expect(shopScopedKey('kesto_server_clock_offset', store)).toBe('kesto_server_clock_offset');
  });
});
