import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../../offline/store/job-row';
import { referenceShiftDocuments, referenceShiftTotals } from '../../../testing/shift-totals-reference';
import { LocalTotalsInput, collectShiftDocuments, computeLocalShiftTotals } from './local-shift-totals';

const OPENED = Date.parse('2026-03-01T08:00:00Z');
let nextId = 1;
const job = (type: string, payload: Record<string, unknown>, minutes = 1, extra: Partial<OutboxJob> = {}): OutboxJob => ({
  id: nextId++, type, payload, status: 'pending', created_at: OPENED + minutes * 60_000, ...extra,
});

const input = (jobs: OutboxJob[], extra: Partial<LocalTotalsInput> = {}): LocalTotalsInput => ({
  shift: { id: 'S1', opening_float: '100', opened_at: new Date(OPENED).toISOString(), ...extra.shift },
  jobs, baseCurrency: 'ILS', funds: { '1': 'ILS', '2': 'USD', '3': 'ILS' }, ...extra,
});

describe('computeLocalShiftTotals', () => {
  it('tops up an expense the drawer cannot cover, by exactly the shortfall', () => {
    const t = computeLocalShiftTotals(input([
      job('sale', { amount: 30, payment_type: 'cash' }, 1),
      job('cash_movement', { shift: 'S1', movement_type: 'drop', amount: 50 }, 2),
      job('expense', { amount: 120 }, 3),
    ]));
    expect(t).toMatchObject({
      expected_cash: '0.00', total_drawer_add: '40.00', total_drawer_auto_add: '40.00', total_drawer_drop: '50.00',
      total_cash_sales: '30.00', total_expenses: '120.00', opening_float: '100.00', documents_count: 3, is_local_estimate: true,
    });
  });

  it('walks the drawer in time order, not queue order', () => {
    // The expense comes first in time: 100 - 120 needs 20; then +30.
    const t = computeLocalShiftTotals(input([job('sale', { amount: 30 }, 5), job('expense', { amount: 120 }, 1)]));
    expect(t).toMatchObject({ total_drawer_auto_add: '20.00', expected_cash: '30.00' });
  });

  it.each([
    ['cash sale line less its cash change', 'sale', { amount: 50, payments: [{ method: 'cash', amount: 60, return_amount: 10 }] }, { total_cash_sales: '50.00', expected_cash: '150.00' }],
    ['card, bank and credit lines', 'sale', { amount: 90, payments: [{ method: 'card', amount: 20 }, { method: 'bank_transfer', amount: 30 }, { method: 'credit', amount: 40 }] },
      { total_bank_sales: '50.00', expected_bank: '50.00', total_credit_sales: '40.00', expected_cash: '100.00' }],
    ['a sale without lines by its payment type', 'sale', { amount: 25, payment_type: 'credit' }, { total_credit_sales: '25.00', expected_cash: '100.00' }],
    ['a client receipt', 'payment', { amount: 40 }, { total_client_receipts: '40.00', expected_cash: '140.00' }],
    ['a client disbursement', 'payment', { amount: 40, transaction_type: 'payment' }, { total_client_disbursements: '40.00', expected_cash: '60.00' }],
    ['a clearing client payment leaves the drawer alone', 'payment', { amount: 40, payment_method: 'clearing' }, { total_client_receipts: '0.00', expected_cash: '100.00', documents_count: 0 }],
    ['an offset supplier payment is skipped', 'supplier_payment', { amount: 40, payment_method: 'offset' }, { total_supplier_payments: '0.00', expected_cash: '100.00' }],
    ['a supplier payment', 'supplier_payment', { amount: 40 }, { total_supplier_payments: '40.00', expected_cash: '60.00' }],
    ['a credit purchase does not count', 'purchase', { amount: 40, payment_type: 'credit' }, { total_cash_purchases: '0.00', expected_cash: '100.00' }],
    ['a cash purchase', 'purchase', { amount: 40, payment_type: 'cash' }, { total_cash_purchases: '40.00', expected_cash: '60.00' }],
    ['a cash refund by total_amount', 'sale_return', { total_amount: 15, amount: 99, refund_method: 'cash' }, { total_sale_refunds: '15.00', expected_cash: '85.00' }],
    ['a credit refund does not count', 'sale_return', { amount: 15, refund_method: 'credit' }, { total_sale_refunds: '0.00', documents_count: 0 }],
    ['a fund deposit', 'fund_deposit', { amount: 12.5 }, { total_fund_deposits: '12.50', expected_cash: '112.50' }],
    ['a mixed supplier payment counts as its lines', 'supplier_payment_mixed', { supplier: 4, lines: [{ amount: 10 }, { amount: 5, payment_method: 'clearing' }, { amount: 20 }] },
      { total_supplier_payments: '30.00', expected_cash: '70.00', documents_count: 2 }],
    ['an unrelated job type', 'client', { client_name: 'x' }, { expected_cash: '100.00', documents_count: 0 }],
  ])('%s', (_name, type, payload, expected) => {
    expect(computeLocalShiftTotals(input([job(type, payload)]))).toMatchObject(expected);
  });

  it.each([
    ['failed', job('sale', { amount: 10 }, 1, { status: 'failed' })],
    ['cancelled', job('sale', { amount: 10, is_cancelled: true })],
    ['before the opening', job('sale', { amount: 10 }, -5)],
    ['of another shift', job('sale', { amount: 10, shift: 'S2' })],
    ['without an object payload', { ...job('sale', {}), payload: null as unknown as Record<string, unknown> }],
  ])('leaves out a job that is %s', (_name, j) => {
    expect(computeLocalShiftTotals(input([j]))).toMatchObject({ total_cash_sales: '0.00', documents_count: 0 });
  });

  it('counts a job tied to the shift even when the device clock put it before the opening', () => {
    expect(computeLocalShiftTotals(input([job('sale', { amount: 10, shift: 'S1' }, -5)]))).toMatchObject({ total_cash_sales: '10.00' });
  });

  it('applies the server clock offset to the jobs', () => {
    // Made at 07:58 on the device, which is 08:02 on the server.
    expect(computeLocalShiftTotals(input([job('sale', { amount: 10 }, -2)], { clockOffsetMs: 4 * 60_000 }))).toMatchObject({ total_cash_sales: '10.00' });
  });

  it('keeps documents of another fund out of the drawer of a shift with a fund', () => {
    const t = computeLocalShiftTotals(input([
      job('expense', { amount: 10, fund: 3 }), job('expense', { amount: 7, fund: 1 }), job('expense', { amount: 5 }),
      job('sale', { amount: 9, payments: [{ method: 'cash', amount: 9, fund: 3 }] }),
    ], { shift: { id: 'S1', fund: 1, opening_float: 100, opened_at: OPENED } }));
    expect(t).toMatchObject({ total_expenses: '12.00', total_cash_sales: '0.00', expected_cash: '88.00', documents_count: 3 });
  });

  it('moves fund transfers in and out of the shift fund only', () => {
    const t = computeLocalShiftTotals(input([
      job('fund_transfer', { source_fund: 3, dest_fund: 1, amount: 20, dest_amount: 25 }),
      job('fund_transfer', { source_fund: 1, dest_fund: 3, amount: 5 }),
      job('fund_transfer', { source_fund: 3, dest_fund: 4, amount: 50 }),
    ], { shift: { id: 'S1', fund: 1, opening_float: 0, opened_at: OPENED } }));
    expect(t).toMatchObject({ total_transfers_in: '25.00', total_transfers_out: '5.00', expected_cash: '20.00', documents_count: 2 });
  });

  it('counts a queued movement that the shift lists too once', () => {
    const queued = job('cash_movement', { shift: 'S1', movement_type: 'add', amount: 30, client_uuid: 'cm-1' }, 1, { client_uuid: 'cm-1' });
    const t = computeLocalShiftTotals(input([queued], {
      movements: [
        { id: `offline-cm-${queued.id}`, client_uuid: 'cm-1', movement_type: 'add', amount: '30', created_at: new Date(OPENED + 60_000).toISOString() },
        { id: 7, movement_type: 'drop', amount: '10.5', created_at: new Date(OPENED + 120_000).toISOString() },
        { id: 8, movement_type: 'drop', amount: '99', created_at: new Date(OPENED - 120_000).toISOString() },
      ],
    }));
    expect(t).toMatchObject({ total_drawer_add: '30.00', total_drawer_drop: '10.50', expected_cash: '119.50' });
  });

  it('sums exactly where binary floating point would drift', () => {
    const jobs = Array.from({ length: 10 }, () => job('sale', { amount: 0.1 }));
    expect(computeLocalShiftTotals(input(jobs, { shift: { id: 'S1', opening_float: 0.2, opened_at: OPENED } }))).toMatchObject({
      total_cash_sales: '1.00', expected_cash: '1.20',
    });
  });

  it.each([
    [2, '100.125', '0.004', '100.13', '0.00'],
    [3, '100.125', '0.004', '100.125', '0.004'],
    [0, '99.5', '0.4', '100', '0'],
  ])('writes texts at %i decimals, halves away from zero and no "-0"', (decimals, float, sale, expectedFloat, expectedSale) => {
    const t = computeLocalShiftTotals(input([job('sale', { amount: sale }), job('sale', { amount: '-0.0001' })], {
      decimals, shift: { id: 'S1', opening_float: float, opened_at: OPENED },
    }));
    expect(t.opening_float).toBe(expectedFloat);
    expect(t.total_cash_sales).toBe(expectedSale);
    expect(t.total_partner_in).toBe(decimals === 0 ? '0' : decimals === 3 ? '0.000' : '0.00');
  });

  it.each([
    ['120.00', '20.00', 'فائض'],
    ['95', '-5.00', 'عجز'],
    ['١٠٠', '0.00', 'مطابق'],
  ])('counted %s gives the variance %s (%s)', (counted, variance, label) => {
    const t = computeLocalShiftTotals(input([], { countedCash: counted }));
    expect(t).toMatchObject({ variance, variance_label: label });
  });

  it('leaves totals by currency empty for a one-currency shift', () => {
    expect(computeLocalShiftTotals(input([job('sale', { amount: 5 })])).totals_by_currency).toBeUndefined();
  });

  it('puts a foreign cash amount in its own currency and its base amount in the shift drawer', () => {
    const t = computeLocalShiftTotals(input([
      job('sale', { amount: 37, payments: [{ method: 'cash', amount: 37, foreign_amount: 10, currency_code: 'USD' }] }),
      job('expense', { amount: 3, fund: 2 }),
    ], { countedByCurrency: { ILS: '140', USD: '6.5' } }));
    // The dollar expense is not taken out of the shekel drawer.
    expect(t).toMatchObject({ total_cash_sales: '37.00', total_expenses: '0.00', expected_cash: '137.00' });
    expect(t.totals_by_currency?.['ILS']).toMatchObject({ opening_float: '100.00', expected_cash: '137.00', counted_cash: '140.00', variance: '3.00', variance_label: 'فائض' });
    expect(t.totals_by_currency?.['USD']).toMatchObject({
      opening_float: '0.00', total_cash_sales: '10.00', total_expenses: '3.00', expected_cash: '7.00', counted_cash: '6.50', variance: '-0.50', variance_label: 'عجز',
    });
  });

  it('counts the foreign amount in a drawer kept in that currency', () => {
    const t = computeLocalShiftTotals(input([job('sale', { amount: 37, payments: [{ method: 'cash', amount: 37, foreign_amount: 10, currency_code: 'USD', fund: 2 }] })],
      { shift: { id: 'S1', fund: 2, opening_float: 50, opened_at: OPENED } }));
    expect(t).toMatchObject({ total_cash_sales: '10.00', expected_cash: '60.00' });
    expect(t.totals_by_currency).toBeUndefined();
  });

  it('rounds each currency at its own decimals', () => {
    const t = computeLocalShiftTotals(input([job('payment', { amount: '1.2345', currency_code: 'JOD' })], {
      countedByCurrency: { JOD: '1.2' }, currencyDecimals: (c) => (c === 'JOD' ? 3 : 2),
    }));
    expect(t.totals_by_currency?.['JOD']).toMatchObject({ total_client_receipts: '1.235', expected_cash: '1.235', counted_cash: '1.200', variance: '-0.035' });
    expect(t.totals_by_currency?.['ILS']).toMatchObject({ expected_cash: '100.00' });
  });
});

