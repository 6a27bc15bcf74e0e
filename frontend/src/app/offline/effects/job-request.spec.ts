import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../store/job-row';
import { prepareJobRequest } from './job-request';

const job = (type: string, payload: Record<string, unknown>, over: Partial<OutboxJob> = {}): OutboxJob =>
  ({ id: 1, type, payload, created_at: 1, status: 'pending', ...over });

describe('prepareJobRequest', () => {
  it.each<[string, OutboxJob, Partial<ReturnType<typeof prepareJobRequest>>]>([
    ['a sale naming an aliased client', job('sale', { id: 'u-1', client: 'offline-3', client_uuid: 'm1' }, { client_uuid: 'm1' }),
      { url: 'http://s/api/sales/', method: 'POST', body: { id: 'u-1', client: '77', client_uuid: 'm1' } }],
    ['an edit of an aliased target with its stamp', job('client_edit', { phone: '1', entity_id: 'offline-3' }, { entity_id: 'offline-3', http_method: 'PATCH', expected_updated_at: ' 2026-01-01T00:00:00Z ' }),
      { url: 'http://s/api/clients/77/', method: 'PATCH', body: { phone: '1' } }],
    ['a sale edit', job('sale_edit', { local_replacement_id: 'x', amount: '5' }, { entity_id: 's 1', client_uuid: 'm2' }),
      { url: 'http://s/api/sales/s%201/edit_sale/', body: { amount: '5', edit_client_uuid: 'm2' } }],
    ['a cancel without a target', job('expense_cancel', {}), { url: null }],
    ['a shift close', job('shift_close', { shift: 9, counted_cash: '10.00' }),
      { url: 'http://s/api/shifts/9/close/', body: { counted_cash: '10.00', close_note: '', held_ack: true, recorded_on_device: true } }],
    ['a cash movement without a shift', job('cash_movement', { amount: '1' }), { url: null }],
  ])('%s', (_, j, expected) => {
    expect(prepareJobRequest(j, 'http://s/api/', { 'offline-3': '77' })).toMatchObject(expected);
  });

  it('sends the outbox headers', () => {
    const r = prepareJobRequest(job('client_edit', {}, { entity_id: '5', client_uuid: 'm', expected_updated_at: ' t ' }), 'http://s/api');
    expect(r.headers).toEqual({ 'X-Offline-Queue': '1', 'X-Offline-Mutation-Id': 'm', 'X-Expected-Updated-At': 't' });
  });
});

describe('prepareJobRequest bodies', () => {
  it('sends JSON unless the job carries files; cuts excess decimals only when the shop\'s are given', () => {
    const expense = job('expense', { amount: '4.125', fund: 'cash' });
    expect(prepareJobRequest(expense, 'http://s/api')).toMatchObject({ form: null, body: { amount: '4.125' } });
    expect(prepareJobRequest(expense, 'http://s/api', {}, { decimals: 2 }).body['amount']).toBe('4.13');
    expect(prepareJobRequest(expense, 'http://s/api', {}, { decimals: 3 }).body['amount']).toBe('4.125');
  });

  it('builds a multipart form of the fields, the file values and the stored attachments', () => {
    const photo = new File([new Uint8Array([1, 2])], 'scan.png', { type: 'image/png' });
    const r = prepareJobRequest(job('expense', { amount: '5', fund: 'cash', meta: { a: 1 }, paid: true, note: null, photo, loose: new Blob(['x']) }), 'http://s/api', {}, {
      attachments: [{ id: 'm::receipt', job_client_uuid: 'm', field_name: 'receipt', filename: '', mime_type: 'image/jpeg', data_base64: 'AQID' }],
    });
    const form = r.form!;
    expect([...form.keys()]).toEqual(['amount', 'fund', 'meta', 'paid', 'photo', 'loose', 'receipt']);
    expect(form.get('meta')).toBe('{"a":1}');
    expect(form.get('paid')).toBe('true');
    expect((form.get('photo') as File).name).toBe('scan.png');
    expect((form.get('loose') as File).name).toBe('receipt');
    const receipt = form.get('receipt') as File;
    expect([receipt.name, receipt.type, receipt.size]).toEqual(['receipt', 'image/jpeg', 3]);
  });
});
