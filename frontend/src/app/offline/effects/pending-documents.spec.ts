import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../store/job-row';
import { expandMixedClientPayment, expandMixedSupplierPayment, mergePendingDocuments } from './pending-documents';

const job = (id: number, type: string, payload: Record<string, unknown>, over: Partial<OutboxJob> = {}): OutboxJob =>
  ({ id, type, payload, created_at: Date.UTC(2026, 0, id), status: 'pending', ...over });

describe('mixed payments as lines', () => {
  it('gives each client line the document\'s fields, an id of its own and the discount on the last line', () => {
    const lines = expandMixedClientPayment({ id: 'mp', client: 'c1', client_uuid: 'u', payment_date: '2026-01-05', discount: '2',
      payments_json: JSON.stringify([{ amount: '5', fund: 'cash' }, { id: 'own', amount: '6', fund: 'bank' }]) });
    expect(lines).toEqual([
      expect.objectContaining({ id: 'mp-0', client_uuid: 'mp-0', client: 'c1', transaction_type: 'receipt', sale: null, group_id: 'u', amount: '5' }),
      expect.objectContaining({ id: 'own', client_uuid: 'own', discount: '2', payment_date: '2026-01-05' }),
    ]);
    expect(expandMixedClientPayment({ payments: [{ amount: '1', discount: '0.5' }], discount: '2' })[0]).toMatchObject({ id: 'mixed-pay-0', discount: '0.5' });
  });

  it('replaces the last supplier line\'s discount with the document\'s', () => {
    expect(expandMixedSupplierPayment({ supplier: 's1', discount: '3', lines: [{ amount: '4' }, { amount: '5', discount: '1' }] }))
      .toEqual([expect.objectContaining({ id: '-0', supplier: 's1', purchase: null }), expect.objectContaining({ id: '-1', discount: '3' })]);
  });
});

describe('mergePendingDocuments', () => {
  const rows = [{ id: 10, client_uuid: 'm-10', payment_date: '2026-01-01', amount: '1' }, { id: 'L', local_pending: 1, payment_date: '2026-01-02' }];
  const jobs = [
    job(1, 'payment', { id: 'L', amount: '3', payment_date: '2026-01-02' }, { status: 'failed' }),
    job(2, 'payment', { amount: '4', client_uuid: 'm-10' }),
    job(3, 'payment', { amount: '5', client_uuid: 'm-3', payment_date: '2026-01-09' }),
    job(4, 'payment_mixed', { id: 'mx', client: 'c1', payments: [{ amount: '6' }, { amount: '7' }], payment_date: '2026-01-04' }),
    job(5, 'payment_cancel', {}, { entity_id: '10', status: 'syncing' }),
    job(6, 'sale', { id: 'S', amount: '9' }),
  ];

  it('adds the documents the list lacks, newest job first, marks listed ones pending and cancelled', () => {
    const out = mergePendingDocuments(rows, jobs, 'payment');
    expect(out.map((d) => d['id'])).toEqual(['mx-1', 'mx-0', 'q3', 10, 'L']);
    expect(out[2]).toMatchObject({ client_uuid: 'm-3', is_pending_sync: true, sync_status: 'pending', created_at: '2026-01-03T00:00:00.000Z' });
    expect(out[0]).toMatchObject({ client: 'c1', group_id: 'mx', payment_date: '2026-01-04' });
    expect(out[3]).toMatchObject({ id: 10, is_cancelled: true, is_pending_sync: true, sync_status: 'syncing' });
    expect(out[4]).toMatchObject({ id: 'L', is_pending_sync: true, sync_status: 'failed' });
  });

  it('makes up ids from the job, so a server row of the same number or another anonymous job never hides one', () => {
    const anonymous = [
      job(3, 'payment', { amount: '5' }),
      job(7, 'payment_mixed', { payments: [{ amount: '1' }, { amount: '2' }] }),
      job(8, 'payment_mixed', { payments: [{ amount: '3' }] }),
    ];
    const out = mergePendingDocuments([{ id: '3', amount: '9' }], anonymous, 'payment');
    expect(out.map((d) => d['id'])).toEqual(['q8-0', 'q7-1', 'q7-0', 'q3', '3']);
    const suppliers = mergePendingDocuments([], [job(4, 'supplier_payment_mixed', { lines: [{ amount: '1' }] }), job(5, 'supplier_payment_mixed', { lines: [{ amount: '2' }] })], 'supplier_payment');
    expect(suppliers.map((d) => d['id'])).toEqual(['q5-0', 'q4-0']);
  });

  it('sorts newest first on the date field and honours the skipping options', () => {
    const out = mergePendingDocuments(rows, jobs, 'payment', { sortDesc: true, excludeFailed: true, skipClientUuids: new Set(['m-3']) });
    expect(out.map((d) => d['id'])).toEqual(['mx-1', 'mx-0', 'L', 10]);
    expect(out.find((d) => d['id'] === 'L')).toMatchObject({ sync_status: 'pending' });
  });
});
