import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { OFFLINE_BACKENDS } from '../../../testing/offline-backends';
import { ReachabilityService } from '../../core/session/reachability.service';
import { saveAlias } from '../../offline/effects/aliases';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { OfflineDatabase } from '../../offline/store/offline-database';
import { Draft, DraftSaveInput } from '../drafts/draft';
import { DraftError } from '../drafts/draft-error';
import { DraftService } from '../drafts/draft.service';
import { HeldSnapshot } from '../drafts/held-snapshot';
import { heldSnapshotOf } from '../drafts/till-snapshot';
import { countedChars } from '../../core/notices/confirm.service';
import { FRESH_TARGET, HeldInvoiceService, SOLD_REASON, chooseServerCopy, relativeTime } from './held-invoice.service';
import { MIN_DELETE_REASON } from './till-holds.service';

/** A draft server in memory: saves answer when the test lets them. */
function fakeDrafts() {
  const drafts = signal<Draft[]>([]);
  const saves: DraftSaveInput[] = [];
  const removed: { id: string; reason: string }[] = [];
  let next = 100;
  let failWith: unknown = null;
  let gate: Promise<void> | null = null;
  const port = {
    drafts: drafts.asReadonly(),
    refresh: async () => undefined,
    async save(input: DraftSaveInput): Promise<Draft> {
      saves.push(structuredClone(input));
      if (gate) await gate;
      if (failWith) throw failWith;
      const id = input.id ?? String(++next);
      const draft = { id, number: id, kind: input.kind, payload: input.snapshot, head_rev: (input.baseRev ?? 0) + 1, updated_at: '2026-12-26T10:00:00Z' } as Draft;
      drafts.update((l) => [draft, ...l.filter((d) => d.id !== draft.id)]);
      return draft;
    },
    async remove(id: string, reason: string) { removed.push({ id, reason }); },
  };
  return {
    port, saves, removed, drafts,
    fail(e: unknown) { failWith = e; },
    hold() { let open!: () => void; gate = new Promise((r) => (open = r)); return () => { gate = null; open(); }; },
  };
}

function snapshot(over: Partial<HeldSnapshot> = {}): HeldSnapshot {
  return {
    ...heldSnapshotOf({
      client: null, lines: [{ product: 7, product_name: 'سكر', unit_name: 'كيس', conversion_factor: 1, quantity: 2, price: 0.335, total_price: 0.67, is_checked: false }],
      discount: 0, rounding: null, miscellaneousAmount: null, paymentType: 'cash', fundId: null, note: '', internalNote: '', recipient: '', grandTotal: 670,
      decimals: 3, clientUuid: 'cu-1', createdAt: 1000, now: 1000,
    }),
    ...over,
  };
}

async function setup(make: () => Promise<OfflineDatabase>, online = true) {
  const db = await make();
  const drafts = fakeDrafts();
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      { provide: LOCAL_DATABASE, useValue: db },
      { provide: DraftService, useValue: drafts.port },
      { provide: ReachabilityService, useValue: { isOnline: signal(online) } },
    ],
  });
  const service = TestBed.inject(HeldInvoiceService);
  await service.refresh();
  return { service, db, drafts };
}

const OFFLINE = new DraftError('لا اتصال بالخادم', 0, 'offline', true, null);