describe('computeLocalShiftTotals over mixed, returned and foreign payments', () => {
  const usd = { method: 'cash', amount: 37, foreign_amount: 10, currency_code: 'USD' };
  it.each([
    ['a foreign cash line less its foreign change', 'sale', [{ amount: 37, payments: [{ ...usd, amount: 40.7, return_amount: 3.7, foreign_amount: 11, foreign_return_amount: 1 }] }], undefined,
      { total_cash_sales: '37.00', expected_cash: '137.00', documents_count: 1 }, { USD: { total_cash_sales: '10.00', expected_cash: '10.00', documents_count: 1 } }],
    ['change given by card is not taken from the cash line', 'sale', [{ amount: 50, payments: [{ method: 'cash', amount: 50, return_amount: 10, return_method: 'card' }] }], undefined,
      { total_cash_sales: '50.00', expected_cash: '150.00' }, undefined],
    ["a line's own currency over the sale's", 'sale', [{ amount: 20, currency_code: 'USD', payments: [{ method: 'card', amount: 20, currency_code: 'ILS' }] }], undefined,
      { total_bank_sales: '20.00', expected_bank: '20.00' }, undefined],
    ["a line without a currency takes the sale's", 'sale', [{ amount: 20, currency_code: 'USD', payments: [{ method: 'card', amount: 20, foreign_amount: 0 }] }], undefined,
      { total_bank_sales: '20.00', expected_cash: '100.00' }, { USD: { total_bank_sales: '20.00', expected_cash: '0.00' }, ILS: { total_bank_sales: '0.00', expected_cash: '100.00' } }],
    ['a sale paid in two currencies is one document of each', 'sale', [{ amount: 57, payments: [usd, { method: 'cash', amount: 20 }, { method: 'credit', amount: 5, foreign_amount: 2, currency_code: 'USD' }] }], undefined,
      { total_cash_sales: '57.00', total_credit_sales: '5.00', expected_cash: '157.00', documents_count: 1 },
      { USD: { total_cash_sales: '10.00', total_credit_sales: '2.00', expected_cash: '10.00', documents_count: 1 }, ILS: { total_cash_sales: '20.00', documents_count: 1 } }],
    ['a receipt into the dollar fund stays out of the shekel drawer', 'payment', [{ amount: 5, fund: 2 }], { id: 'S1', fund: 1, opening_float: 100, opened_at: OPENED },
      { total_client_receipts: '0.00', expected_cash: '100.00', documents_count: 0 }, { USD: { total_client_receipts: '5.00', expected_cash: '5.00', documents_count: 1 } }],
  ])('%s', (_name, type, payloads, shift, expected, byCurrency) => {
    const t = computeLocalShiftTotals(input(payloads.map((p) => job(type, p)), shift ? { shift } : {}));
    expect(t).toMatchObject(expected);
    if (byCurrency) expect(t.totals_by_currency).toMatchObject(byCurrency);
    else expect(t.totals_by_currency).toBeUndefined();
  });
});

