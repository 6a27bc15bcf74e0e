import { beforeEach, describe, expect, it } from 'vitest';
import { SqliteInvoke, createSqliteInvoke } from '../../../testing/sqlite-invoke';
import { SqliteStorageEngine } from './sqlite-storage-engine';

const DB = 'sqlite:kesto_web_shop.db';
let stand: SqliteInvoke;
const engine = () => new SqliteStorageEngine(null, { tenantKey: 'shop', invokeFn: stand.invoke });
const rows = (sql: string) => stand.rows(DB, sql);
const job = (over: Record<string, unknown> = {}) => ({ type: 'sale', payload: { amount: '10.00' }, status: 'pending', created_at: 5, client_uuid: 'u1', ...over });

beforeEach(async () => {
  stand = await createSqliteInvoke();
});

describe('outbox adapter', () => {
  it('writes a job with its journal row in one batch, and deletes it with the journal marked synced in one batch', async () => {
    const e = engine();
    await e.ready();
    const from = stand.calls.length;
    const id = await e.offlineQueue.add(job());
    expect(id).toBe(1);
    const writes = stand.calls.slice(from).filter((c) => c.cmd !== 'db_query');
    expect(writes.map((c) => c.cmd)).toEqual(['execute_sqlite_batch_tx']);
    expect((writes[0].args['statements'] as { sql: string }[]).map((s) => s.sql.slice(0, 40))).toEqual([
      'INSERT INTO "offline_queue" ("id", "clie', 'INSERT INTO "offline_queue_journal" (job',
    ]);
    expect(JSON.parse(String(rows('SELECT payload_json FROM offline_queue_journal')[0]['payload_json']))).toMatchObject({ id: 1, type: 'sale', payload: { amount: '10.00' } });

    const before = stand.calls.length;
    await e.offlineQueue.delete(1);
    expect(stand.calls.slice(before).map((c) => c.cmd)).toEqual(['execute_sqlite_batch_tx']);
    expect(rows('SELECT status FROM offline_queue_journal')).toEqual([{ status: 'synced' }]);
  });

  it('brings back on open a job whose row is gone but whose journal is not synced; a "syncing" job as "pending"; never a sent one', async () => {
    const e = engine();
    await e.offlineQueue.add(job({ client_uuid: 'lost', status: 'syncing', syncing_since: 9 }));
    await e.offlineQueue.add(job({ client_uuid: 'sent' }));
    await e.offlineQueue.delete(2);
    stand.database(DB).run('DELETE FROM offline_queue WHERE id = 1');
    await e.closeCleanly();
    const again = engine();
    const jobs = await again.offlineQueue.toArray();
    expect(jobs).toHaveLength(1);
    expect(jobs[0]).toMatchObject({ id: 1, client_uuid: 'lost', status: 'pending', type: 'sale' });
    expect(jobs[0]['syncing_since']).toBeUndefined();
    expect(rows('SELECT job_id FROM offline_queue_journal')).toEqual([{ job_id: 1 }]);
  });

  it('gives new jobs ids above both the largest id and sqlite_sequence', async () => {
    const e = engine();
    await e.ready();
    stand.database(DB).run("INSERT INTO offline_queue (id, type, payload_json) VALUES (40, 'sale', '{}')");
    stand.database(DB).run("DELETE FROM offline_queue WHERE id = 40");
    expect(await e.offlineQueue.add(job())).toBe(41);
    const inTx = await e.runTransaction(async (tx) => [await tx.offlineQueue.add(job()), await tx.offlineQueue.add(job())]);
    expect(inTx).toEqual([42, 43]);
  });

  it('reads an unparsable payload as empty and maps the row', async () => {
    const e = engine();
    await e.ready();
    stand.database(DB).run(`INSERT INTO offline_queue (id, type, payload_json, printed_locally, retry_count, next_attempt_at) VALUES (3, NULL, '{bad', 1, '', '12')`);
    expect(await e.offlineQueue.get(3)).toEqual({ id: 3, type: '', payload: {}, created_at: 0, status: 'pending', printed_locally: true, next_attempt_at: 12 });
    expect(await e.offlineQueue.where('id').equals('3').count()).toBe(1);
    expect(await e.offlineQueue.bulkPut([])).toBe(0);
  });

  it('changes or deletes a job only while it is pending, with its journal', async () => {
    const e = engine();
    const id = Number(await e.offlineQueue.add(job()));
    stand.database(DB).run(`UPDATE offline_queue SET status = 'syncing' WHERE id = ${id}`);
    const taken = { ...(await e.offlineQueue.get(id))!, status: 'pending', payload: { amount: '99.00' } };
    expect(await e.offlineQueue.updateIfPending(taken)).toBe(false);
    expect(await e.offlineQueue.deleteIfPending(id)).toBe(false);
    expect(rows('SELECT status FROM offline_queue_journal')).toEqual([{ status: 'pending' }]);
    expect(JSON.parse(String(rows('SELECT payload_json FROM offline_queue')[0]['payload_json']))).toEqual({ amount: '10.00' });

    stand.database(DB).run(`UPDATE offline_queue SET status = 'pending' WHERE id = ${id}`);
    expect(await e.offlineQueue.updateIfPending(taken)).toBe(true);
    expect(JSON.parse(String(rows('SELECT payload_json FROM offline_queue_journal')[0]['payload_json'])).payload).toEqual({ amount: '99.00' });
    expect(await e.offlineQueue.deleteIfPending(id)).toBe(true);
    expect(rows('SELECT status FROM offline_queue_journal')).toEqual([{ status: 'synced' }]);
  });

  it('stores attachments through the blob commands, and in queue_files inside a transaction', async () => {
    const e = engine();
    await e.putQueueFile({ id: 'u1::receipt', job_client_uuid: 'u1', field_name: 'receipt', filename: 'r.png', data_base64: 'AAE=' });
    expect((await e.getQueueFiles('u1')).map((f) => f.filename)).toEqual(['r.png']);
    expect(stand.blobs.get('u1::receipt')).toMatchObject({ field: 'receipt', data_base64: 'AAE=' });
    await e.runTransaction(async (tx) => tx.putQueueFile({ id: 'u2::f', job_client_uuid: 'u2', field_name: 'f', data_base64: 'AA==' }));
    expect(rows('SELECT id, field FROM queue_files ORDER BY id')).toEqual([{ id: 'u1::receipt', field: 'receipt' }, { id: 'u2::f', field: 'f' }]);
    expect(await e.deleteQueueFiles('u1')).toBe(1);
  });

  it('drops the attachments of sent jobs in a transaction with a blob command only for the jobs that have some, once it committed', async () => {
    const commands: string[] = [];
    const e = new SqliteStorageEngine(null, { tenantKey: 'shop', invokeFn: (cmd, args) => (commands.push(cmd), stand.invoke(cmd, args)) });
    await e.putQueueFile({ id: 'u1::receipt', job_client_uuid: 'u1', field_name: 'receipt', filename: 'r.png', data_base64: 'AAE=' });
    await e.runTransaction(async (tx) => tx.putQueueFile({ id: 'u2::f', job_client_uuid: 'u2', field_name: 'f', data_base64: 'AA==' }));
    const drops = () => commands.filter((c) => c === 'blob_delete_for_job').length;
    const before = drops();
    let dropsInside = -1;
    await e.runTransaction(async (tx) => {
      await tx.deleteQueueFilesOfJobs(['u3', 'u1', 'u4']);
      dropsInside = drops();
    });
    expect([dropsInside - before, drops() - before]).toEqual([0, 1]);
    expect(stand.blobs.has('u1::receipt')).toBe(false);
    expect(rows('SELECT id FROM queue_files')).toEqual([{ id: 'u2::f' }]);
    await e.runTransaction((tx) => tx.deleteQueueFilesOfJobs(['u2', 'u3']));
    expect(drops() - before).toBe(2);
    expect(rows('SELECT id FROM queue_files')).toEqual([]);
    // Nothing stored: no command at all.
    await e.runTransaction((tx) => tx.deleteQueueFilesOfJobs(['u1', 'u2']));
    expect(drops() - before).toBe(2);
  });
});
