import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it } from 'vitest';
import { SHOP_HOST_KEY } from '../core/session/shop-host';
import { LOCAL_STORE } from '../core/storage/store-tokens';
import { memoryStore } from '../core/storage/web-storage';
import { PrintPreferences, isValidPrinterHost, isValidPrinterPort, readPrinterPort } from './print-preferences';

describe('printer host', () => {
  it.each([
    ['192.168.1.100', true],
    ['10.0.0.1', true],
    ['0.0.0.0', true],
    ['printer-1.shop.local', true],
    ['p', true],
    ['192.168.01.5', false],
    ['192.168.1', false],
    ['256.1.1.1', false],
    ['1.2.3.4.5', false],
    ['printer-', false],
    ['-printer', false],
    ['a.-b.c', false],
    ['a..b', false],
    ['192.168.1.100 ', true],
    ['192.168 .1.100', false],
    ['طابعة', false],
    ['a'.repeat(64), false],
    [('a'.repeat(63) + '.').repeat(3) + 'a'.repeat(61), true],
    [('a'.repeat(63) + '.').repeat(3) + 'a'.repeat(62), false],
    ['', false],
  ])('%s: %s', (host, valid) => {
    expect(isValidPrinterHost(host)).toBe(valid);
  });
});

describe('printer port', () => {
  it.each([
    ['9100', 9100, true],
    ['1', 1, true],
    ['65535', 65535, true],
    ['0', 9100, false],
    ['70000', 9100, false],
    ['abc', 9100, false],
    ['91.5', 9100, false],
    ['', 9100, false],
    [515, 515, true],
  ])('%s reads as %i', (value, port, valid) => {
    expect(readPrinterPort(value)).toBe(port);
    expect(isValidPrinterPort(value)).toBe(valid);
  });
});

describe('print preferences', () => {
  afterEach(() => delete (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__']);

  function prefs(initial: Record<string, string> = {}) {
    const store = memoryStore(initial);
    TestBed.resetTestingModule();
    TestBed.configureTestingModule({ providers: [{ provide: LOCAL_STORE, useValue: store }] });
    return { store, prefs: TestBed.inject(PrintPreferences) };
  }

  it('reads defaults, ignores unknown values and keeps the port in range', () => {
    const { prefs: p } = prefs({ receiptPaperWidth: '112mm', invoicePrinter: 'a4', networkPrinterPort: '0', directSerialPrint: 'yes' });
    expect([p.receiptPaperWidth(), p.invoicePrinter(), p.documentPrinter(), p.networkPrinterPort(), p.directSerialPrint()])
      .toEqual(['80mm', 'a4', 'a4', 9100, false]);
  });

  it('stores a valid or empty host and refuses an invalid one', () => {
    const { prefs: p, store } = prefs();
    expect(p.setNetworkPrinterHost(' 192.168.1.50 ')).toBe(true);
    expect(p.setNetworkPrinterHost('192.168.01.5')).toBe(false);
    expect(store.get('networkPrinterHost')).toBe('192.168.1.50');
    expect(p.setNetworkPrinterHost('')).toBe(true);
    expect(store.get('networkPrinterHost')).toBe('');
    expect(p.setNetworkPrinterPort('70000')).toBe(9100);
    expect(store.get('networkPrinterPort')).toBe('9100');
  });

  it('keeps each shop\'s printers apart on the desktop', () => {
    (globalThis as Record<string, unknown>)['__KESTO_FORCE_DESKTOP__'] = true;
    const { prefs: p, store } = prefs({ [SHOP_HOST_KEY]: 'shop.example.com', 'networkPrinterHost::other_shop': '10.0.0.9' });
    expect(p.networkPrinterHost()).toBe('');
    p.setNetworkPrinterHost('10.0.0.5');
    p.setDesktopPrinterName(' EPSON ');
    p.setReceiptPaperWidth('58mm');
    expect(store.get('networkPrinterHost::shop_example_com')).toBe('10.0.0.5');
    expect(store.get('desktopPrinterName::shop_example_com')).toBe('EPSON');
    expect(store.get('receiptPaperWidth')).toBe('58mm');
    expect(store.get('networkPrinterHost')).toBeNull();
  });
});
