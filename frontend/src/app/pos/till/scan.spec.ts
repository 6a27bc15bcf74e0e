import { describe, expect, it } from 'vitest';
import { todayIn } from '../../core/regional/date-format';
import { ProductLookupIndex } from '../../domain/catalog/product-lookup-index';
import { SaleAttempts } from '../../domain/sales/sale-attempt';
import { ScanBuffer } from '../../domain/cart/scan-buffer';
import { scanOutcome } from './scan-outcome';

const index = new ProductLookupIndex();
index.setProducts([
  { id: 1, product_name: 'مسكن', barcode: '06291234567890', sale_price: '9.00' },
  { id: 2, product_name: 'جبنة', barcode: '2000042', scale_item_code: '42', sale_price: '32.00', is_weighted: true },
  { id: 3, product_name: 'حليب', barcode: '00123', sale_price: '4.50', units: [{ id: 7, unit_name: 'كرتونة', barcode: '7000123', conversion_factor: 12 }] },
  { id: 4, product_name: 'هدية', barcode: '', scale_item_code: '55', sale_price: '0' },
  { id: 5, product_name: 'كيس', barcode: '8000001', sale_price: '1', units: [{ id: 8, unit_name: 'رزمة', conversion_factor: 50, is_pos_selectable: false }] },
]);
const resolve = (code: string, today = '2026-03-11', asksQuantity = false) => scanOutcome(index.findByCode(code, today), code, asksQuantity);

describe('what a scanned code does', () => {
  it.each([
    ['a product with till units opens the unit picker on its base unit', '123', { kind: 'units', unit: null }],
    ['a unit barcode opens the unit picker on that unit', '7000123', { kind: 'units', unit: { id: 7, unit_name: 'كرتونة' } }],
    ['a product without units is added at once', '06291234567890', { kind: 'add', options: { quantity: 1 }, notice: 'تم مسح: مسكن' }],
    ['a weight label', '2000042007509', { kind: 'add', options: { quantity: 0.75 }, notice: 'تم مسح ميزان: جبنة' }],
    ['a price label', '2100042016001', { kind: 'add', options: { quantity: 0.5, price: 32 } }],
    ['a price label of a free product', '2100055012507', { kind: 'add', options: { quantity: 1, price: 12.5 } }],
    ['a weighed product\'s own barcode', '2000042', { kind: 'weigh' }],
    ['a GS1 pack with its batch', '010629123456789017270101' + '10LOT7', { kind: 'add', notice: 'تم مسح باركود دوائي GS1: مسكن (تشغيلة LOT7)' }],
    ['an unknown code', '99999999', { kind: 'unknown', code: '99999999' }],
    ['spaces', '     ', { kind: 'unknown' }],
    ['10,000 characters', '7'.repeat(10_000), { kind: 'unknown' }],
  ] as const)('%s', (_, code, expected) => {
    expect(resolve(code)).toMatchObject(expected);
  });

  it.each([
    ['asked for a quantity, a plain product opens the picker', '06291234567890', true, 'units'],
    ['a weighed product weighs even when asked', '2000042', true, 'weigh'],
    ['a unit marked not for the till does not open it', '8000001', false, 'add'],
  ] as const)('%s', (_, code, asks, kind) => {
    expect(resolve(code, '2026-03-11', asks).kind).toBe(kind);
  });

  it('refuses a pack that expired yesterday in the shop\'s zone, at 01:00 there while it is still the day before in UTC', () => {
    // 2026-03-10T23:00Z is 01:00 on the 11th in Asia/Hebron.
    const today = todayIn('Asia/Hebron', Date.parse('2026-03-10T23:00:00Z'));
    expect(today).toBe('2026-03-11');
    const code = '0106291234567890172603107';
    expect(resolve(code.slice(0, 24), today)).toMatchObject({ kind: 'refuse', message: 'لا يمكن بيع عبوة منتهية الصلاحية: مسكن (انتهت 2026-03-10)' });
    expect(resolve(code.slice(0, 24), '2026-03-10')).toMatchObject({ kind: 'refuse' });
    expect(resolve(code.slice(0, 24), '2026-03-09')).toMatchObject({ kind: 'add' });
  });

  it('reads day 00 as the month\'s last day', () => {
    expect(resolve('010629123456789017240200', '2024-02-28')).toMatchObject({ kind: 'add', options: { expiry: '2024-02-29' } });
    expect(resolve('010629123456789017240200', '2024-02-29')).toMatchObject({ kind: 'refuse' });
  });
});

describe('the scanner buffer', () => {
  const key = (k: string) => ({ key: k, ctrlKey: false, altKey: false, metaKey: false });
  it('answers fast keys ending in Enter, and nothing for slow typing, short runs or shortcuts', () => {
    const b = new ScanBuffer();
    let t = 0;
    const type = (text: string, gap: number) => [...text].map((c) => b.key(key(c), (t += gap)));
    type('6251001', 5);
    expect(b.key(key('Enter'), (t += 5))).toBe('6251001');
    type('625', 200);
    expect(b.key(key('Enter'), (t += 200))).toBeNull();
    type('12', 5);
    expect(b.key(key('Enter'), (t += 5))).toBeNull();
    type('12', 5);
    b.key({ ...key('v'), ctrlKey: true }, (t += 5));
    type('3', 5);
    expect(b.key(key('Enter'), (t += 5))).toBe('123');
  });
});

describe('retrying a sale', () => {
  it('reuses the failed attempt\'s mutation id for the same cart and makes a new one for a changed cart', () => {
    const a = new SaleAttempts();
    const cart = { amount: '10.00', items: [{ product: 1, quantity: '1' }] };
    expect(a.reuse(cart)).toBeNull();
    a.failed(cart, 'u-1', 'INV-2026-AB2C-000001');
    expect(a.reuse({ ...cart, sale_date: 'later' })).toEqual({ clientUuid: 'u-1', receipt: 'INV-2026-AB2C-000001' });
    expect(a.reuse({ ...cart, amount: '11.00' })).toBeNull();
    a.succeeded();
    expect(a.reuse(cart)).toBeNull();
  });
});
