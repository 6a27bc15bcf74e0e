import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { isSafeExternalUrl } from '../../core/platform/safe-url';
import { ChatAttachment, ChatMessage, ChatRoom, ChatSection, ChatUser, OutboxStatus, RoomKind } from './chat-types';

/** The role names shown beside a colleague (a server's `role_display` wins). */
export const ROLE_LABELS: Record<string, string> = { admin: 'مدير', cashier: 'كاشير', waiter: 'قرسون', kitchen: 'مطبخ' };

export function roleLabel(role: string | undefined, display?: string): string {
  return display || (role ? ROLE_LABELS[role] ?? role : '');
}

/** The approval kinds the request form offers, in its order, and the labels of every known kind. */
export const REQUEST_KINDS = ['exceptional_discount', 'credit_override', 'sale_cancel', 'return_without_invoice', 'draft_approve', 'hr_advance', 'shift_variance', 'custom'] as const;
export const APPROVAL_KIND_LABELS: Record<string, string> = {
  exceptional_discount: 'خصم استثنائي', credit_override: 'تجاوز سقف دين الزبون', sale_cancel: 'إلغاء فاتورة بيع', return_without_invoice: 'مرتجع بلا فاتورة',
  draft_approve: 'اعتماد فاتورة معلّقة', hr_advance: 'سلفة موظف', shift_variance: 'تبرير فرق وردية', custom: 'طلب موافقة',
  draft_handoff: 'استلام/تسليم فاتورة معلّقة', kitchen_void: 'شطب صنف مطبخ', discount_override: 'تجاوز حد الخصم', below_cost: 'بيع تحت التكلفة',
  void_invoice: 'إلغاء فاتورة', credit_limit: 'تجاوز سقف الدين', expense_approval: 'اعتماد مصروف',
};

export function approvalKindLabel(kind: string | undefined | null): string {
  return (kind && APPROVAL_KIND_LABELS[kind]) || 'طلب موافقة';
}

export function approvalStatusLabel(status: string | undefined): string {
  switch (status) {
    case 'approved': return 'معتمد';
    case 'rejected': return 'مرفوض';
    case 'expired':
    case 'cancelled': return 'منتهي';
    default: return 'بانتظار القرار';
  }
}

/** The documents a card can name: label and the screen it opens. */
const ENTITY_TYPES: Record<string, { label: string; route: (id: string) => string }> = {
  sale: { label: 'فاتورة بيع', route: (id) => `/sales/${encodeURIComponent(id)}/edit` },
  purchase: { label: 'فاتورة شراء', route: (id) => `/purchases/${encodeURIComponent(id)}` },
  draft_sale: { label: 'فاتورة معلّقة', route: (id) => `/?draft=${encodeURIComponent(id)}` },
  client: { label: 'زبون', route: (id) => `/clients-page/${encodeURIComponent(id)}/statement` },
  supplier: { label: 'مورّد', route: (id) => `/suppliers/${encodeURIComponent(id)}/statement` },
  cheque: { label: 'شيك', route: () => '/accounting/cheques' },
  shift: { label: 'وردية', route: () => '/shifts' },
  stocktake: { label: 'جرد مخزون', route: () => '/inventory?tab=stocktakes' },
  radar_alert: { label: 'تنبيه رادار', route: () => '/radar' },
  online_order: { label: 'طلب أونلاين', route: () => '/online-orders' },
  expense: { label: 'مصروف', route: () => '/expenses' },
};
export const ENTITY_SEARCH_TYPES = Object.keys(ENTITY_TYPES);
export const CARD_HIDDEN = 'تفاصيل هذا المستند محجوبة لعدم توفّر الصلاحية.';

export function entityLabel(type: string | null | undefined): string {
  return (type && ENTITY_TYPES[type]?.label) || 'مستند';
}

/** An address from server data followed only as a path of this application: one leading "/", no scheme, no host. */
export function inAppPath(raw: unknown): string | null {
  if (typeof raw !== 'string') return null;
  const path = raw.trim();
  if (!path.startsWith('/') || path.startsWith('//') || path.startsWith('/\\') || /[\u0000-\u001f\\]/.test(path)) return null;
  return path;
}

