import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, TestRequest, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Subject } from 'rxjs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmRequest, ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { FeedEvent } from '../../core/session/live-feed-rules';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { DEFAULT_HELD_POLICY, HeldPolicy } from '../../core/settings/held-policy';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { Draft } from './draft';
import { DraftError } from './draft-error';
import { DraftService } from './draft.service';
import { DraftSession } from './draft-session';
import { HeldSnapshot } from './held-snapshot';

const payload = (q = 1, total = '4.50'): HeldSnapshot => ({
  client_id: 'cash', client_name: 'زبون نقدي', lines: [{ product_id: 1, product_name: 'حليب', quantity: q, price: '4.50', total }], discount: 0,
  rounding_direction: null, additional_amount: null, direct_amount: null, payment_type: 'cash', fund_id: null, notes: '', recipient: '', total,
  client_uuid: 'cart-1', created_at: 1, updated_at: 1,
});
const draft = (over: Partial<Draft> = {}): Draft => ({
  id: 'dr-1', number: 3, kind: 'draft', client: null, client_name: 'زبون نقدي', total: '4.50', payload: payload(), head_rev: 1,
  lease: { mine: true, holder_name: 'سامر' }, can: { edit: true, approve: true }, ...over,
});

function setup(policy: Partial<HeldPolicy> = {}) {
  const feed = new Subject<FeedEvent>();
  const notices: string[] = [];
  const asked: ConfirmRequest[] = [];
  let answer: 'confirm' | 'cancel' = 'confirm';
  const settings = signal({ heldPolicy: { ...DEFAULT_HELD_POLICY, ...policy } });
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(), provideHttpClientTesting(),
      { provide: LiveFeedService, useValue: { events$: feed.asObservable() } },
      { provide: ReachabilityService, useValue: { realtimeConnected: signal(true) } },
      { provide: AuthService, useValue: { currentUser: signal({ id: 1, username: 'admin' }), can: () => true } },
      { provide: StoreSettingsService, useValue: { settings } },
      { provide: NoticeService, useValue: { info: (t: string) => notices.push(t), warning: (t: string) => notices.push(t), error: (t: string) => notices.push(t), success: (t: string) => notices.push(t) } },
      { provide: ConfirmService, useValue: { ask: (r: ConfirmRequest) => (asked.push(r), Promise.resolve({ choice: answer, input: '' })) } },
    ],
  });
  const ctl = TestBed.inject(HttpTestingController);
  return {
    drafts: TestBed.inject(DraftService), session: TestBed.inject(DraftSession), ctl, feed, notices, asked,
    answer: (a: 'confirm' | 'cancel') => (answer = a),
  };
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};
const expectAction = (ctl: HttpTestingController, action: string, id = 'dr-1'): TestRequest => ctl.expectOne(`/api/sales/drafts/${id}/${action}/`);

