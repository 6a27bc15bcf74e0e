import { describe, expect, it } from 'vitest';
import { CounterStore, LocalReceiptNumbers, LockManagerLike } from './receipt-number';
import { saleDisplayNumber } from '../../pos/sales/display-number';

function store(failWrites = false): CounterStore & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return { data, get: (k) => data.get(k) ?? null, set: (k, v) => (failWrites ? false : (data.set(k, v), true)) };
}

/** One lock shared by two "tabs": callbacks run one after the other. */
function sharedLock(): LockManagerLike {
  let chain: Promise<unknown> = Promise.resolve();
  return {
    request<T>(_name: string, cb: () => Promise<T> | T): Promise<T> {
      const run = chain.then(() => new Promise<T>((resolve) => setTimeout(() => resolve(cb()), 1)));
      chain = run.catch(() => undefined);
      return run;
    },
  };
}

describe('local receipt numbers', () => {
  it('continue the stored counter of the year with the device code', async () => {
    const s = store();
    s.data.set('kesto_invoice_device_code', 'AB2C');
    s.data.set('kesto_invoice_seq_2026', '41');
    const numbers = new LocalReceiptNumbers(s, null);
    expect(await numbers.next('2026')).toBe('INV-2026-AB2C-000042');
    expect(await numbers.next('2027')).toBe('INV-2027-AB2C-000001');
    expect(s.data.get('kesto_invoice_seq_2026')).toBe('42');
  });

  it('never give one number twice to two tabs sharing the storage under the lock', async () => {
    const s = store();
    const lock = sharedLock();
    const a = new LocalReceiptNumbers(s, lock, () => 0);
    const b = new LocalReceiptNumbers(s, lock, () => 0);
    const got = await Promise.all([a.next('2026'), b.next('2026'), a.next('2026'), b.next('2026')]);
    expect(new Set(got).size).toBe(4);
    expect(s.data.get('kesto_invoice_seq_2026')).toBe('4');
  });

  it('move on in memory when the storage does not keep the counter, and report it', async () => {
    const failures: string[] = [];
    const numbers = new LocalReceiptNumbers(store(true), null, () => 0, (k) => failures.push(k));
    expect([await numbers.next('2026'), await numbers.next('2026')]).toEqual(['INV-2026-XXXX-000001', 'INV-2026-XXXX-000002']);
    expect(failures).toEqual(['kesto_invoice_seq_2026', 'kesto_invoice_seq_2026']);
  });
});

describe('the number a sale shows', () => {
  it.each([
    [{ serial: 'INV-2026-00007', local_receipt_number: 'INV-2026-AB2C-000001' }, 'INV-2026-00007'],
    [{ serial: '0e5b1c2a-1111-4222-8333-944445555666', local_receipt_number: 'INV-2026-AB2C-000001' }, 'INV-2026-AB2C-000001'],
    [{ invoice_number: 'offline-0e5b1c2a-1111-4222-8333-944445555666', sale_number: 12, sale_date: '2026-03-01T10:00:00Z' }, 'INV-2026-0012'],
    [{ invoice_number: 'tmp-0e5b1c2a' }, 'بانتظار الترقيم'],
  ])('%j shows %s', (sale, shown) => {
    expect(saleDisplayNumber(sale)).toBe(shown);
  });
});
