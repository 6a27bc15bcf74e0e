import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildLocalClientStatement } from './client-statement';
import { buildLocalDashboardSummary } from './dashboard-summary';
import { buildLocalFundStatement } from './fund-statement';
import { buildLocalSupplierStatement } from './supplier-statement';

type Row = Record<string, unknown>;
interface Part { current_balance?: unknown; total_in?: unknown; total_out?: unknown; fields?: string[]; transactions?: unknown[][] }

// The shop the native projection tests read too (offline/tests/projections_agreement_test.cpp):
// the figures under `expected` are what both halves must give.
const shop = JSON.parse(readFileSync(resolve('../testing/fixtures/projections/agreement-shop.json'), 'utf8')) as {
  today: string; timeZone: string; tables: Record<string, Row[]>; expected: Record<string, Part & Record<string, Row>>;
};
const t = shop.tables;
const lines = (statement: Row, fields: string[] = []) => (statement['transactions'] as Row[]).map((r) => fields.map((f) => r[f] ?? null));

describe('the builders on the shop the native commands read too', () => {
  it('client statement: a half-credit sale and a receipt of 100 with 5 discount', () => {
    const want = shop.expected['client_statement'];
    const got = buildLocalClientStatement({ clientId: '7', client: t['clients'][0], sales: t['sales'], salePayments: t['sale_payments'], payments: t['client_payments'], saleReturns: [], saleItems: [], timeZone: shop.timeZone });
    expect(got['current_balance']).toEqual(want.current_balance);
    expect(lines(got, want.fields)).toEqual(want.transactions);
  });

  it('supplier statement: a credit purchase of 1000 with 400 paid, a cash purchase owing nothing', () => {
    const want = shop.expected['supplier_statement'];
    const got = buildLocalSupplierStatement({ supplierId: '3', supplier: t['suppliers'][0], purchases: t['purchases'], supplierPayments: t['supplier_payments'], purchaseReturns: [], timeZone: shop.timeZone });
    expect(got['current_balance']).toEqual(want.current_balance);
    expect(lines(got, want.fields)).toEqual(want.transactions);
  });

  it('fund statement: every movement of the cash fund, a transfer out included', () => {
    const want = shop.expected['fund_statement'];
    const got = buildLocalFundStatement({
      fundId: '1', fund: t['funds'][0], funds: t['funds'], clientPayments: t['client_payments'], supplierPayments: t['supplier_payments'], sales: t['sales'],
      salePayments: t['sale_payments'], saleReturns: [], purchases: t['purchases'], expenses: t['expenses'], fundTransfers: t['fund_transfers'],
      clients: t['clients'], suppliers: t['suppliers'], timeZone: shop.timeZone, page: 1, pageSize: 200,
    });
    expect([got['current_balance'], got['total_in'], got['total_out']]).toEqual([want.current_balance, want.total_in, want.total_out]);
    expect(lines(got, want.fields)).toEqual(want.transactions);
  });

  it('dashboard of the day', () => {
    const got = buildLocalDashboardSummary({
      sales: t['sales'], salePayments: t['sale_payments'], purchases: t['purchases'], expenses: t['expenses'], clientPayments: t['client_payments'],
      supplierPayments: t['supplier_payments'], clients: t['clients'], suppliers: t['suppliers'], funds: t['funds'], products: [],
      startDate: shop.today, endDate: shop.today, todayIso: shop.today, timeZone: shop.timeZone,
    });
    for (const [part, figures] of Object.entries(shop.expected['dashboard_summary'])) {
      for (const [name, value] of Object.entries(figures as Row)) expect((got[part] as Row)[name], `${part}.${name}`).toEqual(value);
    }
  });
});