describe.each(OFFLINE_BACKENDS)('HeldInvoiceService on the %s store', (_name, make) => {
  it('stages by local id, else client_uuid: one record, its id and created_at kept, updated_at always moving on', async () => {
    const { service } = await setup(make, false);
    const a = await service.stage(snapshot(), FRESH_TARGET, false);
    const first = (await service.get(a))!;
    const b = await service.stage(snapshot({ notes: 'ثانية' }), FRESH_TARGET, true);
    const c = await service.stage(snapshot({ client_uuid: 'other', notes: 'ثالثة' }), { ...FRESH_TARGET, localId: a }, false);
    expect([b, c]).toEqual([a, a]);
    const last = (await service.get(a))!;
    expect(service.invoices()).toHaveLength(1);
    expect(last.notes).toBe('ثالثة');
    expect(last.client_uuid).toBe('cu-1');
    expect(last.created_at).toBe(first.created_at);
    expect(last.updated_at).toBeGreaterThanOrEqual(first.updated_at + 2);
  });

  it('keeps a 0.335 price as text at the document decimals through the store', async () => {
    const { service } = await setup(make, false);
    const id = await service.stage(snapshot(), FRESH_TARGET, false);
    const stored = (await service.get(id))!;
    expect(stored.lines[0].price).toBe('0.335');
    expect(stored.total).toBe('0.670');
  });

  it('runs stages one after another, a failed one not blocking the next', async () => {
    const { service } = await setup(make, false);
    const bad = service.stage(snapshot({ client_uuid: 'x', lines: [{ get quantity(): number { throw new Error('unreadable'); } } as never] }), FRESH_TARGET, false);
    const good = service.stage(snapshot({ client_uuid: 'y' }), FRESH_TARGET, false);
    await expect(bad).rejects.toBeTruthy();
    expect(await good).toBeGreaterThan(0);
    expect(service.invoices().map((h) => h.client_uuid)).toEqual(['y']);
  });

  it('an unchanged upload leaves the device; one changed meanwhile stays with its server id', async () => {
    const { service, drafts } = await setup(make, false);
    const id = await service.stage(snapshot(), FRESH_TARGET, false);
    let r = await service.upload(id);
    expect(r).toMatchObject({ saved: true, localId: null, serverId: '101', serverRev: 1 });
    expect(service.invoices()).toEqual([]);

    const id2 = await service.stage(snapshot({ client_uuid: 'cu-2' }), FRESH_TARGET, false);
    const open = drafts.hold();
    const flight = service.upload(id2);
    await new Promise((res) => setTimeout(res, 20));
    await service.stage(snapshot({ client_uuid: 'cu-2', notes: 'تعديل' }), { ...FRESH_TARGET, localId: id2 }, false);
    open();
    r = await flight;
    expect(r).toMatchObject({ saved: true, localId: id2, serverId: '102' });
    expect((await service.get(id2))!).toMatchObject({ server_id: '102', server_rev: 1, notes: 'تعديل' });
    // The next upload saves over the same draft with its revision.
    await service.upload(id2);
    expect(drafts.saves.at(-1)).toMatchObject({ id: '102', baseRev: 1, snapshot: { client_uuid: 'cu-2' } });
  });

  it('a server row listed before its upload answered is the local invoice, not a second row', async () => {
    const { service, drafts } = await setup(make, false);
    await service.stage(snapshot(), FRESH_TARGET, false);
    drafts.drafts.set([
      { id: '300', number: '300', kind: 'held', payload: snapshot(), head_rev: 1 } as Draft,
      { id: '301', number: '301', kind: 'held', payload: snapshot({ client_uuid: 'other' }), head_rev: 1 } as Draft,
    ]);
    expect(service.serverDrafts().map((d) => d.id)).toEqual(['301']);
    expect(service.count()).toBe(2);
  });

  it('uploads of one local id run one at a time', async () => {
    const { service, drafts } = await setup(make, false);
    const id = await service.stage(snapshot(), FRESH_TARGET, false);
    const open = drafts.hold();
    const a = service.upload(id);
    const b = service.upload(id);
    await new Promise((res) => setTimeout(res, 20));
    expect(drafts.saves).toHaveLength(1);
    open();
    await Promise.all([a, b]);
    expect(drafts.saves).toHaveLength(1);
  });

  it('a draft the server lost (404) is saved again as a new one; a client id the outbox mapped is replaced', async () => {
    const { service, drafts, db } = await setup(make, false);
    await saveAlias(db, 'offline-c-1', '55');
    const id = await service.stage(snapshot({ client_id: 'offline-c-1', client_name: 'سارة' }), { ...FRESH_TARGET, serverId: '9', serverRev: 4 }, false);
    let calls = 0;
    const save = drafts.port.save;
    drafts.port.save = async (input) => {
      if (calls++ === 0) throw new DraftError('غير موجود', 404, '', false, null);
      return save(input);
    };
    const r = await service.upload(id);
    expect(r.saved).toBe(true);
    expect(drafts.saves.map((s) => s.id)).toEqual([null]);
    expect(drafts.saves[0]).toMatchObject({ baseRev: null, snapshot: { client_id: '55' } });
  });

  it('offline the record stays and the round stops at the first offline failure, skipping the one open on the till', async () => {
    const { service, drafts } = await setup(make, false);
    const ids = [];
    for (const u of ['a', 'b', 'c']) ids.push(await service.stage(snapshot({ client_uuid: u }), FRESH_TARGET, false));
    service.activeLocalId.set(ids[2]);
    drafts.fail(OFFLINE);
    await service.pushPending();
    expect(drafts.saves).toHaveLength(1);
    expect(service.invoices()).toHaveLength(3);
    drafts.fail(null);
    await service.pushPending();
    expect(service.invoices().map((h) => h.id)).toEqual([ids[2]]);
    expect(service.count()).toBe(3);
  });

  it('a held invoice sold while its upload runs is removed here and its new server copy deleted with the reason', async () => {
    const { service, drafts } = await setup(make, false);
    const id = await service.stage(snapshot(), FRESH_TARGET, false);
    const open = drafts.hold();
    const flight = service.upload(id);
    await new Promise((res) => setTimeout(res, 20));
    await service.markSold(id, null);
    open();
    await flight;
    expect(service.invoices()).toEqual([]);
    expect(drafts.removed).toEqual([{ id: '101', reason: SOLD_REASON }]);
  });

  it('a hold whose invoice a background round uploads first answers with that upload: saved, one save', async () => {
    const { service, drafts } = await setup(make, false);
    const id = await service.stage(snapshot(), FRESH_TARGET, false);
    const open = drafts.hold();
    const round = service.pushPending();
    await new Promise((res) => setTimeout(res, 20));
    const held = service.upload(id);
    open();
    await round;
    expect(await held).toMatchObject({ saved: true, localId: null, serverId: '101' });
    expect(drafts.saves).toHaveLength(1);
    expect(service.invoices()).toEqual([]);
  });
});