/** Where a card opens: the known screen of its type, else its own in-app route; null when it may not open. */
export function entityRoute(card: { entity_type?: string | null; entity_id?: string | null; accessible?: boolean; route?: string | null }): string | null {
  if (card.accessible === false) return null;
  const known = card.entity_type ? ENTITY_TYPES[card.entity_type] : undefined;
  if (known && card.entity_id) return known.route(String(card.entity_id));
  return inAppPath(card.route);
}

const PREVIEW_MAX = 68;

/** The one-line preview of a message: whitespace collapsed, cut at 68 characters with "…". */
export function previewText(kind: string, body: string | null | undefined, attachmentKinds: readonly string[] = []): string {
  const text = (body ?? '').replace(/\s+/g, ' ').trim();
  const has = (k: string) => kind === k || attachmentKinds.includes(k);
  let out: string;
  if (kind === 'approval_request' || kind === 'approval') out = text ? `طلب موافقة: ${text}` : 'طلب موافقة فورية';
  else if (kind === 'shift_handover') out = text ? `تسليم وردية: ${text}` : 'ملخص تسليم وردية';
  else if (has('voice')) out = text ? `رسالة صوتية: ${text}` : 'رسالة صوتية';
  else if (has('image')) out = text || 'صورة مرفقة';
  else if (has('file')) out = text || 'ملف PDF مرفق';
  else if (kind === 'entity_card') out = text || 'بطاقة مستند مرفقة';
  else out = text || 'رسالة جديدة';
  const chars = [...out];
  return chars.length > PREVIEW_MAX ? `${chars.slice(0, PREVIEW_MAX - 1).join('')}…` : out;
}

const LATIN = /^[A-Za-z]$/;

