import { describe, expect, it } from 'vitest';
import { CartLine } from '../../domain/cart/cart-line';
import { ClientPriceBook } from '../../domain/cart/pos-cart.service';
import { clientPriceQuestion, unsavedClientPrices } from './client-price-save';

const line = (name: string, price: number, list: number, extra: Partial<CartLine> = {}): CartLine => ({
  product: name, product_name: name, unit_name: 'حبة', conversion_factor: 1, quantity: 1, price, list_price: list, total_price: price, is_checked: false, ...extra,
});
const book = (rows: ClientPriceBook['book']): ClientPriceBook => ({ clientId: '1', name: 'أحمد', book: rows });

describe('the client-price save question', () => {
  it.each<[string, CartLine, ClientPriceBook | null, boolean]>([
    ['a price at its list price', line('a', 12.5, 12.5), null, false],
    ['a difference under a cent', line('a', 12.504, 12.5), null, false],
    ['an edited price', line('a', 11, 12.5), null, true],
    ['already the book price at this list price', line('a', 11, 12.5), book({ 'a|': { price: 11, list_price: 12.5 } }), false],
    ['the book price made at another list price', line('a', 11, 12.5), book({ 'a|': { price: 11, list_price: 12 } }), true],
    ['a book row of another unit', line('a', 11, 12.5, { product_unit: 7 }), book({ 'a|': { price: 11, list_price: 12.5 } }), true],
    ['a book row of this unit', line('a', 11, 12.5, { product_unit: 7 }), book({ 'a|7': { price: 11, list_price: 12.5 } }), false],
    ['a line without a product', line('a', 11, 12.5, { product: undefined }), null, false],
  ])('%s', (_name, l, b, asked) => expect(unsavedClientPrices([l], b).length > 0).toBe(asked));

  it('names three lines and counts the rest, at the invoice decimals', () => {
    const lines = ['شاي', 'قهوة', 'سكر', 'أرز', 'عدس'].map((n, i) => line(n, 1.5 + i, 9));
    const q = clientPriceQuestion(lines, 'أحمد', 3);
    expect(q.title).toBe('احفظ الأسعار لـأحمد؟');
    expect(q.message).toBe('«شاي» بـ1.500، «قهوة» بـ2.500، «سكر» بـ3.500 و2 غيرها — تصير سعره الخاص، وتنزل بها في فاتورته القادمة.');
    expect(clientPriceQuestion(lines.slice(0, 1), '  ', 2).title).toBe('احفظ الأسعار لـالزبون؟');
  });
});
