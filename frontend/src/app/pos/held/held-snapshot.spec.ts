import { describe, expect, it } from 'vitest';
import { CartLine } from '../../domain/cart/cart-line';
import { cartLinesOf, heldSnapshotOf } from '../drafts/till-snapshot';
import { snapshotSummary } from './held-snapshot';

const line = (over: Partial<CartLine> = {}): CartLine => ({
  product: 1, product_name: 'حليب', unit_name: 'علبة', conversion_factor: 1, quantity: 3, price: 0.335, total_price: 1.005, is_checked: false, ...over,
});

const build = (lines: CartLine[], decimals: 0 | 2 | 3, grandTotal: number) => heldSnapshotOf({
  client: null, lines, discount: 0, rounding: null, miscellaneousAmount: null, paymentType: 'cash', fundId: null, note: '', internalNote: '', recipient: '',
  grandTotal, decimals, clientUuid: 'u', createdAt: 5, now: 5,
});

describe('held snapshot of the till', () => {
  it.each([
    [3, 0.335, 3, '0.335', '1.005'],
    [2, 0.335, 3, '0.34', '1.02'],
    [0, 1500, 2, '1500', '3000'],
    [2, 12.5, 1.5, '12.50', '18.75'],
  ] as const)('at %i decimals a price of %d × %d is kept and comes back the same', (d, price, quantity, priceText, totalText) => {
    const s = build([line({ price, quantity, total_price: 0 })], d, 0);
    expect(s.lines[0].price).toBe(priceText);
    const back = cartLinesOf(s, d)[0];
    expect(back.price).toBe(Number(priceText));
    expect(back.total_price.toFixed(3)).toBe(Number(totalText).toFixed(3));
  });

  it('keeps units, batches, adjustments and ticks, and names the walk-in client', () => {
    const s = build([line({ product_unit: 4, unit_name: 'كرتونة', conversion_factor: 12, batch_number: 'B1', expiry_date: '2027-01-01', amount_adjustment: -0.005, is_checked: true })], 3, 1000);
    expect(s).toMatchObject({ client_id: 'cash', client_name: 'زبون نقدي', total: '1.000' });
    expect(s.lines[0]).toMatchObject({ unit: { id: 4, unit_name: 'كرتونة', conversion_factor: 12 }, batch_number: 'B1', amount_adjustment: '-0.005', is_checked: true });
    expect(cartLinesOf(s, 3)[0]).toMatchObject({ product: 1, product_unit: 4, unit_name: 'كرتونة', conversion_factor: 12, amount_adjustment: -0.005, is_checked: true });
  });

  it('sums pieces and names the first three products', () => {
    const s = build([line({ quantity: 1.5 }), line({ product_name: 'خبز', quantity: 2 }), line({ product_name: 'جبن' }), line({ product_name: 'زيت' })], 2, 0);
    expect(snapshotSummary(s)).toEqual({ lines: 4, pieces: 9.5, names: 'حليب، خبز، جبن…' });
  });
});