/** Two letters for an avatar: from the name without a leading "#". */
export function initials(name: string | null | undefined): string {
  const words = (name ?? '').trim().replace(/^#+/, '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return 'م';
  if (words.length >= 2) {
    const a = [...words[0]][0];
    const b = [...words[1]][0];
    return LATIN.test(a) && LATIN.test(b) ? `${a}${b}`.toUpperCase() : `${a} ${b}`;
  }
  const chars = [...words[0]];
  if (chars.length >= 2 && chars.every((c) => LATIN.test(c))) return chars.slice(0, 2).join('').toUpperCase();
  return chars[0];
}

/** Before reconnection attempt n (0-based): min(1500 × 1.6^n, 30000) plus up to 15 % of it. */
export function reconnectDelayMs(attempt: number, random: number): number {
  const base = Math.min(1500 * 1.6 ** attempt, 30_000);
  return Math.round(base + base * 0.15 * random);
}

/** The shell's chat badge: each count only with its access. */
export function combinedBadge(c: { internal: number; support: number; company: number; canInternal: boolean; canSupport: boolean; canCompany: boolean }): number {
  const n = (v: number, on: boolean) => (on && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);
  return n(c.internal, c.canInternal) + n(c.support, c.canSupport) + n(c.company, c.canCompany);
}

/** The internal unread total: rooms not muted. */
export function internalUnread(rooms: readonly Pick<ChatRoom, 'unread_count' | 'is_muted'>[]): number {
  return rooms.reduce((sum, r) => sum + (r.is_muted ? 0 : Math.max(0, r.unread_count || 0)), 0);
}

export function typingText(names: readonly string[]): string {
  if (names.length === 0) return '';
  if (names.length === 1) return `${names[0]} يكتب الآن…`;
  return `${names.slice(0, 2).join('، ')} يكتبون الآن…`;
}

export const WAITING_FOR_CONNECTION = 'بانتظار عودة الاتصال';
export const SERVER_REFUSED = 'رفض الخادم الإرسال';
export const NO_CONNECTION = 'تعذّر الاتصال بالخادم';
export const UNKNOWN_CHANNEL = 'قناة غير مدعومة';

/** What a failed send makes of an outbox item: kept pending (will go again) or failed (needs the user). */
export function outboxOutcome(failure: { status?: number; detail?: unknown; message?: string } | null): { status: OutboxStatus; error: string } {
  const detail = typeof failure?.detail === 'string' && failure.detail.trim() ? failure.detail : null;
  if (failure?.status === undefined) return { status: 'pending', error: failure?.message || NO_CONNECTION };
  const s = failure.status;
  if (s === 0 || s === 429 || s >= 500) return { status: 'pending', error: detail ?? WAITING_FOR_CONNECTION };
  return { status: 'failed', error: detail ?? SERVER_REFUSED };
}

/** The section a room's kind opens in. */
export function sectionOf(kind: RoomKind | string): ChatSection {
  return kind === 'direct' ? 'dms' : kind === 'entity_thread' ? 'threads' : 'channels';
}

/**
 * Whether a message joins the previous one's group: same sender, same day, at most three minutes apart, neither a system
 * message. `instantOf` reads a creation time (a room's thread passes its cache of them).
 */
export function groupsWithPrevious(
  prev: { sender_id: unknown; kind: string; created_at: string } | undefined,
  cur: { sender_id: unknown; kind: string; created_at: string },
  dayOf: (iso: string) => string,
  instantOf: (iso: string) => number = Date.parse,
): boolean {
  if (!prev || prev.kind === 'system' || cur.kind === 'system' || String(prev.sender_id) !== String(cur.sender_id)) return false;
  const gap = instantOf(cur.created_at) - instantOf(prev.created_at);
  return dayOf(prev.created_at) === dayOf(cur.created_at) && gap >= 0 && gap <= 180_000;
}

/** Text for search: lower case, no diacritics, alef forms as one, "ة" as "ه", "ى" as "ي", "#" dropped, "_" as space, spaces collapsed. */
export function normalizeForSearch(text: string | null | undefined): string {
  return (text ?? '').toLowerCase()
    .replace(/[\u064B-\u065F\u0670]/g, '')
    .replace(/[أإآ]/g, 'ا').replace(/ة/g, 'ه').replace(/ى/g, 'ي')
    .replace(/#/g, '').replace(/_/g, ' ').replace(/\s+/g, ' ').trim();
}

export interface Recipient {
  key: string;
  type: 'room' | 'user';
  id: string;
  name: string;
  shortName: string;
  subtitle: string;
  online: boolean;
  roomId: string | null;
  activity: number;
}

const time = (iso: string | null | undefined) => {
  const t = iso ? Date.parse(iso) : NaN;
  return Number.isFinite(t) ? t : 0;
};
const arabic = (a: string, b: string) => a.localeCompare(b, 'ar');

export function shortChannelName(name: string): string {
  return name.replace(/^[#\s]+/, '').replace(/_/g, ' ').trim() || 'قناة';
}

/** The share window's channels: general first, then newest activity, then by name. */
export function channelRecipients(rooms: readonly ChatRoom[]): Recipient[] {
  return rooms.filter((r) => (r.kind === 'general' || r.kind === 'department') && !r.is_archived)
    .map((r) => ({
      key: `room:${r.id}`, type: 'room' as const, id: String(r.id), name: r.name, shortName: shortChannelName(r.name),
      subtitle: r.description || (r.kind === 'general' ? 'قناة عامة' : 'قناة قسم'), online: false, roomId: String(r.id), activity: time(r.last_message_at),
      general: r.kind === 'general',
    }))
    .sort((a, b) => Number(b.general) - Number(a.general) || b.activity - a.activity || arabic(a.name, b.name))
    .map(({ general: _, ...r }) => r);
}

/** The share window's colleagues: one per peer of a direct room (newest room), then every other user; under the restriction only admins. */
export function colleagueRecipients(
  rooms: readonly ChatRoom[], users: readonly ChatUser[], me: string, onlineIds: ReadonlySet<string>, adminsOnly: boolean,
): Recipient[] {
  const byPeer = new Map<string, Recipient>();
  const roleOf = new Map(users.map((u) => [String(u.id), u.role]));
  for (const r of rooms) {
    const peer = r.kind === 'direct' ? r.direct_peer : null;
    if (!peer || String(peer.id) === me) continue;
    const id = String(peer.id);
    if (adminsOnly && (peer.role ?? roleOf.get(id)) !== 'admin') continue;
    const entry: Recipient = { key: `user:${id}`, type: 'user', id, name: peer.full_name || peer.username, shortName: peer.full_name || peer.username,
      subtitle: roleLabel(peer.role), online: !!peer.is_online || onlineIds.has(id), roomId: String(r.id), activity: time(r.last_message_at) };
    const had = byPeer.get(id);
    if (!had || entry.activity > had.activity) byPeer.set(id, entry);
  }
  for (const u of users) {
    const id = String(u.id);
    if (id === me || byPeer.has(id) || (adminsOnly && u.role !== 'admin')) continue;
    byPeer.set(id, { key: `user:${id}`, type: 'user', id, name: u.full_name || u.username, shortName: u.full_name || u.username,
      subtitle: roleLabel(u.role, u.role_display), online: !!u.is_online || onlineIds.has(id), roomId: null, activity: 0 });
  }
  for (const e of byPeer.values()) if (!e.online) e.online = !!users.find((u) => String(u.id) === e.id)?.is_online;
  const rank = (e: Recipient) => Number(!!e.roomId || e.online);
  return [...byPeer.values()].sort((a, b) => rank(b) - rank(a) || b.activity - a.activity || Number(b.online) - Number(a.online)
    || Number(!!b.roomId) - Number(!!a.roomId) || arabic(a.name, b.name));
}

export function matchesRecipient(r: Recipient, query: string): boolean {
  const q = normalizeForSearch(query);
  return !q || [r.name, r.shortName, r.subtitle].some((t) => normalizeForSearch(t).includes(q));
}

/** The share result: the rooms sent to (each once) and how many recipients failed. */
export function shareResult(outcomes: readonly { roomId: string | null; sent: boolean }[]): { rooms: string[]; failed: number } {
  const rooms: string[] = [];
  let failed = 0;
  for (const o of outcomes) {
    if (!o.roomId || !o.sent) failed += 1;
    else if (!rooms.includes(o.roomId)) rooms.push(o.roomId);
  }
  return { rooms, failed };
}

/** The open room's messages with one more: a copy of the same id or client id replaced, kept in seq order. */
export function withMessage(list: readonly ChatMessage[], m: ChatMessage): ChatMessage[] {
  const rest = list.filter((x) => String(x.id) !== String(m.id) && !(m.client_msg_id && x.client_msg_id === m.client_msg_id));
  const last = rest[rest.length - 1];
  // A new message usually comes last: no sort needed then.
  if (!last || last.seq <= m.seq) return [...rest, m];
  return [...rest, m].sort((a, b) => a.seq - b.seq);
}

/**
 * Where an attachment is fetched from (always through the page's HTTP client,
 * which gives the token to the shop's own API only): an absolute
 * `download_url` only when it is safe to open, a relative one below the API
 * base with a leading "api" segment dropped, else the chat's download path.
 */
export function attachmentAddress(a: Pick<ChatAttachment, 'id' | 'download_url'>, scope: 'room' | 'support'): string | null {
  const raw = typeof a.download_url === 'string' ? a.download_url.trim() : '';
  if (/^[a-z][a-z0-9+.-]*:/i.test(raw) || raw.startsWith('//')) return isSafeExternalUrl(raw) ? raw : null;
  if (raw) return apiUrl(API_PREFIX, raw.replace(/^\/+/, '').replace(/^api\//, ''));
  const base = scope === 'support' ? 'chat/support/attachments' : 'chat/attachments';
  return apiUrl(API_PREFIX, `${base}/${encodeURIComponent(String(a.id))}/download/`);
}
