import { describe, expect, it } from 'vitest';
import { dashboardFigures } from './dashboard-figures';

describe('dashboard figures', () => {
  it('add each fund in the shop\'s currency: its base equivalent when the row carries one, nothing for a currency without a rate', () => {
    const f = dashboardFigures({
      funds: {
        total_cash: '843.50',
        list: [
          { id: 1, fund_type: 'cash', balance: '100.00', is_active: true },
          { id: 2, fund_type: 'cash', currency_code: 'USD', balance: '190.00', base_equivalent_balance: '693.50', is_active: true },
          { id: 3, fund_type: 'bank', currency_code: 'ILS', balance: '50.00', base_equivalent_balance: '50.00', is_active: true },
          { id: 4, fund_type: 'cash', currency_code: 'EGP', balance: '900.00', base_equivalent_balance: null, is_active: true },
          { id: 5, fund_type: 'bank', balance: '70.00', is_active: false },
        ],
      },
    });
    expect([f.totalCash, f.cashFunds, f.bankFunds]).toEqual([843500, 793500, 50000]);
  });
});
