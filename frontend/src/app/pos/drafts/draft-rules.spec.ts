import { HttpErrorResponse } from '@angular/common/http';
import { describe, expect, it } from 'vitest';
import { DEFAULT_HELD_POLICY } from '../../core/settings/held-policy';
import { KESTO_DEVICE_ID_KEY, kestoDeviceId } from '../../offline/queue/kesto-device-id';
import { Draft } from './draft';
import { draftBadges, openedRecently } from './draft-badges';
import { DraftError, toDraftError } from './draft-error';
import { DraftNotifier } from './draft-notifications';
import { snapshotFingerprint } from './held-snapshot';
import { overwrittenRev, revisionDiff } from './history-diff';
import { reservationMessage } from './reservation-message';
import { reservedFor } from './reservations';
import { approvalVerdict, readOnlyReasonOf, renewalSeconds, sessionNews } from './session-rules';

const draft = (over: Partial<Draft> = {}): Draft => ({
  id: 'dr-1', number: 7, kind: 'draft', client: null, client_name: 'زبون نقدي', total: '10.00', head_rev: 2,
  payload: { lines: [] } as unknown as Draft['payload'], ...over,
});

describe('snapshot fingerprints', () => {
  const base = { client_id: 'cash', lines: [{ product_id: 1, quantity: 2, price: '4.50' }], discount: 0, notes: '' };

  it('ignore the total, ids, stamps, kind and base revision, and key order', () => {
    const other = {
      notes: '', discount: 0, lines: [{ price: '4.50', quantity: 2, product_id: 1 }], client_id: 'cash', total: '99.00', id: 5, created_at: 1,
      updated_at: 2, client_uuid: 'x', server_id: 's', server_seen_at: 'y', kind: 'held', base_rev: 3, gone: undefined,
    };
    expect(snapshotFingerprint(other)).toBe(snapshotFingerprint(base));
  });

  it.each<[string, object]>([
    ['a quantity', { lines: [{ product_id: 1, quantity: 3, price: '4.50' }] }],
    ['a line order', { lines: [{ product_id: 2 }, { product_id: 1 }] }],
    ['a nested total', { lines: [{ product_id: 1, quantity: 2, price: '4.50', total: '9.00' }] }],
    ['a note', { notes: 'x' }],
  ])('see %s', (_, change) => {
    expect(snapshotFingerprint({ ...base, ...change })).not.toBe(snapshotFingerprint(base));
  });

  it('write an undefined inside an array as null', () => {
    expect(snapshotFingerprint({ a: [undefined, 1] })).toBe('{"a":[null,1]}');
  });
});

describe('draft errors', () => {
  const http = (status: number, error: unknown) => new HttpErrorResponse({ status, error });
  const current = draft({ head_rev: 4 });

  it.each<[string, unknown, Partial<DraftError> & { current?: Draft | null }]>([
    ['no connection', http(0, null), { message: 'لا اتصال بالخادم', offline: true, code: 'offline', status: 0, current: null }],
    ['400 with detail', http(400, { detail: 'نسخة غير معروفة', code: 'unknown_rev' }), { message: 'نسخة غير معروفة', code: 'unknown_rev', offline: false, current: null }],
    ['409 with current', http(409, { detail: 'اعتُمدت', code: 'approved', draft: current }), { message: 'اعتُمدت', code: 'approved', current }],
    ['409 without detail', http(409, { draft: current }), { message: 'تغيّرت الفاتورة على الخادم', code: '', current }],
    ['423 without current', http(423, { detail: 'مقفلة' }), { message: 'مقفلة', status: 423, current: null }],
    ['404 with a text body', http(404, 'Not found'), { message: 'تغيّرت الفاتورة على الخادم', status: 404 }],
  ])('%s', (_, error, expected) => {
    const e = toDraftError(error);
    expect(e).toBeInstanceOf(DraftError);
    expect(e).toMatchObject(expected);
  });

  it('pass other failures through unchanged', () => {
    const e500 = http(500, { detail: 'x' });
    expect(toDraftError(e500)).toBe(e500);
    const plain = new Error('boom');
    expect(toDraftError(plain)).toBe(plain);
  });
});