describe('held invoice rules', () => {
  it.each([
    ['تسعة حروف', false],
    ['خطأفيالسعر', true],
    ['خَطَأٌ فِي سِعْرِهِ', false],
    ['خطأ   في   سعـــره', false],
    ['خَطَأٌ فِي السِّعْرِ', true],
    ['الزبون ألغى الطلب', true],
    ['abcdefghi\u064B\u064B', false],
    ['abcdefghij', true],
  ])('reason %j long enough: %s', (reason, ok) => {
    expect(countedChars(reason) >= MIN_DELETE_REASON).toBe(ok);
  });

  it.each([
    [0, 'الآن'], [59_000, 'الآن'], [60_000, 'منذ 1 دقيقة'], [59 * 60_000, 'منذ 59 دقيقة'], [60 * 60_000, 'منذ 1 ساعة'],
    [23 * 3_600_000, 'منذ 23 ساعة'], [49 * 3_600_000, 'منذ 2 يوم'],
  ])('%i ms ago reads %s', (ago, text) => {
    expect(relativeTime(1_000_000_000 - ago, 1_000_000_000)).toBe(text);
  });

  it('keeps the first server id, and its highest revision', () => {
    expect(chooseServerCopy([null, { serverId: 5, serverRev: 2, kind: 'held', serverSeenAt: 'a' }, { serverId: 5, serverRev: 7, kind: 'held', serverSeenAt: 'b' }, { serverId: 6, serverRev: 9, kind: 'held', serverSeenAt: 'c' }]))
      .toMatchObject({ serverId: 5, serverRev: 7, serverSeenAt: 'b' });
    expect(chooseServerCopy([null, undefined])).toBeNull();
  });
});
