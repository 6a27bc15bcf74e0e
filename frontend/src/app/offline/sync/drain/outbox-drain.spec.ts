import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { createSqliteInvoke } from '../../../../testing/sqlite-invoke';
import { loadAliases, saveAlias } from '../../effects/aliases';
import { DesktopOfflineDatabase } from '../../store/desktop-offline-database';
import { OutboxJob } from '../../store/job-row';
import { CROSS_TAB_CHANNEL_PREFIX, OfflineDatabase } from '../../store/offline-database';
import { SqliteStorageEngine } from '../../store/sqlite-storage-engine';
import { WebOfflineDatabase } from '../../store/web-offline-database';
import { AUTH_PAUSE_TEXT, backoffDelay, decideFailure, retryAfterMs } from './job-failure';
import { BAD_GATEWAY_TEXT, GATEWAY_TEXT, NETWORK_TEXT, STALE_TEXT, STATUS_ZERO_TEXT, TIMEOUT_TEXT, jobErrorMessage } from './job-error-message';
import { DrainDeps, DrainRequest, OutboxDrain } from './outbox-drain';
import { mentionsDecimalPlaces } from './decimal-recovery';

type Doc = Record<string, unknown>;

const backends: [string, () => Promise<OfflineDatabase>][] = [
  ['web', async () => new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null })],
  ['desktop', async () => {
    const stand = await createSqliteInvoke();
    return new DesktopOfflineDatabase(new SqliteStorageEngine(null, { tenantKey: 'shop', invokeFn: stand.invoke }));
  }],
];

const NOW = Date.parse('2026-03-10T10:00:00Z');
const CLIENT = '0b3c5e2a-1d4f-4a6b-8c9d-0e1f2a3b4c5d';
const job = (over: Partial<OutboxJob> = {}): OutboxJob => ({ type: 'sale', payload: { amount: '5.00' }, status: 'pending', created_at: NOW - 1000, retry_count: 0, next_attempt_at: NOW - 1, ...over });

class FakeServer {
  readonly requests: DrainRequest[] = [];
  handler: (r: DrainRequest) => unknown = (r) => this.accept(r);
  private next = 100;

  accept(r: DrainRequest): unknown {
    if (r.url.endsWith('/v2/mobile-sync/push-batch/')) {
      const ops = (r.body as Doc)['operations'] as Doc[];
      return { results: ops.map((op) => ({ status_code: 201, data: { ...(op['payload'] as Doc), id: this.next++ } })) };
    }
    return { ...(r.body as Doc), id: this.next++ };
  }

  send = async (r: DrainRequest) => {
    this.requests.push(r);
    return this.handler(r);
  };

  paths() {
    return this.requests.map((r) => r.url.replace('http://shop/api/', ''));
  }
}

function drainFor(db: OfflineDatabase, server: FakeServer, over: Partial<DrainDeps> = {}) {
  const events = { sent: [] as number[], failed: [] as string[], paused: [] as boolean[] };
  const drain = new OutboxDrain({
    db, apiBase: () => 'http://shop/api', isOnline: () => true, userId: () => '1', token: () => 'real-token', deviceId: () => 'web-dev',
    shopDecimals: () => 2, send: server.send, locks: null, store: localStorage, now: () => NOW,
    onSent: (s) => events.sent.push(s.job.id!), onFailed: (f) => events.failed.push(f.error), onAuthPaused: (p) => events.paused.push(p),
    ...over,
  });
  return { drain, events };
}

async function add(db: OfflineDatabase, ...jobs: OutboxJob[]): Promise<number[]> {
  const ids: number[] = [];
  for (const j of jobs) ids.push(Number(await db.offlineQueue.add(j as OutboxJob & Doc)));
  return ids;
}

const stored = async (db: OfflineDatabase) => (await db.offlineQueue.toArray()) as OutboxJob[];