describe('reservations', () => {
  const rows = [
    { id: 'a', number: 3, client_name: 'سارة', kind: 'draft' as const, lines: [{ product_id: 10, quantity: 2, factor: 12 }, { product_id: 11, quantity: '1', factor: '1' }] },
    { id: 'b', number: 4, client_name: '', kind: 'held' as const, lines: [{ product_id: 10, quantity: 1.5, factor: 1 }] },
    { id: 'c', number: 5, client_name: 'x', kind: 'held' as const, lines: [{ product_id: 'gone', quantity: 9, factor: 1 }] },
  ];

  it.each<[string, { draft: 'none' | 'warn' | 'block'; held: 'none' | 'warn' }, string | null, number, string, string[]]>([
    ['both kinds warn', { draft: 'warn', held: 'warn' }, null, 25.5, 'warn', ['3', '4']],
    ['the draft on screen is left out', { draft: 'warn', held: 'warn' }, 'a', 1.5, 'warn', ['4']],
    ['held rows off', { draft: 'block', held: 'none' }, null, 24, 'block', ['3']],
    ['a blocking policy with only a held row warns', { draft: 'block', held: 'warn' }, 'a', 1.5, 'warn', ['4']],
    ['nothing counted', { draft: 'none', held: 'none' }, null, 0, 'none', []],
  ])('%s', (_, modes, exclude, quantity, mode, numbers) => {
    const r = reservedFor(rows, modes, 10, exclude);
    expect(r.quantity).toBe(quantity);
    expect(r.mode).toBe(mode);
    expect(r.drafts.map((d) => String(d.number))).toEqual(numbers);
  });

  it('a product no draft holds (or one that no longer exists) is free', () => {
    expect(reservedFor(rows, { draft: 'block', held: 'warn' }, 999, null)).toEqual({ quantity: 0, mode: 'none', drafts: [] });
  });

  it('names the reserving drafts and what is left', () => {
    const r = reservedFor(rows, { draft: 'warn', held: 'warn' }, 10, null);
    expect(reservationMessage('قهوة', r, 30 - r.quantity)).toBe('من «قهوة» 25.5 محجوزة في المؤقتة 3 (سارة)، المعلّقة 4 — يبقى لغيرها 4.5');
    expect(reservationMessage('قهوة', r, -2)).toMatch(/يبقى لغيرها 0$/);
  });
});

describe('session rules', () => {
  it.each<[string, Partial<Draft>, 'free' | 'single_editor' | 'owner_only', string]>([
    ['locked', { is_locked: true, lease: { mine: false, holder_name: 'ليلى' } }, 'single_editor', 'أُقفلت بعد طباعتها أو إرسالها للزبون'],
    ['someone else\'s lease', { lease: { mine: false, holder_name: 'ليلى الكاشير' } }, 'single_editor', 'يكملها ليلى الكاشير الآن'],
    ['owner only', { assigned_to_name: 'منى', created_by_name: 'سامر' }, 'owner_only', 'لصاحبها منى'],
    ['owner only, unassigned', { created_by_name: 'سامر' }, 'owner_only', 'لصاحبها سامر'],
    ['anything else', {}, 'free', 'للقراءة'],
  ])('read-only reason: %s', (_, over, mode, text) => {
    expect(readOnlyReasonOf(draft(over), mode)).toBe(text);
  });

  it.each<[string, number, number | null]>([['free', 120, null], ['single_editor', 120, 60], ['single_editor', 30, 15], ['owner_only', 15, 10], ['single_editor', 45, 22]])(
    'renewal under %s with a %i s lease', (mode, seconds, every) => {
      expect(renewalSeconds({ edit_mode: mode as 'free', edit_lease_seconds: seconds })).toBe(every);
    });

  it('news: the lease lost, a conflict, an approval', () => {
    const before = draft({ lease: { mine: true, holder_name: 'أنا' } });
    const after = draft({ lease: { mine: false, holder_name: 'ليلى' }, has_conflict: true, approved_at: 'now', approved_by_name: 'سامر', approved_sale_serial: 'INV-2026-00003' });
    expect(sessionNews(before, after)).toEqual([
      'استلمها ليلى — الشاشة الآن للقراءة', 'عدّلها غيرك في الوقت نفسه — فيها الآن تعديلان، احسمهما من الشريط', 'اعتمدها سامر — INV-2026-00003',
    ]);
    expect(sessionNews(after, after)).toEqual([]);
  });

  it.each<[string, Partial<Draft>, object, string, string | null]>([
    ['no approval right', { can: { approve: false }, has_conflict: true }, {}, 'block', 'اعتماد هذه الفاتورة لمن له صلاحية الاعتماد بحسب سياسة المحل'],
    ['a conflict, blocked', { has_conflict: true }, { approve_with_conflict: 'block' }, 'block', 'فيها تعديلان متعارضان لم يُحسما بعد — احسمه أوّلاً'],
    ['a conflict, asked', { has_conflict: true }, { approve_with_conflict: 'warn' }, 'ask', 'فيها تعديلان متعارضان لم يُحسما بعد. اعتمد نسختك؟'],
    ['someone editing, blocked', { lease: { mine: false, holder_name: '' } }, { approve_while_editing: 'block' }, 'block', 'زميلك يعدّلها الآن — انتظر حتى يتركها'],
    ['someone editing, asked', { lease: { mine: false, holder_name: 'ليلى' } }, { approve_while_editing: 'warn' }, 'ask', 'ليلى يعدّلها الآن. اعتمد نسختك؟'],
    ['someone editing, allowed', { lease: { mine: false, holder_name: 'ليلى' } }, { approve_while_editing: 'allow' }, 'allow', null],
    ['my own lease', { lease: { mine: true, holder_name: 'أنا' } }, { approve_while_editing: 'block' }, 'allow', null],
  ])('approval: %s', (_, over, policy, kind, text) => {
    const v = approvalVerdict(draft(over), { ...DEFAULT_HELD_POLICY, ...policy });
    expect(v.kind).toBe(kind);
    if (text) expect(v).toMatchObject({ text });
  });
});

