import { describe, expect, it } from 'vitest';
import { OFFLINE_BACKENDS } from '../../../testing/offline-backends';
import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { discardJob } from '../queue/pending-jobs';
import { loadAliases } from './aliases';
import { handleJobSuccessOp, handleShiftAlreadyOpenOp, resolveConflictReapplyOp } from './job-outcomes';
import { NamedIdsIndex } from './named-ids-index';
import { prepareJobRequest } from './job-request';

type Doc = Record<string, unknown>;

async function queue(db: OfflineDatabase, jobs: Partial<OutboxJob>[]): Promise<OutboxJob[]> {
  const out: OutboxJob[] = [];
  for (const j of jobs) {
    const full = { status: 'pending', created_at: out.length + 1, payload: {}, ...j } as OutboxJob & Doc;
    full.id = Number(await db.offlineQueue.add(full));
    out.push(full);
  }
  return out;
}
const all = async (db: OfflineDatabase) => (await db.offlineQueue.toArray()) as OutboxJob[];

describe.each(OFFLINE_BACKENDS)('after the server answers (%s)', (_, make) => {
  it('sends a queued sale with a sent client\'s server id and retries a payment that failed for want of it', async () => {
    const db = await make();
    const [client, sale, payment] = await queue(db, [
      { type: 'client', payload: { name: 'سلمى' }, client_uuid: 'm-c' },
      { type: 'sale', payload: { id: 's-1', client: 'offline-1', items: [{ product: 'p1', quantity: 1 }] }, client_uuid: 'm-s' },
      { type: 'payment', payload: { client: 'offline-1', amount: '5' }, status: 'failed', failure_kind: 'permanent', retry_count: 4, error: 'لا يوجد زبون' },
    ]);
    const rest = [{ ...sale }];
    const outcome = await handleJobSuccessOp(db, client, { id: 301 }, rest, 1000);
    expect(outcome.revived).toBe(1);
    expect(await loadAliases(db)).toMatchObject({ 'offline-1': '301' });
    const [queuedSale, revived] = await all(db);
    expect(queuedSale.id).toBe(sale.id);
    expect(queuedSale.payload['client']).toBe('301');
    expect(rest[0].payload['client']).toBe('301');
    expect(revived).toMatchObject({ id: payment.id, status: 'pending', retry_count: 0, error: '', next_attempt_at: 1000 });
    expect(revived.failure_kind).toBeUndefined();
    expect(prepareJobRequest(queuedSale, 'http://s/api').body['client']).toBe('301');
  });

  it('does the same with the index a drain keeps, and brings back only a job that failed for good naming the server id', async () => {
    const db = await make();
    const [client, sale, payment, other, failed] = await queue(db, [
      { type: 'client', payload: { name: 'سلمى' }, client_uuid: 'm-c' },
      { type: 'sale', payload: { id: 's-1', client: 'offline-1', qty: 301 }, client_uuid: 'm-s' },
      { type: 'payment', payload: { client: 'offline-1', amount: '5' }, status: 'failed', failure_kind: 'permanent', retry_count: 4 },
      // Names the server id's number, but never failed: left as it is.
      { type: 'expense', payload: { amount: '301' }, status: 'failed', failure_kind: 'retryable', retry_count: 2 },
      { type: 'sale_return', payload: { sale: '301' }, status: 'failed', failure_kind: 'permanent', retry_count: 1 },
    ]);
    const index = new NamedIdsIndex(await all(db));
    const held = [{ ...sale }];
    index.hold(held);
    const outcome = await handleJobSuccessOp(db, client, { id: 301 }, [], 1000, index);
    expect(outcome.revived).toBe(2);
    expect(held[0].payload['client']).toBe('301');
    const byId = new Map((await all(db)).map((j) => [j.id, j]));
    expect(byId.get(sale.id)!.payload).toMatchObject({ client: '301', qty: 301 });
    expect(byId.get(payment.id)).toMatchObject({ status: 'pending', retry_count: 0 });
    expect(byId.get(failed.id)).toMatchObject({ status: 'pending', retry_count: 0 });
    expect(byId.get(other.id)).toMatchObject({ status: 'failed', failure_kind: 'retryable', retry_count: 2 });
    // A second sent job whose ids no queued job names writes nothing to the outbox.
    const [lone] = await queue(db, [{ type: 'expense', payload: { id: 'e-1', amount: '2' }, client_uuid: 'm-e' }]);
    index.put(lone);
    const before = (await all(db)).filter((j) => j.id !== lone.id);
    const loneOutcome = await handleJobSuccessOp(db, lone, { id: 999 }, [], 2000, index);
    expect(loneOutcome.revived).toBe(0);
    expect(loneOutcome.rebound).toContain('e-1');
    expect(await all(db)).toEqual(before);
  });

  it('rebinds a sale edit\'s replacement id and leaves other edits\' ids alone', async () => {
    const db = await make();
    const [edit, note] = await queue(db, [
      { type: 'sale_edit', payload: { local_replacement_id: 'offline-r9' }, entity_id: '40' },
      { type: 'sale_note_edit', payload: { note: 'x' }, entity_id: 'offline-r9' },
    ]);
    expect((await handleJobSuccessOp(db, edit, { id: 41 })).rebound).toEqual(['offline-r9']);
    expect((await all(db))[0]).toMatchObject({ id: note.id, entity_id: '41' });
    expect((await handleJobSuccessOp(db, { ...note, entity_id: '41' }, { id: 41 })).rebound).toEqual([]);
    expect(await db.offlineQueue.count()).toBe(0);
  });

  it('takes the open shift when the server already has one, and only then', async () => {
    const db = await make();
    const [open, movement] = await queue(db, [
      { type: 'shift_open', payload: { id: 'sh-local', opening_float: '50' }, client_uuid: 'm-o' },
      { type: 'cash_movement', payload: { shift: 'sh-local', amount: '5', movement_type: 'in' } },
    ]);
    expect(await handleShiftAlreadyOpenOp(db, open, 409, { code: 'SHIFT_REQUIRED' })).toBe(false);
    expect(await handleShiftAlreadyOpenOp(db, movement, 409, { code: 'SHIFT_ALREADY_OPEN', shift: { id: 88 } })).toBe(false);
    expect(await db.offlineQueue.count()).toBe(2);
    expect(await handleShiftAlreadyOpenOp(db, open, 409, { code: 'SHIFT_ALREADY_OPEN', shift: { id: 88 } })).toBe(true);
    const left = await all(db);
    expect(left.map((j) => j.type)).toEqual(['cash_movement']);
    expect(prepareJobRequest(left[0], 'http://s/api').url).toBe('http://s/api/shifts/88/cash-movements/');
  });

  it('re-bases a stale edit on the server\'s version under a new mutation id, its attachment following', async () => {
    const db = await make();
    const [edit] = await queue(db, [{
      type: 'expense_edit', client_uuid: 'm-old', entity_id: '7', expected_updated_at: 'T1', status: 'failed', failure_kind: 'conflict',
      blocked_reason: 'stale', error: 'STALE_VERSION', retry_count: 2, payload: { amount: '9', expected_updated_at: 'T1', client_uuid: 'm-old' },
      server_snapshot_json: JSON.stringify({ id: 7, amount: '8', updated_at: 'T2' }),
    }]);
    await db.putQueueFile({ id: 'm-old::receipt', job_client_uuid: 'm-old', field_name: 'receipt', filename: 'r.png', mime_type: 'image/png', data_base64: 'AQID' });
    await resolveConflictReapplyOp(db, edit.id!, 500, () => 'm-new');
    const [job] = await all(db);
    expect(job).toMatchObject({ client_uuid: 'm-new', expected_updated_at: 'T2', status: 'pending', retry_count: 0, error: '', next_attempt_at: 500,
      payload: { amount: '9', expected_updated_at: 'T2', client_uuid: 'm-new' } });
    for (const k of ['failure_kind', 'blocked_reason', 'server_snapshot_json'] as const) expect(job[k]).toBeUndefined();
    expect(await db.getQueueFiles('m-old')).toEqual([]);
    expect(await db.getQueueFiles('m-new')).toEqual([expect.objectContaining({ field_name: 'receipt', filename: 'r.png', data_base64: 'AQID' })]);
  });

  it('discards an edit without a stored delta by what it does to the server\'s version', async () => {
    const db = await make();
    await db.table('funds').put({ id: 'cash', balance: '-12.00' });
    const [edit] = await queue(db, [{ type: 'expense_edit', entity_id: '7', status: 'failed', payload: { amount: '12' },
      server_snapshot_json: JSON.stringify({ id: 7, fund: 'cash', amount: '8' }) }]);
    await discardJob(db, edit.id!, 2);
    expect((await db.table('funds').get('cash'))?.['balance']).toBe('-8.00');
  });
});