describe('failure of one sent job', () => {
  const known = job({ id: 1 });
  it.each([
    ['status 0', { status: 0 }, 'network', 'pending', 0, 1000, STATUS_ZERO_TEXT],
    ['time-out', { timeout: true }, 'network', 'pending', 0, 1000, TIMEOUT_TEXT],
    ['429', { status: 429, error: { detail: 'مهلاً' } }, 'network', 'pending', 0, 1000, 'مهلاً'],
    ['502', { status: 502 }, 'network', 'pending', 0, 1000, BAD_GATEWAY_TEXT],
    ['503', { status: 503 }, 'network', 'pending', 0, 1000, GATEWAY_TEXT],
    ['500', { status: 500 }, 'retryable', 'pending', 1, 2000, 'خطأ داخلي في الخادم (500) — راجع الدعم الفني'],
    ['408', { status: 408 }, 'retryable', 'pending', 1, 2000, undefined],
    ['400', { status: 400, error: { amount: ['قيمة غير صالحة'] } }, 'permanent', 'failed', 1, 2000, 'amount: قيمة غير صالحة'],
    ['SHIFT_REQUIRED', { status: 409, error: { code: 'SHIFT_REQUIRED', detail: 'افتح وردية' } }, 'permanent', 'failed', 0, 1000, 'افتح وردية'],
    ['PERIOD_CLOSED', { status: 409, error: { code: 'PERIOD_CLOSED', detail: 'مغلقة', period: { state: 'closed', start_date: '2026-01-01', end_date: '2026-01-31' } } },
      'blocked', 'failed', 0, 1000, 'مغلقة هذه العملية تقع في مدّةٍ مقفلة (2026-01-01 → 2026-01-31). افتح المدّة من شاشة المدد المحاسبية ثم اضغط «أعد المحاولة» — العملية محفوظة ولن تضيع.'],
  ])('%s', (_, failure, kind, status, retries, delay, text) => {
    const d = decideFailure(known, failure, NOW, 1, false);
    expect(d.action).toBe('update');
    if (d.action !== 'update') return;
    expect([d.job.failure_kind, d.job.status, d.job.retry_count, d.job.next_attempt_at! - NOW]).toEqual([kind, status, retries, delay]);
    if (text) expect(d.job.error).toBe(text);
  });

  it('grows the back-off 1, 2, 4 s over transient failures in a row, keeping the count, up to 60 s', () => {
    const delays = [1, 2, 3, 10].map((streak) => {
      const d = decideFailure(known, { status: 503 }, NOW, streak, false);
      return d.action === 'update' ? [d.job.retry_count, d.job.next_attempt_at! - NOW] : null;
    });
    expect(delays).toEqual([[0, 1000], [0, 2000], [0, 4000], [0, 60_000]]);
  });

  it.each([
    ['seconds', '30', 30_000], ['over the cap', '600', 60_000], ['under a second', '0', null], ['a date ahead', new Date(NOW + 20_000).toUTCString(), 20_000],
    ['a past date', new Date(NOW - 5_000).toUTCString(), null], ['rubbish', 'soon', null], ['absent', null, null],
  ])('reads Retry-After as %s', (_, header, ms) => {
    expect(retryAfterMs(header, NOW)).toBe(ms);
  });

  it('waits for the server when it asks for longer than the back-off', () => {
    const d = decideFailure(known, { status: 429, retryAfter: '12' }, NOW, 1, false);
    expect(d.action === 'update' && d.job.next_attempt_at! - NOW).toBe(12_000);
    expect(backoffDelay(3)).toBe(8000);
  });

  it('fails for good at the tenth retryable failure', () => {
    const d = decideFailure(job({ id: 1, retry_count: 9 }), { status: 500 }, NOW, 1, false);
    expect(d.action === 'update' && [d.final, d.job.status, d.job.retry_count]).toEqual([true, 'failed', 10]);
  });

  it('pauses on 401 with the job pending and its count kept', () => {
    const d = decideFailure(job({ id: 1, retry_count: 3, syncing_since: NOW }), { status: 401 }, NOW, 1, false);
    expect(d).toMatchObject({ action: 'auth_pause', job: { status: 'pending', retry_count: 3, error: AUTH_PAUSE_TEXT } });
    expect(d.job.syncing_since).toBeUndefined();
  });

  it('keeps the server version of a stale edit, stamped from the answer', () => {
    const d = decideFailure(job({ id: 1, type: 'client_edit' }), { status: 409, error: { code: 'STALE_VERSION', current: { id: 5, name: 'س' }, current_updated_at: '2026-03-10T09:00:00Z' } }, NOW, 1, false);
    expect(d).toMatchObject({ action: 'conflict', error: STALE_TEXT, job: { status: 'failed', failure_kind: 'conflict' } });
    expect(JSON.parse(d.job.server_snapshot_json!)).toEqual({ id: 5, name: 'س', updated_at: '2026-03-10T09:00:00Z' });
  });

  it('treats an unknown type as permanent', () => {
    const d = decideFailure(job({ id: 1, type: 'teleport' }), { status: 503 }, NOW, 1, false);
    expect(d.action === 'update' && [d.kind, d.final, d.job.error]).toEqual(['permanent', true, 'نوع عملية غير معروف في الطابور: teleport']);
  });
});

