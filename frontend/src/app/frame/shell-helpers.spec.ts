import { afterEach, describe, expect, it, vi } from 'vitest';
import { memoryStore } from '../core/storage/web-storage';
import { deviceId } from '../core/platform/device-id';
import { deviceModel, osInfo } from '../core/platform/device-info';
import { isSafeExternalUrl, openExternalLater, openExternalUrl } from '../core/platform/safe-url';
import { SNOOZE_MS, isSnoozed, snooze } from '../core/session/update-snooze';

const UA = {
  ipad: 'Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X) AppleWebKit/605.1.15',
  iphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X)',
  androidPhone: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36',
  androidTablet: 'Mozilla/5.0 (Linux; Android 13; SM-X700) Safari/537.36',
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120',
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Safari/605',
  chromebook: 'Mozilla/5.0 (X11; CrOS x86_64 15633.69.0) Chrome/119',
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)',
  other: 'SomeBot/1.0',
};

describe('device description', () => {
  it.each([
    [UA.ipad, 'iPad', 'iOS 17'], [UA.iphone, 'iPhone', 'iOS 16'], [UA.androidPhone, 'Android Phone', 'Android 14'],
    [UA.androidTablet, 'Android Tablet', 'Android 13'], [UA.windows, 'Windows PC', 'Windows 10/11'],
    [UA.mac, 'Mac', 'macOS 10.15'], [UA.chromebook, 'Chromebook', 'ChromeOS'], [UA.linux, 'Linux PC', 'Linux'],
    [UA.other, 'متصفّح', ''],
  ])('%s', (ua, model, os) => {
    expect(deviceModel(ua)).toBe(model);
    expect(osInfo(ua)).toBe(os);
  });
});

describe('device id', () => {
  afterEach(() => delete (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__']);

  it.each<[boolean, string, RegExp]>([
    [false, UA.linux, /^web-[0-9a-z]{7}-[0-9a-z]+$/],
    [true, UA.linux, /^lin-[0-9a-z]{7}-[0-9a-z]+$/],
    [true, UA.windows, /^win-[0-9a-z]{7}-[0-9a-z]+$/],
    [true, UA.androidPhone, /^win-/],
  ])('desktop %s with %s', (desktop, ua, pattern) => {
    (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__'] = desktop;
    const store = memoryStore();
    const id = deviceId(store, ua, 1_700_000_000_000);
    expect(id).toMatch(pattern);
    expect(id.endsWith((1_700_000_000_000).toString(36))).toBe(true);
    expect(deviceId(store, ua)).toBe(id);
  });
});

describe('addresses from server data', () => {
  it.each<[unknown, boolean]>([
    ['https://downloads.example.com/kesto-1.2.0.exe', true],
    ['http://127.0.0.1:8787/kesto.deb', true],
    ['http://localhost/x', true],
    ['http://[::1]:9000/x', true],
    ['http://127.5.0.1/x', true],
    ['http://downloads.example.com/kesto.exe', false],
    ['http://192.168.1.10/kesto.exe', false],
    ['http://127.0.0.1.evil.example/x', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['kesto://app/index.html', false],
    ['//downloads.example.com/x', false],
    ['', false],
    [null, false],
    [42, false],
  ])('%j safe: %s', (url, safe) => {
    expect(isSafeExternalUrl(url)).toBe(safe);
  });

  it('opens only safe addresses', () => {
    const opened: string[] = [];
    expect(openExternalUrl(' https://x.example/a ', (u) => opened.push(u))).toBe(true);
    expect(openExternalUrl('javascript:alert(1)', (u) => opened.push(u))).toBe(false);
    expect(opened).toEqual(['https://x.example/a']);
  });

  it('in a browser opens a blank window at once and gives it the address later; an unsafe one closes it', () => {
    const win = { opener: {}, location: { href: '' }, close: vi.fn() };
    const open = vi.fn(() => win as unknown as Window);
    const later = openExternalLater(false, open);
    expect(open).toHaveBeenCalledWith('');
    expect(later.go('https://wa.me/970599?text=x')).toBe(true);
    expect([win.location.href, win.opener]).toEqual(['https://wa.me/970599?text=x', null]);
    const refused = openExternalLater(false, open);
    expect(refused.go('javascript:alert(1)')).toBe(false);
    expect(win.close).toHaveBeenCalledOnce();
  });

  it('tells a window the browser refused, so the page can say so', () => {
    const later = openExternalLater(false, () => null);
    expect(later.blocked).toBe(true);
    expect(later.go('https://wa.me/?text=x')).toBe(false);
    expect(openExternalLater(false, () => ({ close: vi.fn() }) as unknown as Window).blocked).toBe(false);
    expect(openExternalLater(true, () => null).blocked).toBe(false);
  });

  it('on the desktop opens nothing until the address is known', () => {
    const open = vi.fn(() => null);
    const later = openExternalLater(true, open);
    expect(open).not.toHaveBeenCalled();
    expect(later.go('https://wa.me/?text=x')).toBe(true);
    expect(open).toHaveBeenCalledWith('https://wa.me/?text=x');
  });
});

describe('update notice snooze', () => {
  it('hides the same version for a day and a newer one not at all', () => {
    const store = memoryStore();
    const t = 5_000_000;
    snooze(store, '1.2.0', t);
    expect(isSnoozed(store, '1.2.0', t + 60 * 60_000)).toBe(true);
    expect(isSnoozed(store, '1.2.1', t + 60 * 60_000)).toBe(false);
    expect(isSnoozed(store, '1.2.0', t + SNOOZE_MS)).toBe(false);
    expect(isSnoozed(memoryStore({ kesto_desktop_update_snooze_v1: 'junk' }), '1.2.0', t)).toBe(false);
  });
});