describe('notifications', () => {
  const now = Date.parse('2026-12-26T10:00:00Z');
  const at = (secondsAgo: number) => new Date(now - secondsAgo * 1000).toISOString();
  const ctx = (over = {}) => ({ userId: 1, manager: false, policy: DEFAULT_HELD_POLICY, now, ...over });

  it('tell the owner once per event, never of their own, and not of an old event on first sight', () => {
    const n = new DraftNotifier();
    const mine = draft({ created_by: 1, last_event: 'approved', last_event_by: 2, last_event_by_name: 'ليلى', last_event_at: at(10) });
    expect(n.check(mine, ctx())).toBe('ليلى اعتمد المؤقتة 7');
    expect(n.check(mine, ctx())).toBeNull();
    expect(n.check({ ...mine, last_event_by: 1, last_event_at: at(5) }, ctx())).toBeNull();
    expect(new DraftNotifier().check({ ...mine, last_event_at: at(121) }, ctx())).toBeNull();
  });

  it.each<[string, Partial<Draft>, object, string | null]>([
    ['an edit the owner does not follow', { created_by: 1, last_event: 'edited' }, {}, null],
    ['an overwrite counts as an edit', { created_by: 1, last_event: 'overwritten' }, { policy: { ...DEFAULT_HELD_POLICY, notify_owner_on: ['edited'] } }, 'ليلى عدّل المؤقتة 7'],
    ['an overwrite, for a manager', { created_by: 9, last_event: 'overwritten', last_event_note: 'فوق النسخة 2' }, { manager: true, policy: { ...DEFAULT_HELD_POLICY, notify_managers_on: ['conflict'] } }, 'كُتب فوق تعديل في المؤقتة 7 — فوق النسخة 2'],
    ['the assignee, not the creator', { created_by: 1, assigned_to: 5, last_event: 'deleted' }, {}, null],
    ['a double approval', { created_by: 9, last_event: 'double_approval', last_event_note: 'INV-1' }, { manager: true }, 'اعتمادٌ مزدوج لـالمؤقتة 7: INV-1'],
    ['a held invoice without a number', { kind: 'held', number: null, created_by: 1, last_event: 'taken_over', last_event_by_name: '' }, {}, 'زميلك استلم الفاتورة'],
  ])('%s', (_, over, c, text) => {
    const d = draft({ last_event_by: 2, last_event_by_name: 'ليلى', last_event_at: at(3), ...over });
    expect(new DraftNotifier().check(d, ctx(c))).toBe(text);
  });
});