describe('job error texts', () => {
  it.each([
    ['plain text', 'تعذّر', 'تعذّر'],
    ['network', { network: true }, NETWORK_TEXT],
    ['an HTML page', { status: 500, error: '<!DOCTYPE html><html>' }, 'استجاب الخادم بخطأ (رمز 500)'],
    ['a list', { status: 400, error: ['أ', 'ب'] }, 'أ، ب'],
    ['nested error', { status: 400, error: { error: { message: 'رسالة' } } }, 'رسالة'],
    ['non-field errors', { status: 400, error: { non_field_errors: ['أ', 'ب'] } }, 'أ، ب'],
    ['403', { status: 403, error: {} }, 'غير مصرّح بالوصول — راجع صلاحيات الحساب (403)'],
    ['a generic failure', { status: 418, statusText: 'Teapot', message: 'Http failure response for x: 418 Teapot' }, 'تعذّر استكمال العملية (رمز 418 Teapot) — أعد المحاولة، فإن تكرّر فراجع الدعم.'],
    ['a coded error', { code: 'E1' }, 'خطأ (E1): تعذّر إكمال العملية'],
    ['nothing', {}, 'فشل استكمال المزامنة — أعد المحاولة، فإن تكرّر فراجع الدعم.'],
  ])('%s', (_, failure, text) => {
    expect(jobErrorMessage(failure)).toBe(text);
  });

  it('cuts long texts at 200 characters', () => {
    const text = jobErrorMessage({ status: 400, error: { detail: 'ع'.repeat(300) } });
    expect([...text].length).toBe(201);
    expect(text.endsWith('…')).toBe(true);
  });
});

describe('decimal places', () => {
  it.each([
    ['أرقام عشرية', true], ['خانات  عشرية', true], ['كسوراً عشرية', true], ['Ensure there are no more than 2 decimal places.', true],
    ['max_decimal_places', true], ['عشرية', false], ['رصيد غير كاف', false],
  ])('%s speaks of decimal places: %s', (text, yes) => {
    expect(mentionsDecimalPlaces(text)).toBe(yes);
  });
});

