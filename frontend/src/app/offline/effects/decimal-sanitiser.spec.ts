import { describe, expect, it } from 'vitest';
import { sanitizeOfflineJobPayload, trimExcessPrecision } from './decimal-sanitiser';

type Doc = Record<string, unknown>;

describe('excess precision', () => {
  it.each<[unknown, 0 | 2 | 3, string | null]>([
    ['10.005', 2, '10.01'], ['-10.005', 2, '-10.01'], ['10.50', 2, null], ['10.500', 2, null], ['10.125', 3, null],
    ['3.3333', 3, '3.333'], ['12.4', 0, '12'], ['12.5', 0, '13'], [1e-7, 2, '0.00'], ['1.5E2', 2, '150.00'],
    [0.1 + 0.2, 2, '0.30'], [12.5, 2, null], ['abc', 2, null], [null, 2, null], ['', 2, null],
  ])('%s at %s decimals', (value, places, expected) => {
    expect(trimExcessPrecision(value, places)).toBe(expected);
  });
});

describe('sanitizeOfflineJobPayload', () => {
  it.each<[string, string, Doc, number, Record<string, number>, Doc]>([
    ['a sale: its amounts, items and payments, foreign amounts in their currency', 'sale',
      { amount: '10.00', rounding: '0', items: [{ price: '3.3333', total_price: '3.3333' }, { price: '3.3333', total_price: '3.3333' }, { price: '3.3333', total_price: '3.3333' }],
        payments: [{ amount: '10.004', foreign_amount: '7.12345', payment_currency: 'jod', base_amount: '10.004' }] }, 2, {},
      { rounding: '0.01', items: [{ price: '3.33', total_price: '3.33' }, { price: '3.33', total_price: '3.33' }, { price: '3.33', total_price: '3.33' }],
        payments: [{ amount: '10.00', foreign_amount: '7.123', payment_currency: 'jod', base_amount: '10.00' }] }],
    ['items given as JSON text stay text', 'purchase', { amount: '5', items: JSON.stringify([{ price: '1.23456', unit_sale_price: '2.0051' }]) }, 3, {},
      { items: JSON.stringify([{ price: '1.235', unit_sale_price: '2.005' }]) }],
    ['the shop\'s own currencies come first', 'payment', { amount: '4.125', currency_code: 'USD', base_amount: '4.125' }, 2, { usd: 3 },
      { amount: '4.125', base_amount: '4.13' }],
    ['a transfer\'s destination amount in its currency', 'fund_transfer', { amount: '100.005', dest_amount: '70.12345', dest_currency_code: 'KWD' }, 2, {},
      { amount: '100.01', dest_amount: '70.123' }],
    ['a return\'s total follows its lines', 'sale_return', { total_amount: '6.67', items: [{ total_price: '3.3333' }, { total_price: '3.3333' }] }, 2, {},
      { total_amount: '6.66', items: [{ total_price: '3.33' }, { total_price: '3.33' }] }],
    ['counted cash per currency', 'shift_close', { counted_cash: '10.001', counted_by_currency: { JOD: '5.0004', USD: '2.50' } }, 2, {},
      { counted_cash: '10.00', counted_by_currency: { JOD: '5.000', USD: '2.50' } }],
    ['a mixed payment\'s lines in their currencies', 'payment_mixed', { amount: '3', lines: [{ amount: '1.0004', currency_code: 'JOD' }, { amount: '2.004' }] }, 2, {},
      { lines: [{ amount: '1.000', currency_code: 'JOD' }, { amount: '2.00' }] }],
  ])('%s', (_, type, payload, decimals, currencies, expected) => {
    const before = structuredClone(payload);
    const out = sanitizeOfflineJobPayload(type, payload, decimals, currencies);
    expect(out).toMatchObject(expected);
    expect(payload).toEqual(before);
  });

  it('answers the very payload when nothing has excess precision, or the type has no amounts', () => {
    const sale = { amount: '10.125', items: [{ price: '10.125' }] };
    expect(sanitizeOfflineJobPayload('sale', sale, 3)).toBe(sale);
    const note = { amount: '1.23456' };
    expect(sanitizeOfflineJobPayload('note_create', note)).toBe(note);
  });
});
