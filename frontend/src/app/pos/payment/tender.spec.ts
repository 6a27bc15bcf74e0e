import { describe, expect, it } from 'vitest';
import { TenderChoice, TenderInvoice, exactTender, foreignCashLine, quoteTender, tenderShort } from './tender';

const ils: TenderInvoice = { currency: 'ILS', rate: '1.000000', decimals: 2, base: 'ILS', baseDecimals: 2 };
const usdInvoice: TenderInvoice = { currency: 'USD', rate: '3.650000', decimals: 2, base: 'ILS', baseDecimals: 2 };
const usd: TenderChoice = { code: 'USD', rate: '3.650000', decimals: 2, fund: 2 };
const jod: TenderChoice = { code: 'JOD', rate: '5.150000', decimals: 3, fund: 4 };
const base: TenderChoice = { code: 'ILS', rate: '1.000000', decimals: 2, fund: 1 };

describe('a tender in another currency', () => {
  it.each<[string, number, TenderChoice, TenderInvoice, number]>([
    // 100 / 3.65 = 27.3972…: 27.40 covers it, 27.39 would not.
    ['100.00 ILS in dollars', 100_000, usd, ils, 27_400],
    ['100.00 ILS in dinars, three decimals', 100_000, jod, ils, 19_417],
    ['27.40 USD in shekels', 27_400, base, usdInvoice, 100_010],
    ['the invoice currency itself', 27_400, usd, usdInvoice, 27_400],
  ])('%s: the exact amount', (_name, total, choice, invoice, exact) => {
    expect(exactTender(total, choice, invoice)).toBe(exact);
    expect(tenderShort(quoteTender(total, exact, choice, invoice))).toBe(false);
  });

  it('is short only beyond five cents of the base', () => {
    expect(tenderShort(quoteTender(100_000, 27_390, usd, ils))).toBe(false);
    expect(tenderShort(quoteTender(100_000, 27_380, usd, ils))).toBe(true);
  });

  it('pays 100.00 with 50 dollars: 182.50 in, 82.50 back in shekels from the base drawer', () => {
    expect(foreignCashLine(100_000, 50_000, usd, ils, { fund: 1, inTender: false })).toEqual({
      method: 'cash', amount: '182.50', fund: 2, payment_currency: 'USD', foreign_amount: '50.00', exchange_rate: '3.650000', base_amount: '182.50',
      return_amount: '82.50', return_method: 'cash', return_fund: 1, return_currency: 'ILS', foreign_return_amount: '82.50',
    });
  });

  it('gives the change in dollars from the dollar drawer when asked', () => {
    expect(foreignCashLine(100_000, 50_000, usd, ils, { fund: 1, inTender: true })).toMatchObject({
      return_amount: '82.50', return_fund: 2, return_currency: 'USD', foreign_return_amount: '22.60',
    });
  });

  it('pays the exact amount without change fields', () => {
    expect(foreignCashLine(100_000, 27_400, usd, ils, { fund: 1, inTender: false })).toEqual({
      method: 'cash', amount: '100.00', fund: 2, payment_currency: 'USD', foreign_amount: '27.40', exchange_rate: '3.650000', base_amount: '100.01',
    });
  });

  it('counts a shekel tender against a dollar invoice in dollars', () => {
    expect(foreignCashLine(27_400, 150_000, base, usdInvoice, { fund: 1, inTender: false })).toMatchObject({
      amount: '41.10', return_amount: '13.70', payment_currency: 'ILS', foreign_amount: '150.00', exchange_rate: '1.000000', base_amount: '150.00',
      return_currency: 'ILS', foreign_return_amount: '49.99',
    });
  });
});
