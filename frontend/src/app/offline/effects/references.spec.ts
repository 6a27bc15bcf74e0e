import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../store/job-row';
import { dependenciesOf, topologicalSortPending } from './references';

const job = (id: number, type: string, payload: Record<string, unknown>, over: Partial<OutboxJob> = {}): OutboxJob =>
  ({ id, type, payload, created_at: over.created_at ?? id, status: 'pending', ...over });

describe('job order', () => {
  it('puts each job after the creators it names and the earlier jobs on its document', () => {
    // The payment was queued first but names the client created later (a clock moved back).
    const payment = job(1, 'payment', { id: 'pay-1', client: 'cl-1', amount: '5' }, { created_at: 50 });
    const client = job(2, 'client', { id: 'cl-1', client_name: 'x' }, { created_at: 60 });
    const sale = job(3, 'sale', { id: 'sale-1', client: 'cl-1', items: [{ id: 'it-1', product: 'p' }] }, { created_at: 70 });
    const ret = job(4, 'sale_return', { id: 'ret-1', sale: 'sale-1', items: [{ sale_item: 'it-1' }] }, { created_at: 10 });
    const edit = job(5, 'sale_edit', { amount: '9' }, { entity_id: 'sale-1', created_at: 80 });
    const cancel = job(6, 'sale_cancel', {}, { entity_id: 'sale-1', created_at: 80 });
    const order = topologicalSortPending([cancel, edit, ret, sale, client, payment]).map((j) => j.id);
    expect(order).toEqual([2, 3, 4, 1, 5, 6]);
    expect(dependenciesOf(cancel, [cancel, edit, ret, sale]).map((j) => j.id)).toEqual([5, 3]);
    expect(dependenciesOf(client, [client, payment])).toEqual([]);
  });
});
