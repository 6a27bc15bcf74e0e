import { describe, expect, it } from 'vitest';
import { MoneyDecimals } from '../../core/money';
import { collectionAmount, deliveredItems, errorText, firstErrorMessage, inboundWebhookAddress, newWebhookSecret, orderTotals } from './online-order-rules';
import { OnlineOrderItem } from './online-order-types';

const item = (id: number, quantity: number, unit_price: string): OnlineOrderItem => ({
  id, product: id, bundle: null, product_name: `صنف ${id}`, variant_or_size: '', quantity, unit_price, total_price: '0',
});

describe('order totals at the shop decimals', () => {
  it.each<[MoneyDecimals, { quantity: number; unit_price: string }[], string, string, [number, number]]>([
    // 3 × 0.1 is exactly 0.30, where floats give 0.30000000000000004.
    [2, [{ quantity: 3, unit_price: '0.10' }], '15', '0', [300, 15300]],
    // A JOD shop keeps 1.5 × 10.125 = 15.1875 → 15.188.
    [3, [{ quantity: 1.5, unit_price: '10.125' }], '2.500', '0.500', [15188, 17188]],
    [0, [{ quantity: 2, unit_price: '12.4' }], '5', '0', [25000, 30000]],
    // A discount above everything leaves nothing to pay, never a negative total.
    [2, [{ quantity: 1, unit_price: '5.00' }], '0', '9', [5000, 0]],
  ])('at %i decimals', (decimals, lines, fee, discount, [subtotal, total]) => {
    expect(orderTotals(lines, fee, discount, decimals)).toEqual({ subtotal, total });
  });
});

describe('the amount to collect', () => {
  const items = [item(1, 2, '10.25'), item(2, 1, '5.00')];
  it.each<[string, { accepted: boolean; quantity: number }[], number]>([
    ['everything delivered', [{ accepted: true, quantity: 2 }, { accepted: true, quantity: 1 }], 25500 + 15000 - 3000],
    ['one item rejected, one short', [{ accepted: true, quantity: 1 }, { accepted: false, quantity: 1 }], 10250 + 15000 - 3000],
    ['every item rejected: the fee less the discount', [{ accepted: false, quantity: 2 }, { accepted: false, quantity: 1 }], 12000],
  ])('%s', (_, picks, amount) => {
    const lines = items.map((i, n) => ({ item: i, ...picks[n] }));
    expect(collectionAmount(lines, '15.00', '3.00', 2)).toBe(amount);
  });

  it('sends a rejected item as delivered 0', () => {
    expect(deliveredItems([{ item: items[0], accepted: true, quantity: 1 }, { item: items[1], accepted: false, quantity: 1 }]))
      .toEqual([{ item_id: 1, delivered_quantity: 1 }, { item_id: 2, delivered_quantity: 0 }]);
  });
});

describe('errors, secrets and the inbound address', () => {
  it('finds the first text of an error body depth first', () => {
    expect(firstErrorMessage({ items: [{ product_name: ['اسم الصنف مطلوب'] }], x: 'ثانٍ' })).toBe('اسم الصنف مطلوب');
    expect(firstErrorMessage({ error: '' })).toBeNull();
    expect(errorText({ error: '<html>502</html>' }, 'تعذّر إنشاء الطلب الأونلاين')).toBe('تعذّر إنشاء الطلب الأونلاين');
  });

  it('makes the secret from 20 random bytes', () => {
    const secret = newWebhookSecret((b) => b.map((_, i) => i * 13));
    expect(secret).toBe('key_000d1a2734414e5b6875828f9ca9b6c3d0ddeaf7');
    expect(newWebhookSecret()).toMatch(/^key_[0-9a-f]{40}$/);
    expect(newWebhookSecret()).not.toBe(newWebhookSecret());
  });

  it('names the shop on the desktop, whatever the API base holds', () => {
    expect(inboundWebhookAddress('http://shop.example:8000', 'http://shop.example:8000/api')).toBe('http://shop.example:8000/api/online-orders/webhooks/inbound/');
    expect(inboundWebhookAddress('https://demo.kesto.test/', '/api')).toBe('https://demo.kesto.test/api/online-orders/webhooks/inbound/');
  });
});