// Random shifts over every kind of job and field the estimate reads, in every
// spelling it meets, each checked against the estimate written plainly.
describe('computeLocalShiftTotals against the plainly written estimate', () => {
  let seed = 0x5eed;
  const rand = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = <T>(values: readonly T[]): T => values[Math.floor(rand() * values.length)];
  const maybe = (doc: Record<string, unknown>, key: string, values: readonly unknown[]) => {
    const v = pick(values);
    if (v !== undefined) doc[key] = v;
  };
  const AMOUNTS = [0, 12.5, 0.1, 99.995, -3, '40', '7.125', '١٢٫٥', '1,234.5', 'x', '', null, undefined, 1e16];
  const METHODS = ['cash', 'Cash ', 'CARD', 'card', 'bank', 'bank_transfer', 'credit', 'clearing', 'offset', '', undefined, 7];
  const CODES = [undefined, undefined, 'ILS', 'usd', ' USD ', 'JOD', '', null];
  const FUNDS = [undefined, undefined, 1, '1', 2, 3, '4', ''];
  const SHIFTS = [undefined, undefined, 'S1', 'S1', 'u-1', 'S2', 1, ''];
  const TYPES = ['sale', 'sale', 'sale', 'expense', 'purchase', 'payment', 'supplier_payment', 'supplier_payment_mixed', 'sale_return',
    'fund_deposit', 'fund_transfer', 'cash_movement', 'client', 'inventory_transfer'];
  const OPENED = Date.parse('2026-03-01T08:00:00Z');
  const iso = (ms: number) => new Date(ms).toISOString();

  const line = (): Record<string, unknown> => {
    const l: Record<string, unknown> = {};
    maybe(l, pick(['method', 'payment_method']), METHODS);
    maybe(l, 'amount', AMOUNTS);
    maybe(l, 'foreign_amount', [undefined, undefined, 10, '3.5', 0, -1]);
    maybe(l, pick(['currency_code', 'currency']), CODES);
    maybe(l, 'return_amount', [undefined, 2, '1.5']);
    maybe(l, 'foreign_return_amount', [undefined, 1]);
    maybe(l, 'return_method', [undefined, 'cash', 'card', ' CASH']);
    maybe(l, 'fund', FUNDS);
    return l;
  };

  const payload = (type: string, id: number): Record<string, unknown> => {
    const d: Record<string, unknown> = {};
    maybe(d, pick(['shift', 'shift_id']), SHIFTS);
    maybe(d, 'amount', AMOUNTS);
    maybe(d, 'fund', FUNDS);
    maybe(d, pick(['currency_code', 'currency']), CODES);
    maybe(d, pick(['method', 'payment_method']), METHODS);
    maybe(d, 'is_cancelled', [undefined, undefined, undefined, true, 'true']);
    if (type === 'sale') {
      const lines = Array.from({ length: pick([0, 1, 1, 2, 3]) }, line);
      const where = pick(['payments', 'payments', 'lines', 'payments_json']);
      if (lines.length) d[where] = where === 'payments_json' ? JSON.stringify(lines) : lines;
      maybe(d, 'payment_type', [undefined, 'cash', 'Credit', 'card', '']);
    }
    if (type === 'supplier_payment_mixed') d['lines'] = Array.from({ length: pick([1, 2, 3]) }, line);
    if (type === 'purchase') maybe(d, 'payment_type', ['cash', 'bank', 'credit', ' Cash', undefined]);
    if (type === 'payment') maybe(d, 'transaction_type', [undefined, 'receipt', 'payment', '']);
    if (type === 'sale_return') {
      maybe(d, 'refund_method', [undefined, '', 'cash', 'bank', 'credit', ' BANK']);
      maybe(d, 'total_amount', [undefined, 15, '4.25']);
    }
    if (type === 'fund_transfer') {
      maybe(d, 'source_fund', FUNDS);
      maybe(d, 'dest_fund', FUNDS);
      maybe(d, 'dest_amount', [undefined, 0, 25, '6']);
    }
    if (type === 'cash_movement') {
      maybe(d, 'movement_type', ['add', 'drop', 'drop', 'other']);
      maybe(d, 'client_uuid', [undefined, `cm-${id}`]);
      maybe(d, 'id', [undefined, `m-${id}`]);
    }
    return d;
  };

  const randomInput = (size = 40): LocalTotalsInput => {
    const jobs: OutboxJob[] = Array.from({ length: Math.floor(rand() * size) }, (_, i) => {
      const type = pick(TYPES);
      const minutes = pick([-30, -1, 0, 0, 1, 5, 5, 60, Math.floor(rand() * 600)]);
      return {
        id: i + 1, type, payload: rand() < 0.03 ? (pick([null, [], 'x']) as unknown as Record<string, unknown>) : payload(type, i + 1),
        status: pick(['pending', 'pending', 'syncing', 'failed']), created_at: rand() < 0.02 ? NaN : OPENED + minutes * 60_000, client_uuid: `cm-${i + 1}`,
      };
    });
    const movements = Array.from({ length: Math.floor(rand() * 8) }, (_, i) => {
      const at = OPENED + pick([-60, 0, 3, 3, 30, Math.floor(rand() * 600)]) * 60_000;
      return {
        id: pick([100 + i, `offline-cm-${1 + Math.floor(rand() * 40)}`, `m-${1 + Math.floor(rand() * 40)}`]),
        ...(rand() < 0.3 ? { client_uuid: `cm-${1 + Math.floor(rand() * 40)}` } : {}),
        movement_type: pick(['add', 'drop', 'other']), amount: pick(['10', '2.5', 3, 'bad']),
        created_at: pick([iso(at), iso(at).replace('Z', '+02:00'), ' ' + iso(at), iso(at).slice(0, 16), '2026-03-01 09:00:00', 'not a date', null, undefined]) as string,
      };
    });
    const funds = { '1': 'ILS', '2': 'usd', '3': 'ILS', '4': 'JOD' };
    return {
      shift: {
        id: pick(['S1', 1]), ...(rand() < 0.5 ? { client_uuid: 'u-1' } : {}), opening_float: pick(['100', 0, '12.345', undefined]),
        ...(rand() < 0.4 ? { fund: pick([1, '2', 4]) } : {}), opened_at: pick([iso(OPENED), OPENED, undefined, '']),
      },
      jobs, movements, baseCurrency: pick(['ILS', 'ils']),
      ...(rand() < 0.3 ? { clockOffsetMs: pick([-120_000, 90_000]) } : {}),
      ...(rand() < 0.8 ? { funds: rand() < 0.5 ? funds : new Map(Object.entries(funds)) } : {}),
      ...(rand() < 0.4 ? { countedCash: pick(['120', 95, '', null, '١٠٠']) } : {}),
      ...(rand() < 0.3 ? { countedByCurrency: pick([{ usd: '5' }, { ILS: '100', JOD: '1.5' }, {}]) } : {}),
      ...(rand() < 0.6 ? { decimals: pick([0, 2, 3]) } : {}),
      ...(rand() < 0.4 ? { currencyDecimals: (c: string) => (c === 'JOD' ? 3 : c === 'USD' ? null : 2) } : {}),
    };
  };

  it('gives the same totals and the same documents for 2,000 random shifts', () => {
    for (let n = 0; n < 2000; n++) {
      const inp = randomInput();
      const label = `case ${n}`;
      let expected: unknown;
      try {
        expected = referenceShiftTotals(inp);
      } catch (e) {
        expect(() => computeLocalShiftTotals(inp), label).toThrow((e as Error).message);
        continue;
      }
      expect(computeLocalShiftTotals(inp), label).toStrictEqual(expected);
      expect(collectShiftDocuments(inp), label).toStrictEqual(referenceShiftDocuments(inp));
    }
  }, 30_000);

  it('gives the same totals for shifts of thousands of jobs', () => {
    for (let n = 0; n < 10; n++) {
      const inp = randomInput(20_000);
      // Most of them this shift's, so that the drawer takes thousands of steps.
      for (const j of inp.jobs) {
        if (rand() < 0.8) j.status = 'pending';
        if (j.payload && typeof j.payload === 'object' && rand() < 0.8) delete j.payload['shift'];
      }
      let expected: unknown;
      try {
        expected = referenceShiftTotals(inp);
      } catch (e) {
        expect(() => computeLocalShiftTotals(inp)).toThrow((e as Error).message);
        continue;
      }
      expect(computeLocalShiftTotals(inp), `shift ${n} of ${inp.jobs.length} jobs`).toStrictEqual(expected);
    }
  }, 30_000);
});