describe('the drafts\' device id', () => {
  const storage = () => {
    const m = new Map<string, string>();
    return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), m } as unknown as Storage & { m: Map<string, string> };
  };

  it('is made once and kept', () => {
    const s = storage();
    expect(kestoDeviceId(() => s, () => 'u-1')).toBe('u-1');
    expect(kestoDeviceId(() => s, () => 'u-2')).toBe('u-1');
    expect((s as unknown as { m: Map<string, string> }).m.get(KESTO_DEVICE_ID_KEY)).toBe('u-1');
  });

  it.each<[string, () => Storage | null]>([
    ['no storage', () => null],
    ['a storage that throws', () => { throw new Error('SecurityError'); }],
    ['a storage that keeps nothing', () => ({ getItem: () => null, setItem: () => undefined }) as unknown as Storage],
  ])('is "web" with %s', (_, s) => {
    expect(kestoDeviceId(s, () => 'u-1')).toBe('web');
  });
});

describe('badges', () => {
  const texts = (over: Partial<Draft>, ctx: { userId: number; readOnlyOnTill?: boolean } = { userId: 1 }) => draftBadges(draft(over), ctx).map((b) => b.text);

  it('come in their order', () => {
    expect(texts({
      last_event: 'overwritten', has_conflict: true, is_stale: true, is_locked: true, proforma_rev: 2, is_private: true, assigned_to: 1,
      assigned_by_name: 'سامر', branched_from_number: 3, branch_origin_approved: true, lease: { mine: false, holder_name: 'ليلى' },
      takeover_requested_at: 'x', archived_at: 'y', is_deleted: true, delete_reason: 'طلب الزبون الإلغاء',
    })).toEqual([
      'كُتب فوق تعديل', 'فيها تعديلان', 'متروكة', 'مقفلة بعد الطباعة', 'خاصّة بك', 'سُلّمت إليك من سامر', 'فرعٌ من 3 (أصلها اعتُمد)', 'يكملها ليلى الآن',
      'زميلك يطلب استلامها', 'مؤرشفة', 'حُذفت: طلب الزبون الإلغاء',
    ]);
  });

  it.each<[string, Partial<Draft>, object, string[]]>([
    ['the customer saw this revision', { proforma_rev: 2 }, {}, ['رآها الزبون']],
    ['the customer saw an older one', { proforma_rev: 1 }, {}, []],
    ['handed to someone else', { assigned_to: 4, assigned_to_name: 'منى' }, {}, ['سُلّمت إلى منى']],
    ['the holder on a read-only till', { lease: { mine: false, holder_name: 'ليلى' } }, { readOnlyOnTill: true }, []],
    ['my own lease', { lease: { mine: true, holder_name: 'أنا' } }, {}, []],
    ['deleted without a reason', { is_deleted: true }, {}, ['محذوفة']],
  ])('%s', (_, over, ctx, expected) => {
    expect(texts(over, { userId: 1, ...ctx })).toEqual(expected);
  });

  it('someone has it open for two hours after opening it', () => {
    const now = Date.parse('2026-12-26T10:00:00Z');
    expect(openedRecently({ opened_at: '2026-12-26T08:00:01Z', opened_by_name: 'ليلى' }, now)).toBe(true);
    expect(openedRecently({ opened_at: '2026-12-26T08:00:00Z', opened_by_name: 'ليلى' }, now)).toBe(false);
    expect(openedRecently({ opened_at: '2026-12-26T09:00:00Z', opened_by_name: '' }, now)).toBe(false);
  });
});

describe('history', () => {
  const l = (id: number, name: string, quantity: number, price = '1.00') => ({ product_id: id, product_name: name, quantity, price, total: price });

  it('tells a revision from the current payload line by line', () => {
    expect(revisionDiff({ lines: [l(1, 'قهوة', 2), l(2, 'شاي', 1, '3.50'), l(4, 'ماء', 6)] }, { lines: [l(1, 'قهوة', 1), l(2, 'شاي', 1), l(3, 'حليب', 1)] }))
      .toEqual(['قهوة: 1 → 2', 'شاي: 1 → 1 بسعر 3.50', '+ ماء × 6', '− حليب']);
    expect(revisionDiff({ lines: [l(1, 'قهوة', 2)] }, { lines: [l(1, 'قهوة', 2)] })).toEqual([]);
  });

  it.each<[object, number | null]>([
    [{ overwrote_rev: 3, note: '(النسخة 5)' }, 3], [{ overwrote_rev: null, note: 'كتب فوق (النسخة 5)' }, 5], [{ note: 'بلا رقم' }, null],
  ])('the overwritten revision of %o', (r, rev) => {
    expect(overwrittenRev(r)).toBe(rev);
  });
});