describe.each(backends)('the page replay (%s)', (_, make) => {
  it('sends a client alone, then its sales in batches of 8 and 2 under the client\'s server id', async () => {
    const db = await make();
    const server = new FakeServer();
    const [clientJob] = await add(db, job({ type: 'client', client_uuid: 'u-c', payload: { id: CLIENT, name: 'أحمد' }, created_at: NOW - 5000 }));
    const sales = await add(db, ...Array.from({ length: 10 }, (_, i) => job({ client_uuid: `u-s${i}`, payload: { client: CLIENT, amount: '5.00' }, created_at: NOW - 4000 + i })));
    const { drain, events } = drainFor(db, server);
    const result = await drain.drain();
    expect(server.paths()).toEqual(['clients/', 'v2/mobile-sync/push-batch/', 'v2/mobile-sync/push-batch/']);
    const batches = server.requests.slice(1).map((r) => (r.body as Doc)['operations'] as Doc[]);
    expect(batches.map((b) => b.length)).toEqual([8, 2]);
    expect(batches.flat().every((op) => (op['payload'] as Doc)['client'] === '100' && op['path'] === '/api/sales/')).toBe(true);
    expect(batches[0][0]).toMatchObject({ mutation_id: 'u-s0', client_uuid: 'u-s0', type: 'sale', method: 'POST' });
    expect((server.requests[1].body as Doc)['device_id']).toBe('web-dev');
    expect(await stored(db)).toEqual([]);
    expect(events.sent).toEqual([clientJob, ...sales]);
    expect([...result.values()].every((o) => o.outcome === 'sent')).toBe(true);
    expect((await loadAliases(db))[CLIENT]).toBe('100');
  });

  it('loses nothing when the page dies writing a batch\'s answer: the batch stays claimed, is sent again once under the same mutation ids, and what went before is not', async () => {
    const db = await make();
    const server = new FakeServer();
    const ids = await add(db, ...Array.from({ length: 12 }, (_, i) => job({ client_uuid: `u-s${i}`, created_at: NOW - 4000 + i })));
    // The second batch's removal dies after its deletions, before its aliases are written.
    let aliasWrites = 0;
    const dying: OfflineDatabase = Object.create(db);
    dying.transaction = (fn) => db.transaction((tx) => fn({
      ...tx,
      putIdAliases: async (pairs) => {
        if (++aliasWrites === 2) throw new Error('توقفت الصفحة');
        return tx.putIdAliases(pairs);
      },
    }));
    await expect(drainFor(dying, server).drain.drain()).rejects.toThrow('توقفت الصفحة');
    const mutations = () => server.requests.flatMap((r) => ((r.body as Doc)['operations'] as Doc[]).map((op) => op['mutation_id']));
    expect(mutations()).toEqual(ids.map((_, i) => `u-s${i}`));
    expect((await stored(db)).map((j) => [j.id, j.status])).toEqual(ids.slice(8).map((id) => [id, 'syncing']));
    const aliases = await loadAliases(db);
    expect(ids.map((id) => aliases[`offline-${id}`] !== undefined)).toEqual(ids.map((_, i) => i < 8));

    // The page again, past the claim's 90 s: the interrupted batch goes once more, and only it.
    const { drain, events } = drainFor(db, server, { now: () => NOW + 91_000 });
    await drain.drain();
    expect(mutations().slice(12)).toEqual(ids.slice(8).map((_, i) => `u-s${8 + i}`));
    expect(events.sent).toEqual(ids.slice(8));
    expect(await stored(db)).toEqual([]);
    const after = await loadAliases(db);
    expect(ids.every((id) => after[`offline-${id}`] !== undefined)).toBe(true);
  });

  it('puts back the jobs a short batch answer left out, and sends them next time', async () => {
    const db = await make();
    const server = new FakeServer();
    server.handler = (r) => (r.url.endsWith('push-batch/') ? { results: [{ status_code: 201, data: { id: 7 } }] } : server.accept(r));
    const ids = await add(db, job({ client_uuid: 'a' }), job({ client_uuid: 'b' }), job({ client_uuid: 'c' }));
    const { drain } = drainFor(db, server);
    const result = await drain.drain();
    expect(result.get(ids[0])).toEqual({ outcome: 'sent', record: { id: 7 } });
    expect((await stored(db)).map((j) => [j.id, j.status, j.syncing_since])).toEqual([[ids[1], 'pending', undefined], [ids[2], 'pending', undefined]]);
  });

  it.each([[404], [405], [400]])('falls back to single jobs for good after a batch %s', async (status) => {
    const db = await make();
    const server = new FakeServer();
    server.handler = (r) => {
      if (r.url.endsWith('push-batch/')) throw { status };
      return server.accept(r);
    };
    await add(db, job({ client_uuid: 'a' }), job({ client_uuid: 'b' }), job({ client_uuid: 'c' }));
    const { drain } = drainFor(db, server);
    await drain.drain();
    expect(server.paths()).toEqual(['v2/mobile-sync/push-batch/', 'sales/', 'sales/', 'sales/']);
    expect(drain.isBatchUnsupported()).toBe(true);
    expect(await stored(db)).toEqual([]);
  });

  it('stops at a transient failure with the rest left pending, and halves the batch', async () => {
    const db = await make();
    const server = new FakeServer();
    server.handler = (r) => {
      if (r.url.endsWith('push-batch/')) throw { status: 503 };
      return server.accept(r);
    };
    const ids = await add(db, job({ client_uuid: 'a' }), job({ client_uuid: 'b' }));
    const { drain } = drainFor(db, server);
    await drain.drain();
    const jobs = await stored(db);
    expect(jobs.map((j) => [j.id, j.status, j.failure_kind ?? null])).toEqual([[ids[0], 'pending', 'network'], [ids[1], 'pending', null]]);
    expect(drain.currentBatchSize()).toBe(4);
  });

  it('sends only what it claimed: a job another drain holds is left alone', async () => {
    const db = await make();
    const server = new FakeServer();
    const [mine, theirs] = await add(db, job({ client_uuid: 'a' }), job({ client_uuid: 'b' }));
    // No batches here; while "mine" is on the wire, another tab claims "theirs".
    server.handler = async (r) => {
      if (r.url.endsWith('push-batch/')) throw { status: 404 };
      const other = (await db.offlineQueue.get(theirs)) as OutboxJob;
      await db.offlineQueue.put({ ...other, status: 'syncing', syncing_since: NOW } as OutboxJob & Doc);
      return server.accept(r);
    };
    const { drain } = drainFor(db, server);
    const result = await drain.drain();
    expect(result.has(mine)).toBe(true);
    expect(result.has(theirs)).toBe(false);
    expect(server.requests.map((r) => r.headers['X-Offline-Mutation-Id'] ?? 'batch')).toEqual(['batch', 'a']);
    expect((await stored(db)).map((j) => j.status)).toEqual(['syncing']);
  });

  it('pauses on 401 and goes on after a fresh sign-in', async () => {
    const db = await make();
    const server = new FakeServer();
    server.handler = () => { throw { status: 401 }; };
    await add(db, job({ client_uuid: 'a' }));
    const { drain, events } = drainFor(db, server);
    await drain.drain();
    expect(drain.isAuthPaused()).toBe(true);
    expect((await stored(db))[0]).toMatchObject({ status: 'pending', error: AUTH_PAUSE_TEXT });
    server.handler = (r) => server.accept(r);
    drain.setAuthPaused(false);
    await drain.drain({ ignoreBackoff: true });
    expect(await stored(db)).toEqual([]);
    expect(events.paused).toEqual([true, false]);
  });

  it('keeps a period-closed job failed through a reconnection, and sends it after the user\'s retry', async () => {
    const db = await make();
    const server = new FakeServer();
    server.handler = () => { throw { status: 409, error: { code: 'PERIOD_CLOSED', detail: 'مغلقة' } }; };
    const [id] = await add(db, job({ client_uuid: 'a' }));
    const { drain, events } = drainFor(db, server);
    await drain.drain();
    expect((await stored(db))[0]).toMatchObject({ status: 'failed', failure_kind: 'blocked', blocked_reason: 'period_closed' });
    expect(events.failed).toHaveLength(1);
    await drain.resumeAfterConnection();
    expect(server.requests).toHaveLength(1);
    server.handler = (r) => server.accept(r);
    const { retryJob } = await import('../../queue/pending-jobs');
    await retryJob(db, id, NOW);
    await drain.drain();
    expect(await stored(db)).toEqual([]);
  });

  it('releases jobs a dead drain left "syncing" after 90 s, not before', async () => {
    const db = await make();
    const ids = await add(db, job({ status: 'syncing', syncing_since: NOW - 91_000 }), job({ status: 'syncing', syncing_since: NOW - 10_000 }), job({ status: 'syncing' }));
    const { drain } = drainFor(db, new FakeServer());
    expect(await drain.releaseInterruptedJobs()).toBe(2);
    expect((await stored(db)).map((j) => [j.id, j.status])).toEqual([[ids[0], 'pending'], [ids[1], 'syncing'], [ids[2], 'pending']]);
  });

  it('sends a job\'s stored attachment with it as a form, after the jobs without one, and drops the attachment with the sent job', async () => {
    const db = await make();
    await db.putQueueFile({ id: 'f1::receipt', job_client_uuid: 'f1', field_name: 'receipt', filename: 'r.png', mime_type: 'image/png', data_base64: 'AAEC', created_at: NOW });
    await add(db, job({ type: 'expense', client_uuid: 'f1', payload: { amount: '2.00' } }), job({ client_uuid: 'p1' }), job({ client_uuid: 'p2' }));
    const server = new FakeServer();
    const { drain } = drainFor(db, server);
    expect([...(await drain.drain()).values()].map((o) => o.outcome)).toEqual(['sent', 'sent', 'sent']);
    expect(server.paths()).toEqual(['v2/mobile-sync/push-batch/', 'expenses/']);
    const form = server.requests[1].body as FormData;
    expect(form).toBeInstanceOf(FormData);
    expect(form.get('amount')).toBe('2.00');
    expect((form.get('receipt') as File).name).toBe('r.png');
    expect(await db.getAllQueueFiles()).toEqual([]);
    expect(await stored(db)).toEqual([]);
  });

  it('drops with a sent job the attachment stored for it while the drain ran', async () => {
    const db = await make();
    await add(db, job({ client_uuid: 'p1' }), job({ client_uuid: 'p2' }), job({ client_uuid: 'p3' }));
    const server = new FakeServer();
    const { drain } = drainFor(db, server);
    let once = false;
    server.handler = async (r) => {
      if (!once) {
        once = true;
        await db.putQueueFile({ id: 'p2::receipt', job_client_uuid: 'p2', field_name: 'receipt', filename: 'r.png', mime_type: 'image/png', data_base64: 'AAEC', created_at: NOW });
        drain.noteQueueChanged();
      }
      return server.accept(r);
    };
    expect([...(await drain.drain()).values()].map((o) => o.outcome)).toEqual(['sent', 'sent', 'sent']);
    expect(await db.getAllQueueFiles()).toEqual([]);
    expect(await stored(db)).toEqual([]);
  });

  it('on reconnection sends again the failed jobs that may go, leaves the others failed, and keeps what each job holds', async () => {
    const db = await make();
    const failed = (kind: string | undefined, retry_count: number, over: Partial<OutboxJob> = {}) =>
      job({ status: 'failed', failure_kind: kind, retry_count, error: 'x', next_attempt_at: NOW + 60_000, client_uuid: `${kind}-${retry_count}`, ...over });
    const ids = await add(db,
      failed('network', 3, { blocked_reason: 'period_closed', user_id: '1' }), failed('retryable', 2), failed(undefined, 10), failed(undefined, 9),
      failed('permanent', 1), failed('blocked', 0, { blocked_reason: 'period_locked' }), failed('conflict', 1), job({ client_uuid: 'waiting' }));
    const server = new FakeServer();
    server.handler = () => { throw { status: 0 }; };
    const { drain } = drainFor(db, server);
    await drain.resumeAfterConnection();
    const after = new Map((await stored(db)).map((j) => [j.id, j]));
    // Every job goes again but the first, whose failure stops the drain and is written back.
    expect(server.requests).toHaveLength(1);
    expect(ids.map((id) => [after.get(id)!.client_uuid, after.get(id)!.status, after.get(id)!.retry_count])).toEqual([
      ['network-3', 'pending', 0], ['retryable-2', 'pending', 0], ['undefined-10', 'pending', 0], ['undefined-9', 'failed', 9],
      ['permanent-1', 'failed', 1], ['blocked-0', 'failed', 0], ['conflict-1', 'failed', 1], ['waiting', 'pending', 0],
    ]);
    const resumed = after.get(ids[1])!;
    expect(resumed).toMatchObject({ error: '', next_attempt_at: NOW, updated_at: NOW, payload: { amount: '5.00' } });
    expect(resumed.failure_kind).toBeUndefined();
    expect(after.get(ids[0])).toMatchObject({ user_id: '1', failure_kind: 'network' });
    expect(after.get(ids[5])).toMatchObject({ blocked_reason: 'period_locked', error: 'x' });
  });

  it('sends, in a later drain of a page still open, what a dead drain left "syncing" over 90 s, each once, and leaves a younger claim alone', async () => {
    const db = await make();
    const [old, young] = await add(db, job({ client_uuid: 'old', status: 'syncing', syncing_since: NOW - 91_000 }),
      job({ client_uuid: 'young', status: 'syncing', syncing_since: NOW - 10_000 }));
    const server = new FakeServer();
    server.handler = (r) => {
      if (r.url.endsWith('push-batch/')) throw { status: 404 };
      return server.accept(r);
    };
    const { drain } = drainFor(db, server);
    const result = await drain.drain();
    expect([...result.keys()]).toEqual([old]);
    expect(server.requests.map((r) => r.headers['X-Offline-Mutation-Id'])).toEqual(['old']);
    expect((await stored(db)).map((j) => [j.id, j.status])).toEqual([[young, 'syncing']]);
  });

  it('recovers a decimal-places refusal once, never twice', async () => {
    const db = await make();
    localStorage.clear();
    const server = new FakeServer();
    server.handler = () => { throw { status: 400, error: { amount: ['Ensure that there are no more than 2 decimal places.'] } }; };
    await add(db, job({ client_uuid: 'd1', payload: { amount: '5.005' } }));
    const { drain } = drainFor(db, server);
    await drain.drain();
    await drain.drain();
    expect(server.requests.map((r) => (r.body as Doc)['amount'])).toEqual(['5.005', '5.01']);
    expect((await stored(db))[0].status).toBe('failed');
    await drain.drain();
    expect(server.requests).toHaveLength(2);
  });

  it('flushes one job with its dependencies only', async () => {
    const db = await make();
    const server = new FakeServer();
    const [, sale] = await add(db, job({ type: 'client', client_uuid: 'u-c', payload: { id: CLIENT }, created_at: NOW - 5000 }),
      job({ client_uuid: 's1', payload: { client: CLIENT }, created_at: NOW - 10 }), job({ type: 'expense', client_uuid: 'e1', payload: { amount: '1' } }));
    const { drain } = drainFor(db, server);
    expect(await drain.flushJob(sale)).toEqual({ outcome: 'sent', record: { id: 101, client: '100' } });
    expect(server.paths()).toEqual(['clients/', 'sales/']);
    expect((await stored(db)).map((j) => j.type)).toEqual(['expense']);
  });

  it('sends nothing with an offline token, and says the session must be renewed', async () => {
    const db = await make();
    const server = new FakeServer();
    await add(db, job());
    const { drain } = drainFor(db, server, { token: () => 'offline-token-1' });
    expect((await drain.drain()).size).toBe(0);
    expect(drain.isAuthPaused()).toBe(true);
    expect(server.requests).toEqual([]);
  });
});

