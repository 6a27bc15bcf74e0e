import { describe, expect, it } from 'vitest';
import {
  approvalKindLabel, attachmentAddress, channelRecipients, colleagueRecipients, combinedBadge, entityRoute, groupsWithPrevious, inAppPath, initials,
  matchesRecipient, normalizeForSearch, outboxOutcome, previewText, reconnectDelayMs, shareResult, typingText, withMessage,
} from './chat-rules';
import { ChatRoom, ChatUser } from './chat-types';

describe('chat rules', () => {
  it.each<[string, string, string[], string]>([
    ['text', '  مرحبا\n  بكم ', [], 'مرحبا بكم'],
    ['text', '', [], 'رسالة جديدة'],
    ['approval_request', 'خصم', [], 'طلب موافقة: خصم'],
    ['approval', '', [], 'طلب موافقة فورية'],
    ['shift_handover', '', [], 'ملخص تسليم وردية'],
    ['voice', '', ['voice'], 'رسالة صوتية'],
    ['voice', 'اسمع', ['voice'], 'رسالة صوتية: اسمع'],
    ['image', '', ['image'], 'صورة مرفقة'],
    ['file', '', ['file'], 'ملف PDF مرفق'],
    ['entity_card', '', [], 'بطاقة مستند مرفقة'],
    ['text', 'ا'.repeat(80), [], `${'ا'.repeat(67)}…`],
  ])('preview of %s %j', (kind, body, kinds, out) => {
    expect(previewText(kind, body, kinds)).toBe(out);
  });

  it.each<[string, string]>([
    ['ليلى الكاشير', 'ل ا'], ['sam ali', 'SA'], ['#عام', 'ع'], ['ab', 'AB'], ['a', 'a'], ['', 'م'], ['  ', 'م'], ['سامر', 'س'], ['Sam علي', 'S ع'],
  ])('initials of %j', (name, out) => {
    expect(initials(name)).toBe(out);
  });

  it('reconnect delays grow by 1.6 up to 30 s, plus up to 15 %', () => {
    expect([0, 1, 2, 3].map((n) => reconnectDelayMs(n, 0))).toEqual([1500, 2400, 3840, 6144]);
    expect(reconnectDelayMs(20, 0)).toBe(30_000);
    expect(reconnectDelayMs(0, 1)).toBe(1725);
    expect(reconnectDelayMs(20, 0.999)).toBe(34_496);
  });

  it.each([
    [{ internal: 3, support: 2, company: 1, canInternal: true, canSupport: true, canCompany: true }, 6],
    [{ internal: 3, support: 2, company: 1, canInternal: true, canSupport: false, canCompany: false }, 3],
    [{ internal: 3, support: 2, company: 1, canInternal: false, canSupport: true, canCompany: true }, 3],
    [{ internal: -2, support: NaN, company: 0, canInternal: true, canSupport: true, canCompany: true }, 0],
  ])('combined badge %j', (c, n) => {
    expect(combinedBadge(c)).toBe(n);
  });

  it.each<[{ status?: number; detail?: unknown; message?: string } | null, string, string]>([
    [{ status: 0 }, 'pending', 'بانتظار عودة الاتصال'],
    [{ status: 429, detail: 'تمهل' }, 'pending', 'تمهل'],
    [{ status: 503 }, 'pending', 'بانتظار عودة الاتصال'],
    [{ status: 400, detail: 'الغرفة مؤرشفة' }, 'failed', 'الغرفة مؤرشفة'],
    [{ status: 403 }, 'failed', 'رفض الخادم الإرسال'],
    [{ message: 'boom' }, 'pending', 'boom'],
    [null, 'pending', 'تعذّر الاتصال بالخادم'],
  ])('outbox outcome of %j', (failure, status, error) => {
    expect(outboxOutcome(failure)).toEqual({ status, error });
  });

  it.each<[unknown, string | null]>([
    ['/shifts', '/shifts'], ['//evil.test/x', null], ['https://evil.test', null], ['javascript:alert(1)', null], ['/\\evil', null], ['shifts', null], [5, null],
  ])('in-app path %j', (raw, out) => {
    expect(inAppPath(raw)).toBe(out);
  });

  it('cards open their type\'s screen, else their own in-app route, never when hidden', () => {
    expect(entityRoute({ entity_type: 'sale', entity_id: '7', accessible: true })).toBe('/sales/7/edit');
    expect(entityRoute({ entity_type: 'thing', entity_id: '7', route: 'https://x.test/' })).toBeNull();
    expect(entityRoute({ entity_type: 'thing', entity_id: '7', route: '/thing/7' })).toBe('/thing/7');
    expect(entityRoute({ entity_type: 'sale', entity_id: '7', accessible: false })).toBeNull();
    expect(approvalKindLabel('kitchen_void')).toBe('شطب صنف مطبخ');
    expect(approvalKindLabel('weird')).toBe('طلب موافقة');
  });

  it('typing notices', () => {
    expect(typingText(['ليلى'])).toBe('ليلى يكتب الآن…');
    expect(typingText(['ليلى', 'سامر', 'منى'])).toBe('ليلى، سامر يكتبون الآن…');
  });

  it('groups messages of one sender within three minutes of one day', () => {
    const day = (iso: string) => iso.slice(0, 10);
    const m = (sender: number, at: string, kind = 'text') => ({ sender_id: sender, kind, created_at: at });
    expect(groupsWithPrevious(m(1, '2026-01-01T10:00:00Z'), m(1, '2026-01-01T10:03:00Z'), day)).toBe(true);
    expect(groupsWithPrevious(m(1, '2026-01-01T10:00:00Z'), m(1, '2026-01-01T10:03:01Z'), day)).toBe(false);
    expect(groupsWithPrevious(m(1, '2026-01-01T10:00:00Z'), m(2, '2026-01-01T10:01:00Z'), day)).toBe(false);
    expect(groupsWithPrevious(m(1, '2026-01-01T23:59:00Z'), m(1, '2026-01-02T00:00:30Z'), day)).toBe(false);
    expect(groupsWithPrevious(m(1, '2026-01-01T10:00:00Z', 'system'), m(1, '2026-01-01T10:01:00Z'), day)).toBe(false);
    // The thread's cache of creation times decides the gap: 10:00 and 10:03:01 read as 10:00 and 10:02.
    const cached = new Map([['2026-01-01T10:00:00Z', 0], ['2026-01-01T10:03:01Z', 120_000]]);
    const read = (iso: string) => cached.get(iso) ?? NaN;
    expect(groupsWithPrevious(m(1, '2026-01-01T10:00:00Z'), m(1, '2026-01-01T10:03:01Z'), day, read)).toBe(true);
  });

  it('normalises text for search', () => {
    expect(normalizeForSearch('  #المستودع_والتوريد ')).toBe('المستودع والتوريد');
    expect(normalizeForSearch('إدارةُ آمنة مستشفى')).toBe('اداره امنه مستشفي');
  });

  const room = (id: number, kind: ChatRoom['kind'], extra: Partial<ChatRoom> = {}): ChatRoom =>
    ({ id, kind, name: `r${id}`, last_message_seq: 0, last_read_seq: 0, unread_count: 0, ...extra });

  it('orders channels: general first, then newest, then by name; archived and direct left out', () => {
    const rooms = [
      room(1, 'department', { name: 'ب', last_message_at: '2026-01-01T10:00:00Z' }),
      room(2, 'department', { name: 'أ', last_message_at: '2026-01-01T10:00:00Z' }),
      room(3, 'general', { name: '#عام', last_message_at: '2025-01-01T10:00:00Z' }),
      room(4, 'department', { name: 'ج', last_message_at: '2026-02-01T10:00:00Z' }),
      room(5, 'department', { is_archived: true }),
      room(6, 'direct'),
    ];
    const out = channelRecipients(rooms);
    expect(out.map((r) => r.id)).toEqual(['3', '4', '2', '1']);
    expect(out[0]).toMatchObject({ shortName: 'عام', subtitle: 'قناة عامة' });
  });

  it('folds colleagues: one entry per peer (newest room), then users without a room; admins only under the restriction', () => {
    const peer = (id: number, role = 'cashier') => ({ id, full_name: `u${id}`, username: `u${id}`, role });
    const rooms = [
      room(10, 'direct', { direct_peer: peer(2), last_message_at: '2026-01-01T10:00:00Z' }),
      room(11, 'direct', { direct_peer: peer(2), last_message_at: '2026-01-02T10:00:00Z' }),
      room(12, 'direct', { direct_peer: peer(1, 'admin'), last_message_at: '2025-01-01T10:00:00Z' }),
    ];
    const users: ChatUser[] = [peer(1, 'admin'), peer(2), peer(3), peer(4), peer(9)].map((u) => ({ ...u }));
    const out = colleagueRecipients(rooms, users, '9', new Set(['4']), false);
    expect(out.map((r) => [r.id, r.roomId])).toEqual([['2', '11'], ['1', '12'], ['4', null], ['3', null]]);
    expect(colleagueRecipients(rooms, users, '9', new Set(), true).map((r) => r.id)).toEqual(['1']);
    expect(matchesRecipient(out[0], 'U2')).toBe(true);
  });

  it('counts a share: each room once; a recipient without a room or with a failed send is a failure', () => {
    expect(shareResult([{ roomId: '1', sent: true }, { roomId: '1', sent: true }, { roomId: null, sent: false }, { roomId: '2', sent: false }]))
      .toEqual({ rooms: ['1'], failed: 2 });
  });

  it('appends a message once: the server\'s copy replaces the one of the same client id, order by seq', () => {
    const m = (id: number | string, seq: number, cid: string) => ({ id, seq, client_msg_id: cid, room_id: 1, sender_id: 1, sender_name: '', kind: 'text', body: '', created_at: '' });
    const list = [m(1, 1, 'a'), m(2, 2, 'b')];
    expect(withMessage(list, m(3, 3, 'c')).map((x) => x.id)).toEqual([1, 2, 3]);
    expect(withMessage(list, m(9, 2, 'b')).map((x) => x.id)).toEqual([1, 9]);
    expect(withMessage([m(1, 1, 'a'), m(3, 3, 'c')], m(2, 2, 'b')).map((x) => x.id)).toEqual([1, 2, 3]);
  });

  it.each<[string | null | undefined, 'room' | 'support', string | null]>([
    [undefined, 'room', '/api/chat/attachments/7/download/'],
    [null, 'support', '/api/chat/support/attachments/7/download/'],
    ['/api/chat/attachments/7/download/', 'room', '/api/chat/attachments/7/download/'],
    ['media/chat/7.webp', 'room', '/api/media/chat/7.webp'],
    ['https://files.example.test/7.webp', 'room', 'https://files.example.test/7.webp'],
    ['http://evil.example.test/7.webp', 'room', null],
    ['javascript:alert(1)', 'room', null],
    ['//evil.example.test/x', 'room', null],
  ])('attachment %j (%s) is fetched from %j', (url, scope, out) => {
    expect(attachmentAddress({ id: 7, download_url: url }, scope)).toBe(out);
  });
});
