import { describe, expect, it } from 'vitest';
import { CURRENCY_TEXTS, VoucherCurrency, baseValue, currencyFields, currencyProblem, fundSettlementFields, fundSettlementProblem, rateProblem, settledValue } from './voucher-currency';

const base = { code: 'ILS', decimals: 2 };
const decimalsOf = (c: string) => ({ ILS: 2, USD: 2, JOD: 3 } as Record<string, number>)[c] ?? 2;
const v = (over: Partial<VoucherCurrency> = {}): VoucherCurrency => ({ code: 'USD', rate: '3.650000', settleCurrency: null, settleRate: '', settled: '', ...over });

describe('a voucher in another currency', () => {
  it.each([
    ['', CURRENCY_TEXTS.noRate], ['  ', CURRENCY_TEXTS.noRate], ['3.6500001', CURRENCY_TEXTS.badRate], ['3,65', CURRENCY_TEXTS.badRate], ['-1', CURRENCY_TEXTS.badRate],
    ['0', CURRENCY_TEXTS.rateNotPositive], ['0.000000', CURRENCY_TEXTS.rateNotPositive], ['٣٫٦٥', null], ['٣.٦٥', null], ['3.65', null],
  ])('a rate of %j: %s', (text, problem) => expect(rateProblem(text)).toBe(problem));

  it.each([
    ['the base currency needs no rate', v({ code: 'ILS', rate: '' }), null],
    ['a foreign one does', v({ rate: '' }), CURRENCY_TEXTS.noRate],
    ['a settlement needs its currency', v({ settleCurrency: '' }), CURRENCY_TEXTS.noSettleCurrency],
    ['and a rate or the settled amount', v({ settleCurrency: 'JOD' }), CURRENCY_TEXTS.noSettleRate],
    ['a typed settled amount is enough', v({ settleCurrency: 'JOD', settled: '14.1' }), null],
    ['settling the base debt needs no rate', v({ settleCurrency: 'ILS' }), null],
  ])('%s', (_, value, problem) => expect(currencyProblem(value, 'ILS')).toBe(problem));

  it('sends the rate with six decimals and the base amount exactly rounded once', () => {
    expect(currencyFields(v({ rate: '3.655' }), 20_010, 2, base, decimalsOf)).toEqual({ currency_code: 'USD', exchange_rate: '3.655000', base_amount: '73.14' });
    expect(currencyFields(v({ code: 'ILS', rate: '' }), 50_000, 2, base, decimalsOf)).toEqual({ currency_code: 'ILS', exchange_rate: '1.000000', base_amount: '50.00' });
    expect(baseValue(v({ rate: '3.655' }), 20_010, base)).toBe(73_140);
  });

  it('settles a debt of another currency at the two rates unless the amount is typed', () => {
    const computed = currencyFields(v({ settleCurrency: 'JOD', settleRate: '5.150000' }), 20_000, 2, base, decimalsOf);
    expect([computed['settled_currency'], computed['settled_amount']]).toEqual(['JOD', '14.175']);
    expect(currencyFields(v({ settleCurrency: 'JOD', settled: '14.1' }), 20_000, 2, base, decimalsOf)['settled_amount']).toBe('14.100');
  });

  describe('paid out of a fund in another currency than the debt', () => {
    const usd = { code: 'USD', decimals: 2 };
    const ils = { code: 'ILS', rate: '1.000000', decimals: 2 };
    it.each([
      ['neither a rate nor a settled amount', { rate: '', settled: '' }, CURRENCY_TEXTS.noSettleRate],
      ['a settled amount of zero', { rate: ' ', settled: '0.000' }, CURRENCY_TEXTS.noSettleRate],
      ['a rate that does not read', { rate: '3,65', settled: '' }, CURRENCY_TEXTS.badRate],
      ['a rate', { rate: '٣٫٦٥', settled: '' }, null],
      ['a settled amount', { rate: '', settled: '360' }, null],
    ])('%s', (_, s, problem) => expect(fundSettlementProblem(s)).toBe(problem));

    it.each([
      ['at the rate', { rate: '3.65', settled: '' }, { exchange_rate: '3.650000', base_amount: '365.00', settled_currency: 'ILS', settled_amount: '365.00' }, 365_000],
      ['at a settled amount, the rate it implies', { rate: '', settled: '360' }, { exchange_rate: '3.600000', base_amount: '360.00', settled_amount: '360.00' }, 360_000],
      ['a settled amount over the typed rate', { rate: '3.65', settled: '350' }, { exchange_rate: '3.650000', settled_amount: '350.00' }, 350_000],
    ])('100 dollars against shekels %s', (_, s, fields, value) => {
      expect(fundSettlementFields(s, 100_000, usd, ils, base, decimalsOf)).toMatchObject({ currency_code: 'USD', ...fields });
      expect(settledValue(s, 100_000, usd, ils, base)).toBe(value);
    });

    it('tells nothing while the settlement cannot be read', () => expect(settledValue({ rate: '', settled: '' }, 100_000, usd, ils, base)).toBe(0));
  });
});