describe.each(backends)('rebinding while the outbox changes (%s)', (_, make) => {
  // Jobs of another user stay queued through the drain, so their stored rows show the rebinding.
  const other = (payload: Doc) => job({ user_id: '2', payload, created_at: NOW - 3000 });
  const otherTab = async () => {
    const channel = new BroadcastChannel(CROSS_TAB_CHANNEL_PREFIX + 'shop');
    channel.postMessage({ type: 'queue_changed', table: 'offlineQueue', tenantKey: 'shop', timestamp: NOW });
    channel.close();
    await new Promise((r) => setTimeout(r, 50));
  };
  it.each([
    ['a job naming the client twice', async () => undefined],
    ['a job this page adds meanwhile', async (db: OfflineDatabase, drain: OutboxDrain) => {
      await add(db, other({ client: CLIENT, lines: [{ client: CLIENT }] }));
      drain.noteQueueChanged();
    }],
    ['an edit this page folds into a queued job meanwhile', async (db: OfflineDatabase, drain: OutboxDrain) => {
      const [target] = (await stored(db)).filter((j) => j.payload['client'] === 'cash');
      await db.offlineQueue.put({ ...target, payload: { client: CLIENT, lines: [{ client: CLIENT }] } } as OutboxJob & Doc);
      drain.noteQueueChanged();
    }],
    ['a job another tab adds meanwhile', async (db: OfflineDatabase) => {
      await add(db, other({ client: CLIENT, lines: [{ client: CLIENT }] }));
      await otherTab();
    }],
  ])('%s ends up naming the server id', async (label, meanwhile) => {
    const db = await make();
    const server = new FakeServer();
    await add(db, job({ type: 'client', client_uuid: 'u-c', payload: { id: CLIENT, name: 'أحمد' }, created_at: NOW - 5000 }));
    await add(db, label === 'a job naming the client twice' ? other({ client: CLIENT, lines: [{ client: CLIENT }] }) : other({ client: 'cash', lines: [] }));
    await add(db, job({ client_uuid: 'u-s', payload: { client: CLIENT, amount: '5.00' }, created_at: NOW - 4000 }));
    const { drain } = drainFor(db, server);
    let once = false;
    server.handler = async (r) => {
      if (!once) {
        once = true;
        await meanwhile(db, drain);
      }
      return server.accept(r);
    };
    await drain.drain();
    expect(server.paths()).toEqual(['clients/', 'sales/']);
    expect((server.requests[1].body as Doc)['client']).toBe('100');
    const left = (await stored(db)).filter((j) => JSON.stringify(j.payload).includes('lines'));
    expect(left.map((j) => j.payload).filter((p) => p['client'] !== 'cash')).toEqual([{ client: '100', lines: [{ client: '100' }] }]);
  });
});

