import { OutboxJob } from '../../offline/store/job-row';
import { activeFilterCount, filterFromQuery, filterToParams, filterToQuery } from '../../domain/parties/party-filter';
import { ClientDirectory, filterLocalSuppliers, localClients, localPage, localSummary } from '../../domain/parties/local-directory';
import { currencyPills } from './currency-pills';

describe('party filter', () => {
  it.each([
    ['client', { status: 'debt', q: '  أحمد ', phone: 'yes', sort: 'alphabetical' }, { q: 'أحمد', status: 'indebted', has_phone: 'yes', ordering: 'alphabetical' }],
    ['client', { status: 'over-limit', no_pay: '30', from: '2026-01-01' }, { status: 'over-limit', no_payment_days: '30', created_from: '2026-01-01', ordering: 'debt-desc' }],
    ['client', { status: 'bogus', sort: 'bogus' }, { ordering: 'debt-desc' }],
    ['supplier', { status: 'debt', bank: '1', active: '0' }, { balance_status: 'creditor', has_bank_account: '1', is_active: '0', ordering: 'debt-desc' }],
    ['supplier', { status: 'credit' }, { balance_status: 'debtor', ordering: 'debt-desc' }],
    ['supplier', { status: 'over-limit' }, { ordering: 'debt-desc' }],
  ] as const)('%s %j is sent as %j', (kind, query, params) => {
    expect(filterToParams(filterFromQuery(query, kind), kind)).toEqual(params);
  });

  it('keeps only what differs from the defaults in the address, and counts the active filters without text and ordering', () => {
    const filter = filterFromQuery({ q: 'x', status: 'zero', sort: 'newest', phone: 'no' }, 'client');
    expect(filterToQuery(filter)).toEqual({ q: 'x', status: 'zero', no_pay: null, no_buy: null, phone: 'no', linked: null, from: null, to: null, sort: 'newest', bank: null, active: null });
    expect(filterToQuery(filterFromQuery({}, 'client'))['sort']).toBeNull();
    expect(activeFilterCount(filter)).toBe(2);
  });
});

const job = (id: number, type: string, payload: Record<string, unknown>, extra: Partial<OutboxJob> = {}): OutboxJob =>
  ({ id, type, payload, status: 'pending', created_at: id, retry_count: 0, next_attempt_at: 0, ...extra }) as OutboxJob;

const clientsOf = (rows: Record<string, unknown>[], params: Record<string, string>, decimals: 0 | 2 | 3) => new ClientDirectory(rows).select(params, decimals).rows;

