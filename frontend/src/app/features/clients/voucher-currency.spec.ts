import { describe, expect, it } from 'vitest';
import { CURRENCY_TEXTS, VoucherCurrency, baseValue, currencyFields, currencyProblem, rateProblem } from './voucher-currency';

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
});