describe('one drain per shop', () => {
  it('skips when another tab holds the lock, and when this page drains already', async () => {
    const db = await backends[0][1]();
    await add(db, job({ client_uuid: 'a' }));
    const server = new FakeServer();
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const locks = {
      request: async (_name: string, _opts: unknown, fn: (lock: unknown) => Promise<unknown>) => fn(null),
    } as unknown as LockManager;
    const { drain } = drainFor(db, server, { locks });
    await drain.drain();
    expect(server.requests).toEqual([]);

    server.handler = async (r: DrainRequest) => { await held; return server.accept(r); };
    const { drain: own } = drainFor(db, server);
    const first = own.drain();
    expect((await own.drain()).size).toBe(0);
    release();
    expect((await first).size).toBe(1);
    expect(server.requests).toHaveLength(1);
  });
});

describe('aliases no queued job names', () => {
  it('are dropped at a start while those a job names stay, and left alone while another tab drains', async () => {
    const db = await backends[0][1]();
    await add(db, job({ client_uuid: 'a', payload: { client: 'offline-7', amount: '5.00' } }));
    await saveAlias(db, 'offline-7', '70');
    await saveAlias(db, 'offline-8', '80');
    const busy = { request: async (_n: string, _o: unknown, fn: (lock: unknown) => Promise<unknown>) => fn(null) } as unknown as LockManager;
    expect(await drainFor(db, new FakeServer(), { locks: busy }).drain.pruneUnusedAliases()).toBe(0);
    expect(await loadAliases(db)).toEqual({ 'offline-7': '70', 'offline-8': '80' });
    expect(await drainFor(db, new FakeServer()).drain.pruneUnusedAliases()).toBe(1);
    expect(await loadAliases(db)).toEqual({ 'offline-7': '70' });
  });
});

