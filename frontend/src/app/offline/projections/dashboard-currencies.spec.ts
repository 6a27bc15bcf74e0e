import { describe, expect, it } from 'vitest';
import { dashboardInShopCurrency } from './dashboard-currencies';

const summary = {
  sales: { total: '12.50' },
  funds: {
    total_cash: '1218.50',
    list: [
      { id: '1', fund_name: 'الصندوق الرئيسي', balance: '1018.50', is_active: true },
      { id: '2', fund_name: 'صندوق الدولار', balance: '200.00', is_active: true },
      { id: '3', fund_name: 'صندوق مغلق', balance: '50.00', is_active: false },
    ],
  },
};
const fundRows = [{ id: 1, currency_code: 'ILS' }, { id: 2, currency_code: 'usd' }, { id: 3, currency_code: 'ILS' }];
const at365 = (balance: string, code: string) => (code === 'USD' ? (Number(balance) * 3.65).toFixed(2) : null);

describe('dashboardInShopCurrency', () => {
  it('adds a fund in another currency at its base equivalent and keeps its own balance', () => {
    const out = dashboardInShopCurrency(summary, fundRows, 'ILS', 2, at365) as typeof summary;
    expect(out.funds.total_cash).toBe('1748.50');
    expect(out.funds.list[1]).toEqual({ ...summary.funds.list[1], currency_code: 'USD', base_equivalent_balance: '730.00' });
    expect(out.funds.list[0]).toBe(summary.funds.list[0]);
    expect(out.sales).toBe(summary.sales);
  });

  it('counts a fund whose rate is unknown as it stands', () => {
    const out = dashboardInShopCurrency(summary, fundRows, 'ILS', 2, () => null) as typeof summary;
    expect(out.funds.total_cash).toBe('1218.50');
    expect(out.funds.list[1]).toEqual({ ...summary.funds.list[1], currency_code: 'USD' });
  });

  it.each([
    ['every fund in the shop currency', [{ id: 1, currency_code: 'ILS' }, { id: 2, currency_code: '' }, { id: 3 }]],
    ['funds the device does not know', []],
  ])('leaves the summary as it is with %s', (_n, rows) => {
    expect(dashboardInShopCurrency(summary, rows, 'ILS', 2, at365)).toBe(summary);
  });

  it('leaves a summary without funds alone', () => {
    const bare = { sales: {} };
    expect(dashboardInShopCurrency(bare, fundRows, 'ILS', 2, at365)).toBe(bare);
  });
});