describe('DraftService', () => {
  it('names the device on every call and keeps the list while offline', async () => {
    const { drafts, ctl } = setup();
    const first = drafts.refresh();
    const read = ctl.expectOne((r) => r.url === '/api/sales/drafts/');
    expect(read.request.params.get('device')).toBe(drafts.device);
    read.flush([draft()]);
    await settle();
    ctl.expectOne('/api/sales/drafts/reservations/?device=' + drafts.device).flush({ drafts: [], draft_reserve: 'block', held_reserve: 'warn' });
    await first;
    expect(drafts.reserveModes()).toEqual({ draft: 'block', held: 'warn' });
    const again = drafts.refresh();
    ctl.expectOne((r) => r.url === '/api/sales/drafts/').flush(null, { status: 0, statusText: 'Unknown Error' });
    await again;
    expect(drafts.offline()).toBe(true);
    expect(drafts.drafts().map((d) => d.id)).toEqual(['dr-1']);
    void drafts.action('dr-1', 'renew');
    expect(expectAction(ctl, 'renew').request.body).toEqual({ device: drafts.device });
  });

  it('reads no reservations for an empty list or when both policies reserve nothing', async () => {
    for (const [list, policy] of [[[], {}], [[draft()], { draft_reserve: 'none', held_reserve: 'none' }]] as const) {
      TestBed.resetTestingModule();
      const { drafts, ctl } = setup(policy);
      const done = drafts.refresh();
      ctl.expectOne((r) => r.url === '/api/sales/drafts/').flush(list);
      await done;
      ctl.expectNone((r) => r.url === '/api/sales/drafts/reservations/');
    }
  });

  it('notices of one draft settle into one refresh; a draft no longer listed is read alone', async () => {
    vi.useFakeTimers();
    try {
      const { drafts, ctl, feed } = setup({ draft_reserve: 'none' });
      const seen: string[] = [];
      drafts.changes$.subscribe((d) => seen.push(`${d.id}@${d.head_rev}`));
      feed.next({ action: 'updated', model: 'DraftSale', id: 'dr-1', at: 0 });
      feed.next({ action: 'updated', model: 'QuickSale', id: 'x', at: 0 });
      vi.advanceTimersByTime(200);
      feed.next({ action: 'updated', model: 'DraftSale', id: 'dr-2', at: 0 });
      vi.advanceTimersByTime(249);
      ctl.expectNone((r) => r.url === '/api/sales/drafts/');
      vi.advanceTimersByTime(1);
      ctl.expectOne((r) => r.url === '/api/sales/drafts/').flush([draft({ head_rev: 2 })]);
      await vi.runAllTimersAsync();
      ctl.expectOne((r) => r.url === '/api/sales/drafts/dr-2/').flush(draft({ id: 'dr-2', approved_at: '2026-12-26T10:00:00Z' }));
      await vi.runAllTimersAsync();
      expect(seen).toEqual(['dr-1@2', 'dr-2@1']);
      expect(drafts.knownApproved('dr-2')?.id).toBe('dr-2');
      expect(drafts.drafts().map((d) => d.id)).toEqual(['dr-1']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a create names the cart\'s client_uuid, so a retry after a lost answer asks for the same draft', async () => {
    const { drafts, ctl } = setup();
    const snap = payload(2, '9.00');
    for (const outcome of ['lost', 'saved'] as const) {
      const p = drafts.save({ kind: 'draft', snapshot: snap }).catch((e: unknown) => e);
      const req = ctl.expectOne((r) => r.url === '/api/sales/drafts/' && r.method === 'POST');
      expect(req.request.body).toMatchObject({ client_uuid: 'cart-1', kind: 'draft', client: null, total: '9.00', auto: false, device: drafts.device });
      if (outcome === 'lost') req.flush(null, { status: 0, statusText: 'Unknown Error' });
      else req.flush(draft({ payload: snap }));
      const r = await p;
      if (outcome === 'lost') expect(r).toMatchObject({ offline: true, message: 'لا اتصال بالخادم' });
    }
    const over = drafts.save({ id: 'dr-1', kind: 'draft', snapshot: snap, baseRev: 4 });
    const put = ctl.expectOne('/api/sales/drafts/dr-1/');
    expect(put.request.body).toMatchObject({ base_rev: 4 });
    expect(put.request.body).not.toHaveProperty('client_uuid');
    put.flush({ detail: 'يكملها ليلى الآن', code: 'leased', draft: draft({ head_rev: 5 }) }, { status: 423, statusText: 'Locked' });
    const e = await over.catch((x: unknown) => x);
    expect(e).toBeInstanceOf(DraftError);
    expect(e).toMatchObject({ status: 423, code: 'leased', message: 'يكملها ليلى الآن' });
    expect((e as DraftError).current?.head_rev).toBe(5);
  });
});

describe('DraftSession', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('opens, renews every half lease (at least 10 s) under a single editor, and releases on stop', async () => {
    const { session, ctl } = setup({ edit_mode: 'single_editor', edit_lease_seconds: 30 });
    session.start(draft(), payload(), () => undefined);
    expectAction(ctl, 'open').flush(draft());
    await vi.advanceTimersByTimeAsync(14_999);
    ctl.expectNone('/api/sales/drafts/dr-1/renew/');
    await vi.advanceTimersByTimeAsync(1);
    expectAction(ctl, 'renew').flush(draft());
    const stopped = session.stop();
    expectAction(ctl, 'release').flush(draft({ lease: null }));
    await stopped;
    await vi.advanceTimersByTimeAsync(60_000);
    ctl.verify();
  });

  it('renews nothing when drafts are edited freely', async () => {
    const { session, ctl } = setup({ edit_mode: 'free' });
    session.start(draft({ lease: null }), payload(), () => undefined);
    expectAction(ctl, 'open').flush(draft({ lease: null }));
    await vi.advanceTimersByTimeAsync(600_000);
    ctl.verify();
  });

  it('opened while someone else holds the lease: read-only with the holder\'s name (a lease without an expiry), and the guard refuses', async () => {
    const { session, ctl, notices } = setup({ edit_mode: 'single_editor' });
    session.start(draft({ lease: null }), payload(), () => undefined);
    expectAction(ctl, 'open').flush(draft({ lease: { mine: false, holder_name: 'ليلى' }, can: { edit: false } }));
    await settle();
    expect(notices).toContain('يكملها ليلى الآن — فُتحت للقراءة');
    expect(session.readOnly()).toBe(true);
    expect(session.readOnlyReason()).toBe('يكملها ليلى الآن');
    expect(session.guard()).toBe(false);
    expect(notices).toContain('يكملها ليلى الآن — لا تُعدَّل من هنا');
    // Released only when it was ours.
    void session.stop();
    ctl.expectNone('/api/sales/drafts/dr-1/release/');
  });

  it.each<[string, unknown, boolean, number]>([
    ['the server\'s current copy is adopted', { status: 409, body: { detail: 'استلمها ليلى', draft: draft({ head_rev: 2, lease: { mine: false, holder_name: 'ليلى' }, can: { edit: false } }) } }, true, 2],
    ['without a copy the draft turns read-only', { status: 409, body: { detail: 'x' } }, true, 1],
    ['no connection changes nothing', { status: 0, body: null }, false, 1],
  ])('a failed renewal: %s', async (_, failure, readOnly, rev) => {
    const { session, ctl } = setup({ edit_mode: 'single_editor', edit_lease_seconds: 20 });
    session.start(draft(), payload(), () => undefined);
    expectAction(ctl, 'open').flush(draft());
    await vi.advanceTimersByTimeAsync(10_000);
    const f = failure as { status: number; body: object | null };
    expectAction(ctl, 'renew').flush(f.body, { status: f.status, statusText: 'x' });
    await settle();
    expect(session.readOnly()).toBe(readOnly);
    expect(session.draft()?.head_rev).toBe(rev);
  });

  it('an answer older than the revision held is not merged over it; a lost lease and a conflict are told', async () => {
    const { drafts, session, ctl, notices } = setup();
    session.start(draft({ head_rev: 3 }), payload(), () => undefined);
    expectAction(ctl, 'open').flush(draft({ head_rev: 3 }));
    await settle();
    void drafts.get('dr-1');
    ctl.expectOne((r) => r.url === '/api/sales/drafts/dr-1/').flush(draft({ head_rev: 2, has_conflict: true }));
    await settle();
    expect(session.draft()?.head_rev).toBe(3);
    expect(session.draft()?.has_conflict).toBeFalsy();
    void drafts.get('dr-1');
    ctl.expectOne((r) => r.url === '/api/sales/drafts/dr-1/').flush(draft({ head_rev: 4, has_conflict: true, lease: { mine: false, holder_name: 'ليلى' } }));
    await settle();
    expect(notices).toEqual(expect.arrayContaining(['استلمها ليلى — الشاشة الآن للقراءة', 'عدّلها غيرك في الوقت نفسه — فيها الآن تعديلان، احسمهما من الشريط']));
  });

  it('asks the holder once per takeover request and sends the answer', async () => {
    const { drafts, session, ctl, asked, answer } = setup({ takeover_ask_seconds: 15 });
    answer('cancel');
    session.start(draft(), payload(), () => undefined);
    expectAction(ctl, 'open').flush(draft());
    const asking = draft({ takeover_requested_at: '2026-12-26T10:00:00Z', takeover_requested_by_name: 'ليلى' });
    for (let i = 0; i < 2; i++) {
      void drafts.get('dr-1');
      ctl.expectOne((r) => r.url === '/api/sales/drafts/dr-1/').flush(asking);
      await settle();
    }
    expect(asked.map((a) => a.message)).toEqual(['ليلى يطلب استلام هذه الفاتورة. تُسلَّم وحدها بعد 15 ثانية إن لم تردّ.']);
    expect(expectAction(ctl, 'takeover-answer').request.body).toMatchObject({ accept: false });
  });

  it('a pending takeover is asked again after the wait plus one second, and the granted copy goes on screen', async () => {
    const { session, ctl, notices } = setup({ edit_mode: 'single_editor' });
    const applied: HeldSnapshot[] = [];
    session.start(draft({ lease: { mine: false, holder_name: 'سامر' }, can: { edit: false } }), payload(), (p) => applied.push(p));
    expectAction(ctl, 'open').flush(draft({ lease: { mine: false, holder_name: 'سامر' }, can: { edit: false } }));
    const first = session.takeover();
    expectAction(ctl, 'takeover').flush({ pending: true, holder: 'سامر', wait_seconds: 5 });
    await first;
    expect(notices).toContain('طُلب الاستلام من سامر — يُقبل وحده بعد 5 ثانية إن لم يردّ');
    await vi.advanceTimersByTimeAsync(5_999);
    ctl.expectNone('/api/sales/drafts/dr-1/takeover/');
    await vi.advanceTimersByTimeAsync(1);
    expectAction(ctl, 'takeover').flush(draft({ head_rev: 2, payload: payload(3, '13.50') }));
    await settle();
    ctl.expectOne((r) => r.url === '/api/sales/drafts/dr-1/').flush(draft({ head_rev: 2, payload: payload(3, '13.50') }));
    await settle();
    expect(applied.map((p) => p.lines[0].quantity)).toEqual([3]);
    expect(session.readOnly()).toBe(false);
    expect(notices).toContain('استلمتها — صارت لك');
    expect(session.changed({ ...payload(3, '13.50'), total: '99.00' })).toBe(false);
    expect(session.changed(payload(4, '13.50'))).toBe(true);
  });

  it('a customer copy of the current revision asks once under "warn_on_edit", then lets changes through', async () => {
    const { session, ctl, asked, notices } = setup({ proforma_freezes: 'warn_on_edit' });
    session.start(draft({ head_rev: 2, proforma_rev: 2 }), payload(), () => undefined);
    expectAction(ctl, 'open').flush(draft({ head_rev: 2, proforma_rev: 2 }));
    expect(session.guard()).toBe(false);
    await settle();
    expect(asked[0]).toMatchObject({ title: 'الزبون استلم هذه النسخة', message: 'طُبعت أو أُرسلت للزبون (النسخة 2). تعديلها يجعل ما بيده قديماً.' });
    expect(notices).toContain('أعد ما كنت تفعله');
    expect(session.guard()).toBe(true);
  });
});