describe('the native hand-over', () => {
  it('passes the aliases the due jobs use, saves the new ones and reports each outcome', async () => {
    const db = await backends[1][1]();
    const { saveAlias } = await import('../../effects/aliases');
    await saveAlias(db, CLIENT, '55');
    await saveAlias(db, 'offline-99', '77');
    const ids = await add(db, job({ client_uuid: 'a', payload: { client: CLIENT } }), job({ client_uuid: 'b' }), job({ client_uuid: 'c' }));
    const configs: Doc[] = [];
    const push = async (config: Doc) => {
      configs.push(config);
      return {
        new_aliases: { 'offline-5': '500' },
        outcomes: [
          { job_id: ids[0], outcome: 'sent', response_data: { id: 9 } },
          { job_id: ids[1], outcome: 'conflict', error: 'تعدّل' },
          { job_id: ids[2], outcome: 'retryable', error: 'لاحقاً' },
        ],
      };
    };
    const server = new FakeServer();
    const { drain, events } = drainFor(db, server, { nativePush: () => push, dbName: () => 'sqlite:kesto_web_shop.db' });
    const result = await drain.drain();
    expect(configs[0]).toMatchObject({ db_name: 'sqlite:kesto_web_shop.db', aliases: { [CLIENT]: '55' }, batch_size: 8, user_id: '1', treat_shift_required_as_permanent: true, shop_decimals: 2 });
    expect([...result.entries()]).toEqual([[ids[0], { outcome: 'sent', record: { id: 9 } }], [ids[1], { outcome: 'rejected', error: 'تعدّل' }], [ids[2], { outcome: 'deferred', error: 'لاحقاً' }]]);
    expect(events).toMatchObject({ sent: [ids[0]], failed: ['تعدّل'] });
    expect((await loadAliases(db))['offline-5']).toBe('500');
    expect(server.requests).toEqual([]);
  });

  it('replays in the page when the native call fails, leaving alone what the native run still holds', async () => {
    const db = await backends[1][1]();
    const [held, free] = await add(db, job({ client_uuid: 'a' }), job({ client_uuid: 'b' }));
    const push = async () => {
      const j = (await db.offlineQueue.get(held)) as OutboxJob;
      await db.offlineQueue.put({ ...j, status: 'syncing', syncing_since: NOW } as OutboxJob & Doc);
      throw new Error('bridge lost');
    };
    const server = new FakeServer();
    const { drain } = drainFor(db, server, { nativePush: () => push });
    const result = await drain.drain();
    expect([...result.keys()]).toEqual([free]);
    expect(server.requests.map((r) => r.headers['X-Offline-Mutation-Id'])).toEqual(['b']);
  });
});