describe('offline client directory', () => {
  const rows = [
    { id: 1, client_name: 'زبون أ', phone: '0599', balance: '0.004' },
    { id: 2, client_name: 'زبون ب', phone: '', balance: '0.006' },
    { id: 3, client_name: 'زبون ج', phone: '0598', balance: '-0.006', debt_limit: '0' },
    { id: 4, client_name: 'زبون د', phone: '0597', balance: '250.00', debt_limit: '200.00' },
    { id: 5, client_name: 'زبون ه', phone: '0596', balance: '-0.004' },
  ];
  it.each([
    ['zero', [1, 5]],
    ['indebted', [4, 2]],
    ['credit', [3]],
    ['over-limit', [4]],
  ])('status %s at two decimals keeps %j', (status, ids) => {
    expect(clientsOf(rows, { status }, 2).map((r) => r['id'])).toEqual(ids);
  });

  it('at three decimals half a fils is the band: 0.004 owes, 0.0004 does not', () => {
    const three = [{ id: 1, balance: '0.004' }, { id: 2, balance: '0.0004' }];
    expect(clientsOf(three, { status: 'indebted' }, 3).map((r) => r['id'])).toEqual([1]);
    expect(clientsOf(three, { status: 'zero' }, 3).map((r) => r['id'])).toEqual([2]);
  });

  it('filters by text and phone, orders by balance or name, sums exactly at the decimals', () => {
    expect(clientsOf(rows, { q: '0598' }, 2).map((r) => r['id'])).toEqual([3]);
    expect(clientsOf(rows, { has_phone: 'no' }, 2).map((r) => r['id'])).toEqual([2]);
    expect(clientsOf(rows, { ordering: 'balance' }, 2).map((r) => r['id'])).toEqual([3, 5, 1, 2, 4]);
    expect(localSummary([{ balance: '0.105' }, { balance: '0.205' }, { balance: '-10.125' }], 3)).toEqual({ count: 3, positive: '0.310', negative: '10.125' });
    expect(localSummary([{ balance: '0.1' }, { balance: '0.2' }], 2)).toEqual({ count: 2, positive: '0.30', negative: '0.00' });
  });

  it('one directory answers a run of keystrokes and filters as a directory built for each would, with the summary of its rows', () => {
    const many = [...rows, { id: 6, client_name: 'زبون و', phone: '0595', balance: '-0.0049', client_number: 17 }, { id: 7, client_name: 'أحمد', balance: '250.00', debt_limit: '300' }];
    const directory = new ClientDirectory(many);
    const runs: Record<string, string>[] = [
      { q: 'زبون', ordering: 'debt-desc' }, { q: '059', ordering: 'balance' }, { q: '17' }, { q: 'ZBOON' }, { status: 'zero', ordering: 'name' },
      { status: 'over-limit' }, { has_phone: 'yes', status: 'credit' }, { q: 'زبون', ordering: 'debt-desc' }, {},
    ];
    for (const params of runs) {
      for (const decimals of [2, 3] as const) {
        const fresh = new ClientDirectory(many).select(params, decimals);
        const kept = directory.select(params, decimals);
        expect(kept.rows.map((r) => r['id'])).toEqual(fresh.rows.map((r) => r['id']));
        expect(kept.summary).toEqual(localSummary(fresh.rows, decimals));
      }
    }
    expect(directory.select({ ordering: 'debt-desc' }, 2).rows.map((r) => r['id'])).toEqual([4, 7, 2, 1, 5, 6, 3]);
    // Each field is searched on its own: no match runs from a name into a phone; the client's number is searched too.
    expect([directory.select({ q: 'أ0599' }, 2).rows, directory.select({ q: '17' }, 2).rows.map((r) => r['id'])]).toEqual([[], [6]]);
  });

  it('adds local clients the mirror lacks at their pending opening balance and lays pending vouchers over once', () => {
    const mirror = [{ id: 7, client_name: 'من المرآة', balance: '100.00' }];
    const local = [{ id: 7, name: 'من المرآة', balance: '60.00' }, { id: 'c-new', name: 'زبون جديد', balance: '0' }];
    const jobs = [
      job(1, 'client', { id: 'c-new', client_name: 'زبون جديد', opening_balance: '-15.50' }),
      job(2, 'payment', { client: 7, transaction_type: 'receipt', amount: '40.00', discount: '0' }),
    ];
    const all = localClients(mirror, local, jobs, 2);
    expect(all.map((r) => [r['id'], r['balance']])).toEqual([[7, '60.00'], ['c-new', '-15.50']]);
    // Without mirror rows the local documents already carry the queued effects.
    expect(localClients([], local, jobs, 2).map((r) => r['balance'])).toEqual(['60.00', '0']);
  });

  it('pages of the filtered list name the next and previous pages', () => {
    const many = Array.from({ length: 120 }, (_, i) => ({ id: i }));
    expect([localPage(many, 1, 50).next, localPage(many, 3, 50).previous, localPage(many, 3, 50).results.length]).toEqual(['?page=2', '?page=2', 20]);
  });
});

describe('offline supplier directory', () => {
  const rows = [
    { id: 1, supplier_name: 'ب', balance: '100', bank_accounts: [{ id: 1 }], is_active: true },
    { id: 2, supplier_name: 'أ', balance: '-5', bank_accounts: [], is_active: false },
    { id: 3, supplier_name: 'ت', balance: '0', bank_accounts: [] },
  ];
  it.each([
    [{ balance_status: 'creditor' }, [1]],
    [{ balance_status: 'debtor' }, [2]],
    [{ balance_status: 'zero' }, [3]],
    [{ has_bank_account: '0' }, [3, 2]],
    [{ is_active: 'true' }, [1, 3]],
    [{ ordering: 'alphabetical' }, [2, 1, 3]],
  ])('%j keeps %j', (params, ids) => {
    expect(filterLocalSuppliers(rows, params as Record<string, string>).map((r) => r['id'])).toEqual(ids);
  });
});

describe('currency pills', () => {
  it.each([
    ['two currencies, the base first', { USD: '20.00', ILS: '150.00' }, [['ILS', '150.00'], ['USD', '20.00']]],
    ['one that is not the base', { JOD: '-7.500' }, [['JOD', '-7.500']]],
    ['the base alone shows nothing', { ILS: '150.00' }, []],
    ['zeros left out', { ILS: '150.00', USD: '0.000000000' }, []],
    ['by code after the base', { USD: '1', EUR: '2', ILS: '3' }, [['ILS', '3'], ['EUR', '2'], ['USD', '1']]],
    ['no map', null, []],
  ])('%s', (_, map, pills) => expect(currencyPills(map, 'ils').map((p) => [p.code, p.amount])).toEqual(pills));
});
