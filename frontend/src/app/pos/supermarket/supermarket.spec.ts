import { describe, expect, it } from 'vitest';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { CodeMatch } from '../../domain/catalog/product-lookup-index';
import { readHiddenButtons, writeHiddenButtons } from './pay-buttons';
import { TenderBurst, multiplierOf, splitCode, supermarketScan, tenderOf, trailingMultiplier } from './supermarket-scan';

const cheese: CatalogProduct = { id: 7, product_name: 'جبنة نابلسية', sale_price: '32.00' };
const loose: CatalogProduct = { id: 8, product_name: 'خضار', sale_price: '0' };
const scale = (product: CatalogProduct, kind: 'weight' | 'price', value: string): CodeMatch => ({ kind: 'scale', product, label: { prefix: '20', itemCode: '42', kind, value } as never });

describe('the supermarket scan box', () => {
  it.each([
    ['3*', multiplierOf, 3], ['2.5*', multiplierOf, 2.5], ['0*', multiplierOf, null], ['3', multiplierOf, null],
    ['*4', trailingMultiplier, 4], ['*0', trailingMultiplier, null],
  ] as const)('%s reads %s', (text, read, value) => expect(read(text)).toBe(value));

  it('reads a multiplier glued to a code', () => {
    expect(splitCode('6*622100')).toEqual({ multiplier: 6, code: '622100' });
    expect(splitCode('622100')).toEqual({ multiplier: null, code: '622100' });
  });

  it.each<[string, CodeMatch | null, number, object]>([
    ['a barcode three times', { kind: 'barcode', product: cheese, unit: null, matchKind: 'barcode' }, 3, { kind: 'add', quantity: 3 }],
    ['2 × a 0.500 kg label', scale(cheese, 'weight', '0.500'), 2, { kind: 'add', quantity: 1 }],
    ['a price label of a priced product', scale(cheese, 'price', '16.00'), 1, { kind: 'add', quantity: 0.5, price: 32 }],
    ['a price label of a product without a price', scale(loose, 'price', '7.25'), 2, { kind: 'add', quantity: 2, price: 7.25 }],
    ['an unknown 8-digit code', null, 1, { kind: 'error', error: { code: '12345678', message: 'باركود أو صنف غير معرّف: 12345678', isExpired: false } }],
  ])('%s', (_, match, multiplier, result) => expect(supermarketScan(match, '12345678', multiplier)).toMatchObject(result));

  it('names an expired pack and an unknown GS1 GTIN', () => {
    const expired: CodeMatch = { kind: 'expired', product: null, gs1: { gtin: '06251001000018', expiry: '2020-01-01' } as never };
    expect(supermarketScan(expired, 'x', 1)).toEqual({ kind: 'error', error: { code: 'x', message: 'عبوة منتهية الصلاحية (2020-01-01) — لا يُسمح ببيعها', isExpired: true } });
    expect(supermarketScan(null, 'x', 1, '06251001000018')).toMatchObject({ error: { message: 'باركود GS1 غير معرّف في الكتالوج (06251001000018)' } });
  });
});

describe('the tendered box', () => {
  it.each([
    ['50', 34_125, 3, { tendered: 50_000, change: 15_875, shortage: 0 }],
    ['20', 34_125, 3, { tendered: 20_000, change: 0, shortage: 14_125 }],
    ['٥٠٫٥', 34_120, 2, { tendered: 50_500, change: 16_380, shortage: 0 }],
    ['', 10_000, 2, { tendered: null, change: 0, shortage: 0 }],
    ['-5', 10_000, 2, { tendered: null, change: 0, shortage: 0 }],
    ['abc', 10_000, 2, { tendered: null, change: 0, shortage: 0 }],
  ] as const)('%s against %i at %i decimals', (text, total, d, result) => expect(tenderOf(text, total, d)).toEqual(result));

  it('takes 13 digits fired within 300 ms and Enter for a scan, and slow typing then Enter for a payment', () => {
    const burst = new TenderBurst();
    let value = '50';
    [...'6251001000018'].forEach((d, i) => {
      burst.key(d, 1000 + i * 20, value);
      value += d;
    });
    expect(burst.enter(1000 + 12 * 20 + 15)).toEqual({ code: '6251001000018', restore: '50' });
    const slow = new TenderBurst();
    slow.key('5', 0, '');
    slow.key('0', 300, '5');
    expect(slow.enter(900)).toBeNull();
    const cut = new TenderBurst();
    [...'123'].forEach((d, i) => cut.key(d, i * 10, ''));
    cut.key('.', 40, '123');
    [...'456'].forEach((d, i) => cut.key(d, 50 + i * 10, '123.'));
    expect(cut.enter(90)).toBeNull();
  });
});

describe('the payment buttons this device hides', () => {
  it.each([
    [null, []],
    ['not json', []],
    ['{"card":true}', []],
    ['["card", "nope", 7, "credit"]', ['card', 'credit']],
  ])('%s reads as %j', (raw, hidden) => {
    expect([...readHiddenButtons(raw)].sort()).toEqual(hidden);
  });

  it('writes the hidden ids in the buttons\' order and reads them back', () => {
    const text = writeHiddenButtons(new Set(['mixed', 'cash']));
    expect(text).toBe('["cash","mixed"]');
    expect([...readHiddenButtons(text)]).toEqual(['cash', 'mixed']);
  });
});
