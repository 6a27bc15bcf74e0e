import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it, vi } from 'vitest';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { PROFORMA_OUTBOX_KEY, ProformaPrintLog, logOutcome, referenceOf } from './proforma-log';

function setup(queued: string[], online = true, reach = signal(online)) {
  const store = memoryStore({ [PROFORMA_OUTBOX_KEY]: JSON.stringify(queued.map((id) => ({ client_uuid: id }))) });
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), { provide: LOCAL_STORE, useValue: store },
      { provide: ReachabilityService, useValue: { isOnline: reach } }],
  });
  const ids = () => (JSON.parse(store.get(PROFORMA_OUTBOX_KEY)!) as { client_uuid: string }[]).map((r) => r.client_uuid);
  return { log: TestBed.inject(ProformaPrintLog), http: TestBed.inject(HttpTestingController), ids };
}

describe('proforma log outcomes', () => {
  it.each([
    [201, 'delivered'], [409, 'delivered'],
    [0, 'retry'], [401, 'retry'], [403, 'retry'], [408, 'retry'], [429, 'retry'], [500, 'retry'], [503, 'retry'],
    [400, 'drop'], [422, 'drop'], [404, 'drop'],
  ])('status %i: %s', (status, outcome) => {
    expect(logOutcome(status)).toBe(outcome);
  });

  it.each([
    ['a 400 is dropped and the next goes on', 400, ['b'], 2],
    ['a 409 counts as delivered', 409, ['b'], 2],
    ['a 429 keeps it and the rest, and stops', 429, ['a', 'b'], 1],
    ['a 401 keeps it and stops', 401, ['a', 'b'], 1],
    ['a 503 keeps it and stops', 503, ['a', 'b'], 1],
  ])('flush: %s', async (_name, status, left, posts) => {
    const s = setup(['a', 'b']);
    const done = s.log.flush();
    await vi.waitFor(() => s.http.expectOne((r) => r.body.client_uuid === 'a').flush({}, { status, statusText: 'x' }));
    if (posts === 2) await vi.waitFor(() => s.http.expectOne((r) => r.body.client_uuid === 'b').flush({ reference: 'P-2' }, { status: 409, statusText: 'x' }));
    await done;
    s.http.verify();
    expect(s.ids()).toEqual(posts === 2 ? [] : left);
  });

  it('runs one flush at a time', () => {
    const s = setup(['a']);
    expect(s.log.flush()).toBe(s.log.flush());
  });

  it('offline: queues the record and answers the six-character reference', async () => {
    const s = setup([], false);
    const reference = await s.log.stamp({ total: '12.5', client_name: 'ليلى' }, 7);
    expect(reference).toMatch(/^[0-9A-F]{6}$/);
    expect(s.ids()).toHaveLength(1);
    expect(s.log.pendingCount()).toBe(1);
    s.http.expectNone(() => true);
  });

  it.each([
    ['the server status turns online', (reach: ReturnType<typeof signal<boolean>>) => reach.set(true)],
    ['the browser reports it is online again', () => window.dispatchEvent(new Event('online'))],
  ])('flushes the queue when %s', async (_name, reconnect) => {
    const reach = signal(false);
    const s = setup(['a'], false, reach);
    TestBed.tick();
    s.http.expectNone(() => true);
    reconnect(reach);
    TestBed.tick();
    await vi.waitFor(() => s.http.expectOne('/api/sales/proforma-prints/').flush({ reference: 'P-1' }, { status: 201, statusText: 'x' }));
    await vi.waitFor(() => expect(s.ids()).toEqual([]));
  });

  it('lists after flushing, with the search as q, and gives the paper as it went out', async () => {
    const s = setup(['a']);
    const listed = s.log.list(' P-1 ');
    await vi.waitFor(() => s.http.expectOne((r) => r.method === 'POST').flush({}, { status: 201, statusText: 'x' }));
    await vi.waitFor(() => s.http.expectOne((r) => r.method === 'GET' && r.params.get('q') === 'P-1').flush({ results: [{ id: 1, reference: 'P-1', payload: { amount: '5' } }] }));
    const [row] = await listed;
    expect(s.log.paperOf(row)).toEqual({ amount: '5', proforma: true, proforma_ref: 'P-1' });
    expect(referenceOf({ client_uuid: 'abcdef99-x' })).toBe('ABCDEF');
  });
});
