import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, computed, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { isDesktop } from '../../core/platform/desktop-mode';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { RequestErrorLog } from '../../core/session/request-error-log';
import { ShopHostService } from '../../core/session/shop-host.service';
import { shopScopedKey } from '../../core/session/shop-host';
import { isOfflineToken } from '../../core/session/user';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { scrubTelemetryString, scrubTelemetryValue } from '../../core/telemetry/scrub';
import { NoticeService } from '../../core/notices/notice.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { ChatLauncherService } from './chat-launcher.service';
import { ATTACH_FAILED_ROOM, ATTACH_FAILED_SUPPORT } from './chat-media';
import { ChatOutbox, OUTBOX_KEY } from './chat-outbox';
import {
  approvalKindLabel, attachmentAddress, combinedBadge, initials, internalUnread, previewText, sectionOf, shareResult, withMessage,
} from './chat-rules';
import { ChatSocketClient, SocketLike } from './chat-socket-client';
import {
  Approval, ChatAttachment, ChatMessage, ChatRoom, ChatSection, ChatUser, CompanyMessage, CompanyRoom, OutboxItem, ShareCard,
  SocketStatus, SupportMessage, SupportStatus, SupportThread,
} from './chat-types';

type Rec = Record<string, unknown>;
const TYPING_MS = 4_000;
const PREVIEW_MAX = 120;

/** A plain list, or the `results` of a paged answer. */
function listOf<T>(v: unknown): T[] {
  if (Array.isArray(v)) return v as T[];
  const r = (v as Rec | null)?.['results'];
  return Array.isArray(r) ? (r as T[]) : [];
}

/** The multipart form of an attachment, with a fresh client id (attachments do not go through the outbox). */
function attachmentForm(kind: string, file: Blob, o: { name: string; body?: string; durationSec?: number }): FormData {
  const form = new FormData();
  form.set('kind', kind);
  form.set('body', o.body ?? '');
  form.set('client_uuid', uuidV4());
  form.set('file', file, o.name);
  if (o.durationSec) form.set('duration_sec', String(o.durationSec));
  return form;
}

/** The client ids the server's messages carry, for reconciling the outbox. */
function clientIds(list: readonly { client_msg_id?: string | null; client_uuid?: string | null }[]): Set<string> {
  return new Set(list.flatMap((m) => [m.client_msg_id, m.client_uuid].filter((x): x is string => !!x)));
}

const same = (a: unknown, b: unknown) => a !== null && a !== undefined && String(a) === String(b);
const detailOf = (e: unknown): string | null => {
  const d = (e as HttpErrorResponse)?.error?.detail;
  return typeof d === 'string' && d.trim() ? d : null;
};

/** One recipient of a share: a room, or a colleague whose direct room is opened. */
export type ShareRecipient = { type: 'room'; id: string } | { type: 'user'; id: string };

/**
 * The whole chat: rooms and their messages, the socket, the outbox,
 * approvals, company rooms and support threads, as signals the screens read.
 */
@Injectable({ providedIn: 'root' })
export class ChatService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly host = inject(ShopHostService);
  private readonly launcher = inject(ChatLauncherService);
  private readonly notices = inject(NoticeService);
  private readonly errors = inject(RequestErrorLog);
  private readonly router = inject(Router);
  private readonly store = inject(LOCAL_STORE);
  private client: ChatSocketClient | null = null;
  private started = false;
  private readonly typingTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly downloads = new Map<string, Promise<string>>();
  private readonly objectUrls = new Map<string, string>();
  private lastTypingSent = 0;

  readonly rooms = signal<ChatRoom[]>([]);
  readonly activeRoomId = signal<string | null>(null);
  readonly serverMessages = signal<ChatMessage[]>([]);
  readonly pendingApprovalsCount = signal(0);
  readonly onlineUserIds = signal<ReadonlySet<string>>(new Set());
  readonly typing = signal<Record<string, string[]>>({});
  readonly wsStatus = signal<SocketStatus>('disconnected');
  readonly users = signal<ChatUser[]>([]);
  readonly approvals = signal<Approval[]>([]);
  readonly companyRooms = signal<CompanyRoom[]>([]);
  readonly activeCompanyRoomId = signal<string | null>(null);
  readonly companyMessages = signal<CompanyMessage[]>([]);
  readonly supportStatus = signal<SupportStatus | null>(null);
  readonly threads = signal<SupportThread[]>([]);
  readonly activeThreadId = signal<string | null>(null);
  readonly supportServerMessages = signal<SupportMessage[]>([]);
  readonly outboxItems = signal<OutboxItem[]>([]);
  readonly supportUnread = signal(0);
  readonly companyUnread = signal(0);

  readonly activeRoom = computed(() => this.rooms().find((r) => same(r.id, this.activeRoomId())) ?? null);
  readonly totalUnread = computed(() => internalUnread(this.rooms()));
  readonly me = computed(() => {
    const u = this.auth.currentUser();
    return u ? String(u.id) : null;
  });
  private readonly myName = computed(() => {
    const u = this.auth.currentUser();
    return u?.full_name || u?.username || 'أنا';
  });
  /** The open room's messages: the server's, then this user's unsent ones. */
  readonly messages = computed(() => {
    const id = this.activeRoomId();
    const local = this.outboxItems().filter((i) => i.channel === 'room' && i.target_id === id && i.user_id === this.me());
    return [...this.serverMessages(), ...local.map((i) => this.localMessage(i))];
  });
  readonly supportMessages = computed(() => {
    const id = this.activeThreadId();
    const local = this.outboxItems().filter((i) => i.channel === 'support' && i.target_id === id && i.user_id === this.me());
    return [...this.supportServerMessages(), ...local.map((i): SupportMessage => ({
      id: `local-${i.client_msg_id}`, thread_id: i.target_id, seq: Number.MAX_SAFE_INTEGER, client_msg_id: i.client_msg_id, sender_type: 'tenant_user',
      sender_name: this.myName(), body: i.body, created_at: i.created_at, local: i.status === 'failed' ? 'failed' : 'pending', error: i.error ?? undefined,
    }))];
  });

  readonly outbox = new ChatOutbox({
    store: this.store,
    key: () => shopScopedKey(OUTBOX_KEY, this.store),
    userId: () => this.me(),
    online: () => this.reach.isOnline(),
    lock: (fn) => {
      const locks = globalThis.navigator?.locks;
      const name = shopScopedKey('kesto_chat_outbox_flush', this.store);
      return locks ? (locks.request(name, fn) as Promise<Awaited<ReturnType<typeof fn>>>) : fn();
    },
    send: (item) => this.sendItem(item),
    sent: (item, message) => this.onSent(item, message),
    changed: (items) => this.outboxItems.set(items),
    uuid: uuidV4,
  });

  constructor() {
    this.outboxItems.set(this.outbox.items());
    // Another tab changed the outbox.
    globalThis.addEventListener?.('storage', (e: StorageEvent) => {
      if (e.key === shopScopedKey(OUTBOX_KEY, this.store)) this.outboxItems.set(this.outbox.items());
    });
    effect(() => {
      const badge = combinedBadge({
        internal: this.totalUnread(), support: this.supportUnread(), company: this.companyUnread(),
        canInternal: this.launcher.canAccessInternalChat(), canSupport: this.launcher.canAccessSupportChat(), canCompany: this.launcher.canAccessCompanyChat(),
      });
      this.launcher.combinedUnreadBadge.set(badge);
    });
    effect(() => {
      const user = this.auth.currentUser();
      this.auth.signInEpoch();
      const wanted = !!user && this.launcher.canAccessAny() && this.realToken();
      untracked(() => {
        if (!user) this.clear();
        else if (!wanted) this.stopClient();
        else if (this.started) this.startClient();
      });
    });
    let wasOnline = this.reach.isOnline();
    effect(() => {
      const online = this.reach.isOnline();
      if (online && !wasOnline) untracked(() => {
        this.client?.reachable();
        void this.outbox.flush();
      });
      wasOnline = online;
    });
  }

  private realToken(): boolean {
    const t = this.auth.getToken();
    return !!t && !isOfflineToken(t);
  }

  /** Called by the launcher once the chat is wanted. */
  start(): void {
    if (!this.auth.currentUser() || !this.launcher.canAccessAny() || !this.realToken()) return;
    if (!this.started) {
      this.started = true;
      this.outbox.recover();
      this.outboxItems.set(this.outbox.items());
    }
    this.startClient();
  }

  private startClient(): void {
    if (this.client) return;
    const client = new ChatSocketClient({
      ticket: () => this.post<Rec>('chat/ws-ticket/', {}).then((r) => (typeof r?.['ticket'] === 'string' ? r['ticket'] : null)),
      origin: () => this.host.wsOrigin(),
      open: (url) => new WebSocket(url) as unknown as SocketLike,
      browserOffline: () => globalThis.navigator?.onLine === false,
      onFrame: (f) => this.onFrame(f),
      onStatus: (s) => this.wsStatus.set(s),
      poll: () => this.poll(),
    });
    this.client = client;
    void client.connect();
    void this.refreshOverview();
    void this.outbox.flush();
  }

  private stopClient(): void {
    this.client?.destroy();
    this.client = null;
  }

  /** Sign-out: no state of the previous user stays. */
  private clear(): void {
    this.stopClient();
    this.started = false;
    this.rooms.set([]);
    this.activeRoomId.set(null);
    this.serverMessages.set([]);
    this.approvals.set([]);
    this.users.set([]);
    this.companyRooms.set([]);
    this.companyMessages.set([]);
    this.threads.set([]);
    this.supportServerMessages.set([]);
    this.supportStatus.set(null);
    this.supportUnread.set(0);
    this.companyUnread.set(0);
    this.pendingApprovalsCount.set(0);
    this.typing.set({});
    for (const url of this.objectUrls.values()) URL.revokeObjectURL(url);
    this.objectUrls.clear();
    this.downloads.clear();
  }

  private visible(): boolean {
    return this.launcher.drawerOpen() || this.launcher.isChatRoute();
  }

  private poll(): void {
    void this.refreshOverview();
    const id = this.activeRoomId();
    if (id && this.launcher.drawerOpen()) void this.loadMessages(id);
  }

  // ---- requests ----

  private get<T>(path: string, params?: Record<string, string>): Promise<T> {
    return firstValueFrom(this.http.get<T>(apiUrl(API_PREFIX, path), { params }));
  }

  private post<T>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.post<T>(apiUrl(API_PREFIX, path), body));
  }

  // ---- overview and rooms ----

  async refreshOverview(): Promise<void> {
    if (!this.launcher.canAccessInternalChat()) {
      if (this.launcher.canAccessSupportChat()) await this.loadSupportStatus();
      return;
    }
    try {
      const o = await this.get<Rec>('chat/overview/');
      const rooms = listOf<ChatRoom>(o['rooms']);
      if (rooms.length || Array.isArray(o['rooms'])) this.rooms.set(this.keepActiveRead(rooms));
      this.pendingApprovalsCount.set(Number(o['pending_approvals_count']) || 0);
      this.supportUnread.set(Number(o['support_unread']) || 0);
      this.companyUnread.set(Number(o['company_unread']) || 0);
      this.onlineUserIds.set(new Set(listOf<unknown>(o['online_user_ids']).map(String)));
    } catch { /* the next poll or frame tries again */ }
  }

  async loadRooms(): Promise<void> {
    try {
      this.rooms.set(this.keepActiveRead(listOf<ChatRoom>(await this.get('chat/rooms/'))));
    } catch { /* rooms stay as they were */ }
  }

  /** The open, visible room reads as read whatever an older answer says. */
  private keepActiveRead(rooms: ChatRoom[]): ChatRoom[] {
    const id = this.activeRoomId();
    if (!id || !this.visible()) return rooms;
    return rooms.map((r) => (same(r.id, id) ? { ...r, unread_count: 0, last_read_seq: Math.max(r.last_read_seq, r.last_message_seq) } : r));
  }

  async createRoom(input: { kind?: string; name: string; description?: string; member_ids?: unknown[] }): Promise<ChatRoom | null> {
    try {
      const room = await this.post<ChatRoom>('chat/rooms/', { kind: 'department', name: input.name.trim(), description: (input.description ?? '').trim(), member_ids: input.member_ids ?? [] });
      this.rooms.update((l) => [...l.filter((r) => !same(r.id, room.id)), room]);
      await this.selectRoom(String(room.id));
      return room;
    } catch {
      this.notices.error('تعذّر إنشاء القناة الجديدة.');
      return null;
    }
  }

  async openDirectRoom(userId: string, options: { select?: boolean } = {}): Promise<ChatRoom | null> {
    try {
      const room = await this.post<ChatRoom>('chat/rooms/direct/', { user_id: userId });
      this.rooms.update((l) => [...l.filter((r) => !same(r.id, room.id)), room]);
      if (options.select !== false) await this.selectRoom(String(room.id));
      return room;
    } catch (e) {
      if (options.select !== false) this.notices.error(detailOf(e) ?? 'تعذّر فتح المحادثة الثنائية.');
      return null;
    }
  }

  async openEntityThread(type: string, id: string, options: { title?: string; navigateToFull?: boolean; openDrawer?: boolean } = {}): Promise<boolean> {
    if (!this.launcher.canAccessInternalChat()) {
      this.notices.error('الشات الداخلي غير متاح لهذا الحساب.');
      return false;
    }
    if (!this.reach.isOnline()) {
      this.notices.error('فتح مناقشة المستند يتطلب اتصالاً بالخادم.');
      return false;
    }
    try {
      const room = await this.post<ChatRoom>('chat/rooms/entity-thread/', { entity_type: type, entity_id: id, ...(options.title ? { title: options.title } : {}) });
      this.rooms.update((l) => [...l.filter((r) => !same(r.id, room.id)), room]);
      if (options.navigateToFull) await this.router.navigate(['/chat'], { queryParams: { room: room.id, section: 'threads' } });
      else this.launcher.openRoomInDrawer(String(room.id), 'threads');
      return true;
    } catch {
      this.notices.error('تعذّر فتح محادثة هذا المستند حالياً.');
      return false;
    }
  }

  async selectRoom(id: string): Promise<void> {
    this.activeRoomId.set(id);
    this.launcher.dismissFloatingHeadIfMatches(`room:${id}`);
    this.serverMessages.set([]);
    await this.loadMessages(id);
  }

  private async loadMessages(id: string): Promise<void> {
    let list: ChatMessage[] = [];
    try {
      list = listOf<ChatMessage>(await this.get(`chat/rooms/${encodeURIComponent(id)}/messages/`)).sort((a, b) => a.seq - b.seq);
    } catch {
      // Only the unsent ones are shown.
      if (this.activeRoomId() === id) this.serverMessages.set([]);
      return;
    }
    if (this.activeRoomId() !== id) return;
    this.outbox.reconcile(clientIds(list));
    this.serverMessages.set(list);
    const top = list.reduce((n, m) => Math.max(n, m.seq), 0);
    if (top > 0) void this.markRoomRead(id, top);
  }

  /** Read up to `seq`: at once on the device, then on the server when online. */
  async markRoomRead(id: string, seq: number): Promise<void> {
    this.rooms.update((l) => l.map((r) => (same(r.id, id) ? { ...r, unread_count: 0, last_read_seq: Math.max(r.last_read_seq ?? 0, seq) } : r)));
    if (!this.reach.isOnline()) return;
    try {
      await this.post(`chat/rooms/${encodeURIComponent(id)}/read/`, { last_read_seq: seq });
    } catch { /* marked again next time */ }
  }

  async toggleMuteRoom(id: string): Promise<void> {
    const room = this.rooms().find((r) => same(r.id, id));
    if (!room) return;
    const muted = !room.is_muted;
    const apply = (m: boolean) => this.rooms.update((l) => l.map((r) => (same(r.id, id) ? { ...r, is_muted: m } : r)));
    apply(muted);
    try {
      await this.post(`chat/rooms/${encodeURIComponent(id)}/mute/`, { muted });
    } catch {
      apply(!muted);
      this.notices.error('تعذّر تحديث كتم الإشعارات.');
    }
  }

  /** A typing notice at most every 2.5 s while typing, and one when the text is emptied. */
  sendTyping(roomId: string, isTyping: boolean): void {
    const now = Date.now();
    if (isTyping && now - this.lastTypingSent < 2_500) return;
    this.lastTypingSent = isTyping ? now : 0;
    const frame = { type: 'typing', room_id: roomId, is_typing: isTyping };
    if (this.client?.send(frame)) return;
    if (this.reach.isOnline()) void this.post(`chat/rooms/${encodeURIComponent(roomId)}/typing/`, { is_typing: isTyping }).catch(() => undefined);
  }

  // ---- sending ----

  sendMessage(roomId: string, text: string, o: { kind?: string; entityType?: string; entityId?: string; replyToId?: string; mentions?: (string | number)[]; clientId?: string } = {}): OutboxItem | null {
    const body = text.trim();
    if (!body && !o.entityType) return null;
    return this.outbox.enqueue({
      channel: 'room', target_id: roomId, body, kind: o.entityType ? 'entity_card' : o.kind || 'text', entity_type: o.entityType ?? null,
      entity_id: o.entityId ?? null, reply_to_id: o.replyToId ?? null, mentions: o.mentions ?? [], client_msg_id: o.clientId,
    });
  }

  private sendItem(item: OutboxItem): Promise<unknown> {
    if (item.channel === 'support') return this.post(`chat/support/threads/${encodeURIComponent(item.target_id)}/messages/`, { body: item.body, client_uuid: item.client_msg_id });
    return this.post(`chat/rooms/${encodeURIComponent(item.target_id)}/messages/`, {
      kind: item.kind, body: item.body, client_uuid: item.client_msg_id, client_msg_id: item.client_msg_id,
      ...(item.entity_type ? { entity_type: item.entity_type, entity_id: item.entity_id } : {}),
      ...(item.reply_to_id ? { reply_to: item.reply_to_id } : {}),
      ...(item.mentions.length ? { mentioned_user_ids: item.mentions } : {}),
    });
  }

  private onSent(item: OutboxItem, message: unknown): void {
    if (!message || typeof message !== 'object') return;
    if (item.channel === 'support') this.addSupportMessage(message as SupportMessage);
    else this.appendRoomMessage(message as ChatMessage, false);
  }

  retryOutboxItem(id: string): Promise<void> {
    return this.outbox.retry(id);
  }

  removeOutboxItem(id: string): void {
    this.outbox.remove(id);
  }

  private localMessage(i: OutboxItem): ChatMessage {
    return {
      id: `local-${i.client_msg_id}`, room_id: i.target_id, seq: Number.MAX_SAFE_INTEGER, client_msg_id: i.client_msg_id, client_uuid: i.client_msg_id,
      sender_id: this.me(), sender_name: this.myName(), kind: i.kind, body: i.body, entity_type: i.entity_type, entity_id: i.entity_id,
      created_at: i.created_at, local: i.status === 'failed' ? 'failed' : 'pending', error: i.error ?? undefined,
    };
  }

  async sendAttachmentMessage(roomId: string, kind: 'image' | 'file' | 'voice', file: Blob, o: { name: string; body?: string; durationSec?: number; replyToId?: string }): Promise<boolean> {
    const form = attachmentForm(kind, file, o);
    if (o.replyToId) form.set('reply_to', o.replyToId);
    try {
      const m = await this.post<ChatMessage>(`chat/rooms/${encodeURIComponent(roomId)}/messages/`, form);
      this.appendRoomMessage(m, false);
      return true;
    } catch (e) {
      this.notices.error(detailOf(e) ?? ATTACH_FAILED_ROOM);
      return false;
    }
  }

  async editMessage(id: string, body: string): Promise<boolean> {
    try {
      this.mergeMessage(await firstValueFrom(this.http.patch<ChatMessage>(apiUrl(API_PREFIX, `chat/messages/${encodeURIComponent(id)}/`), { body })));
      return true;
    } catch {
      this.notices.error('تعذّر تعديل الرسالة.');
      return false;
    }
  }

  async deleteMessage(id: string): Promise<boolean> {
    try {
      await firstValueFrom(this.http.delete(apiUrl(API_PREFIX, `chat/messages/${encodeURIComponent(id)}/`)));
      const m = this.serverMessages().find((x) => same(x.id, id));
      if (m) this.mergeMessage({ ...m, body: '', is_deleted: true, attachments: [] });
      return true;
    } catch {
      this.notices.error('تعذّر حذف الرسالة.');
      return false;
    }
  }

  async togglePinMessage(id: string): Promise<void> {
    try {
      const r = await this.post<Rec>(`chat/messages/${encodeURIComponent(id)}/pin/`, {});
      const roomId = this.activeRoomId();
      if (roomId) this.applyPinned(roomId, (r['pinned_message'] as ChatMessage | null) ?? null);
    } catch {
      this.notices.error('تعذّر تثبيت الرسالة.');
    }
  }

  // ---- approvals and handovers ----

  async loadApprovals(): Promise<void> {
    try {
      this.approvals.set(listOf<Approval>(await this.get('chat/approvals/')));
      this.recountApprovals();
    } catch { /* kept */ }
  }

  async requestApproval(r: { roomId: string; kind: string; reason: string; amount?: string; entityType?: string; entityId?: string }): Promise<boolean> {
    try {
      await this.post('chat/approvals/', {
        room_id: r.roomId, action_type: r.kind, reason: r.reason.trim(), ...(r.amount ? { amount: r.amount } : {}),
        ...(r.entityType ? { entity_type: r.entityType, entity_id: r.entityId } : {}), title: approvalKindLabel(r.kind), client_uuid: uuidV4(),
      });
      this.notices.success('أُرسل طلب الموافقة إلى المحادثة.');
      if (this.activeRoomId() === r.roomId) await this.loadMessages(r.roomId);
      return true;
    } catch {
      this.notices.error('تعذّر إرسال طلب الموافقة.');
      return false;
    }
  }

  /** Whether the signed-in user may decide this approval: not its requester, with the approving code and any code it names. */
  canDecide(a: Approval | null | undefined): boolean {
    if (!a || a.status !== 'pending' || same(a.requested_by_id, this.me())) return false;
    if (!this.auth.can('chat.approve_requests')) return false;
    return !a.required_permission || this.auth.can(a.required_permission);
  }

  async decideApproval(id: string, decision: 'approve' | 'reject', note = ''): Promise<boolean> {
    try {
      const a = await this.post<Approval>(`chat/approvals/${encodeURIComponent(id)}/decide/`, { decision, note });
      this.mergeApproval(a);
      this.notices.success(decision === 'approve' ? 'تم اعتماد الطلب' : 'تم رفض الطلب');
      return true;
    } catch (e) {
      this.notices.error(detailOf(e) ?? 'تعذّر تسجيل قرار الموافقة.');
      return false;
    }
  }

  async acknowledgeShiftHandover(message: ChatMessage): Promise<boolean> {
    try {
      const m = await firstValueFrom(this.http.patch<ChatMessage>(apiUrl(API_PREFIX, `chat/messages/${encodeURIComponent(String(message.id))}/`), { acknowledge_handover: true }));
      this.mergeMessage(m);
      this.notices.success('تم تأكيد استلام الوردية');
      return true;
    } catch (e) {
      this.notices.error(detailOf(e) ?? 'تعذّر تسجيل تأكيد استلام الوردية.');
      return false;
    }
  }

  private mergeApproval(a: Approval): void {
    this.approvals.update((l) => (l.some((x) => same(x.id, a.id)) ? l.map((x) => (same(x.id, a.id) ? a : x)) : [a, ...l]));
    this.serverMessages.update((l) => l.map((m) => (m.approval && same(m.approval.id, a.id) ? { ...m, approval: a } : m)));
    this.recountApprovals();
  }

  private recountApprovals(): void {
    this.pendingApprovalsCount.set(this.approvals().filter((a) => this.canDecide(a)).length);
  }

  // ---- documents, colleagues, sharing ----

  async searchEntities(type: string, query: string): Promise<{ entity_type: string; entity_id: string; title: string; subtitle?: string }[]> {
    try {
      return listOf(await this.get('chat/entities/search/', { type, q: query }));
    } catch {
      return [];
    }
  }

  async loadUsers(force = false): Promise<ChatUser[]> {
    if (this.users().length && !force) return this.users();
    try {
      this.users.set(listOf<ChatUser>(await this.get('chat/users/')));
    } catch { /* kept */ }
    return this.users();
  }

  /** Whether direct conversations are limited to admins for this user. */
  readonly directToAdminsOnly = computed(() => !this.settings.settings().chatAllowEmployeeDm && this.auth.currentUser()?.role !== 'admin');

  /** Sends a document card to each recipient's room once; counts the recipients that could not be reached. */
  async shareEntityToRecipients(card: ShareCard, recipients: readonly ShareRecipient[], note = ''): Promise<{ rooms: string[]; failed: number }> {
    const outcomes: { roomId: string | null; sent: boolean }[] = [];
    const done = new Set<string>();
    for (const r of recipients) {
      let roomId: string | null = r.type === 'room' ? r.id : null;
      if (r.type === 'user') {
        const known = this.rooms().find((x) => x.kind === 'direct' && same(x.direct_peer?.id, r.id));
        roomId = known ? String(known.id) : ((await this.openDirectRoom(r.id, { select: false }))?.id?.toString() ?? null);
      }
      if (!roomId) {
        outcomes.push({ roomId: null, sent: false });
        continue;
      }
      if (done.has(roomId)) continue;
      done.add(roomId);
      const item = this.sendMessage(roomId, note, { entityType: card.entityType, entityId: card.entityId });
      if (!item) {
        outcomes.push({ roomId, sent: false });
        continue;
      }
      await this.outbox.flush();
      const left = this.outbox.items().find((i) => i.client_msg_id === item.client_msg_id);
      outcomes.push({ roomId, sent: !left || (left.status !== 'failed' && left.retry_count === 0) });
    }
    return shareResult(outcomes);
  }

  // ---- company rooms ----

  async loadCompanyRooms(): Promise<void> {
    if (!this.launcher.canAccessCompanyChat()) return;
    try {
      const rooms = listOf<CompanyRoom>(await this.get('chat/company-rooms/'));
      this.companyRooms.set(rooms);
      this.companyUnread.set(rooms.reduce((n, r) => n + (r.unread_count || 0), 0));
    } catch { /* kept */ }
  }

  async selectCompanyRoom(id: string): Promise<void> {
    this.activeCompanyRoomId.set(id);
    this.launcher.dismissFloatingHeadIfMatches(`company:${id}`);
    try {
      const list = listOf<CompanyMessage>(await this.get(`chat/company-rooms/${encodeURIComponent(id)}/messages/`)).sort((a, b) => a.seq - b.seq);
      if (this.activeCompanyRoomId() !== id) return;
      this.companyMessages.set(list);
      const top = list.reduce((n, m) => Math.max(n, m.seq), 0);
      this.companyRooms.update((l) => l.map((r) => (same(r.id, id) ? { ...r, unread_count: 0, last_read_seq: top } : r)));
      this.companyUnread.set(this.companyRooms().reduce((n, r) => n + (r.unread_count || 0), 0));
      if (top) await this.post(`chat/company-rooms/${encodeURIComponent(id)}/read/`, { last_read_seq: top });
    } catch { /* kept */ }
  }

  async sendCompanyMessage(roomId: string, text: string): Promise<boolean> {
    const body = text.trim();
    if (!body) return false;
    try {
      const m = await this.post<CompanyMessage>(`chat/company-rooms/${encodeURIComponent(roomId)}/messages/`, { body, client_uuid: uuidV4() });
      this.addCompanyMessage(m);
      return true;
    } catch {
      this.notices.error('تعذّر إرسال الرسالة لغرفة الفروع.');
      return false;
    }
  }

  private addCompanyMessage(m: CompanyMessage): void {
    if (same(m.room_id, this.activeCompanyRoomId())) this.companyMessages.update((l) => [...l.filter((x) => !same(x.id, m.id)), m]);
  }

  // ---- support ----

  async loadSupportStatus(): Promise<void> {
    if (!this.launcher.canAccessSupportChat()) return;
    try {
      const s = await this.get<SupportStatus>('chat/support/status/');
      this.supportStatus.set(s);
      if (typeof s.unread_count === 'number') this.supportUnread.set(s.unread_count);
    } catch { /* kept */ }
  }

  async loadSupportThreads(): Promise<void> {
    try {
      this.threads.set(listOf<SupportThread>(await this.get('chat/support/threads/')));
    } catch { /* kept */ }
  }

  /** What the support team sees of this device with a new thread; every text passes the error-report scrub. */
  contextSnapshot(): Rec {
    const recent = this.errors.entries().map((e) => ({
      message: `${e.method} ${e.status}: ${e.message}`, endpoint: e.url, status: e.status, at: e.at,
    }));
    return scrubTelemetryValue({
      platform: isDesktop() ? 'desktop-webkitgtk' : 'web',
      app_version: 'dev',
      source_screen: this.router.url,
      user_agent: scrubTelemetryString(globalThis.navigator?.userAgent ?? ''),
      online: this.reach.isOnline(),
      recent_errors: recent,
    }) as Rec;
  }

  async createSupportThread(t: { subject: string; body: string; category?: string; priority?: string }): Promise<boolean> {
    if (!t.subject.trim() || !t.body.trim()) return false;
    try {
      const thread = await this.post<SupportThread>('chat/support/threads/', {
        subject: t.subject.trim(), body: t.body.trim(), category: t.category || 'general', priority: t.priority || 'normal', client_uuid: uuidV4(),
        context_snapshot: this.contextSnapshot(),
      });
      this.threads.update((l) => [thread, ...l.filter((x) => !same(x.id, thread.id))]);
      await this.selectSupportThread(String(thread.id));
      return true;
    } catch {
      this.notices.error('تعذّر فتح محادثة الدعم الفني حالياً.');
      return false;
    }
  }

  async selectSupportThread(id: string): Promise<void> {
    this.activeThreadId.set(id);
    this.launcher.dismissFloatingHeadIfMatches(`support:${id}`);
    try {
      const list = listOf<SupportMessage>(await this.get(`chat/support/threads/${encodeURIComponent(id)}/messages/`)).sort((a, b) => a.seq - b.seq);
      if (this.activeThreadId() !== id) return;
      this.outbox.reconcile(clientIds(list));
      this.supportServerMessages.set(list);
      const top = list.reduce((n, m) => Math.max(n, m.seq), 0);
      const thread = this.threads().find((x) => same(x.id, id));
      this.threads.update((l) => l.map((x) => (same(x.id, id) ? { ...x, unread_count: 0 } : x)));
      this.supportUnread.update((n) => Math.max(0, n - (thread?.unread_count ?? 0)));
      if (top) await this.post(`chat/support/threads/${encodeURIComponent(id)}/read/`, { last_read_seq: top });
    } catch { /* the unsent ones still show */ }
  }

  sendSupportMessage(threadId: string, text: string): OutboxItem | null {
    const body = text.trim();
    return body ? this.outbox.enqueue({ channel: 'support', target_id: threadId, body }) : null;
  }

  async sendSupportAttachment(threadId: string, kind: 'image' | 'file' | 'voice', file: Blob, o: { name: string; body?: string; durationSec?: number }): Promise<boolean> {
    const form = attachmentForm(kind, file, o);
    try {
      this.addSupportMessage(await this.post<SupportMessage>(`chat/support/threads/${encodeURIComponent(threadId)}/messages/`, form));
      return true;
    } catch (e) {
      this.notices.error(detailOf(e) ?? ATTACH_FAILED_SUPPORT);
      return false;
    }
  }

  private addSupportMessage(m: SupportMessage): void {
    if (!same(m.thread_id, this.activeThreadId())) return;
    this.supportServerMessages.update((l) => [...l.filter((x) => !same(x.id, m.id) && !(m.client_uuid && x.client_uuid === m.client_uuid)), m].sort((a, b) => a.seq - b.seq));
  }

  // ---- attachments ----

  /** The attachment as an object address, fetched once per attachment with the user's credentials. */
  downloadAttachment(a: ChatAttachment, scope: 'room' | 'support' = 'room'): Promise<string> {
    const key = `${scope}:${a.id}`;
    const had = this.objectUrls.get(key);
    if (had) return Promise.resolve(had);
    let run = this.downloads.get(key);
    if (!run) {
      const path = attachmentAddress(a, scope);
      run = (path ? firstValueFrom(this.http.get(path, { responseType: 'blob' })) : Promise.reject(new Error('unsafe address')))
        .then((blob) => {
          const url = URL.createObjectURL(blob);
          this.objectUrls.set(key, url);
          return url;
        })
        .finally(() => this.downloads.delete(key));
      this.downloads.set(key, run);
    }
    return run;
  }

  async saveAttachment(a: ChatAttachment, scope: 'room' | 'support' = 'room'): Promise<void> {
    try {
      const url = await this.downloadAttachment(a, scope);
      const link = document.createElement('a');
      link.href = url;
      link.download = a.original_name || `attachment-${a.id}`;
      link.click();
    } catch {
      this.notices.error('تعذّر تنزيل الملف المرفق.');
    }
  }

  // ---- frames ----

  private onFrame(f: { type: string } & Rec): void {
    const message = (f['message'] ?? f['payload']) as Rec | undefined;
    switch (f.type) {
      case 'room.message':
      case 'message.created':
        if (message && typeof message === 'object' && 'room_id' in message) this.appendRoomMessage(message as unknown as ChatMessage, true);
        break;
      case 'message.updated':
      case 'message.deleted':
        if (message && typeof message === 'object') {
          const m = message as unknown as ChatMessage;
          if (f.type === 'message.deleted' || m.is_deleted) {
            this.rooms.update((l) => l.map((r) => (same(r.id, m.room_id) && r.pinned_message && same(r.pinned_message.id, m.id) ? { ...r, pinned_message: null } : r)));
          }
          this.mergeMessage(m);
        }
        break;
      case 'message.pinned':
        this.applyPinned(String(f['room_id'] ?? (message as Rec | undefined)?.['room_id'] ?? ''), (message as unknown as ChatMessage) ?? null);
        break;
      case 'room.read':
        if (same(f['user_id'], this.me())) {
          const seq = Number(f['last_read_seq']) || 0;
          this.rooms.update((l) => l.map((r) => {
            if (!same(r.id, f['room_id'])) return r;
            const lastRead = Math.max(r.last_read_seq ?? 0, seq);
            return { ...r, last_read_seq: lastRead, unread_count: Math.max(0, (r.last_message_seq ?? 0) - lastRead) };
          }));
        }
        break;
      case 'typing':
      case 'room.typing':
        this.onTyping(f);
        break;
      case 'approval.created':
      case 'approval.updated':
      case 'approval.decided': {
        const a = (f['approval'] ?? message) as Approval | undefined;
        if (a && typeof a === 'object' && 'id' in a) this.mergeApproval(a);
        break;
      }
      case 'presence':
      case 'presence.update': {
        const id = String(f['user_id'] ?? '');
        if (!id) break;
        const next = new Set(this.onlineUserIds());
        if (f['is_online']) next.add(id);
        else next.delete(id);
        this.onlineUserIds.set(next);
        break;
      }
      case 'support.message.created':
      case 'support.message':
        this.onSupportFrame(f);
        break;
      case 'support.thread.updated':
      case 'support.thread_updated': {
        const t = (f['thread'] ?? message) as SupportThread | undefined;
        if (t && typeof t === 'object' && 'id' in t) this.mergeThread(t);
        break;
      }
      case 'company.message.created':
      case 'company.message':
        this.onCompanyFrame(f);
        break;
    }
  }

  private onTyping(f: Rec): void {
    if (same(f['user_id'], this.me())) return;
    const room = String(f['room_id'] ?? '');
    const name = String(f['user_name'] ?? f['name'] ?? '').trim();
    if (!room || !name) return;
    const key = `${room}:${name}`;
    clearTimeout(this.typingTimers.get(key));
    const drop = () => {
      this.typingTimers.delete(key);
      this.typing.update((t) => ({ ...t, [room]: (t[room] ?? []).filter((n) => n !== name) }));
    };
    if (f['is_typing'] === false) {
      drop();
      return;
    }
    this.typing.update((t) => ({ ...t, [room]: [...(t[room] ?? []).filter((n) => n !== name), name] }));
    this.typingTimers.set(key, setTimeout(drop, TYPING_MS));
  }

  private mergeMessage(m: ChatMessage): void {
    if (!same(m.room_id, this.activeRoomId())) return;
    this.serverMessages.update((l) => l.map((x) => (same(x.id, m.id) ? { ...x, ...m } : x)));
  }

  private applyPinned(roomId: string, pinned: ChatMessage | null): void {
    this.rooms.update((l) => l.map((r) => (same(r.id, roomId) ? { ...r, pinned_message: pinned } : r)));
    if (same(roomId, this.activeRoomId())) this.serverMessages.update((l) => l.map((m) => ({ ...m, is_pinned: !!pinned && same(m.id, pinned.id) })));
  }

  /** A new message of a room: shown in the open room (no copy twice), counted, announced on other screens. */
  appendRoomMessage(m: ChatMessage, fromSocket: boolean): void {
    const roomId = String(m.room_id);
    const own = same(m.sender_id, this.me());
    const open = same(roomId, this.activeRoomId());
    const visible = open && this.visible();
    if (open) {
      this.serverMessages.update((l) => withMessage(l, m));
      if (m.client_msg_id) this.outbox.reconcile(new Set([m.client_msg_id]));
    }
    let room = this.rooms().find((r) => same(r.id, roomId));
    if (!room) {
      void this.refreshOverview();
      return;
    }
    const counts = !visible && !own && !room.is_muted && m.seq > (room.last_read_seq ?? 0);
    room = {
      ...room,
      last_message_seq: Math.max(room.last_message_seq ?? 0, m.seq),
      last_message_at: m.created_at,
      last_message_preview: (m.body ?? '').slice(0, PREVIEW_MAX),
      last_sender_name: m.sender_name,
      unread_count: (room.unread_count ?? 0) + (counts ? 1 : 0),
    };
    const updated = room;
    this.rooms.update((l) => l.map((r) => (same(r.id, roomId) ? updated : r)));
    if (visible && !own) void this.markRoomRead(roomId, m.seq);
    if (fromSocket && !own && !visible && !updated.is_muted) {
      const approval = m.kind === 'approval_request' || m.kind === 'approval';
      const direct = updated.kind === 'direct';
      this.launcher.showFloatingHead({
        key: `room:${roomId}`,
        title: direct ? m.sender_name || updated.name : updated.name,
        sender: m.sender_name || updated.name || 'موظف',
        initials: initials(m.sender_name || updated.name),
        preview: previewText(m.kind, m.body, (m.attachments ?? []).map((a) => a.kind)),
        unread: Math.max(1, this.launcher.combinedUnreadBadge()),
        kind: approval ? 'approval' : direct ? 'direct' : 'group',
        urgent: approval,
        target: { type: 'room', id: roomId, section: sectionOf(updated.kind) as ChatSection },
      });
    }
  }

  private mergeThread(t: SupportThread): void {
    this.threads.update((l) => [t, ...l.filter((x) => !same(x.id, t.id))]);
  }

  private onSupportFrame(f: Rec): void {
    const thread = f['thread'] as SupportThread | undefined;
    if (thread && typeof thread === 'object' && 'id' in thread) this.mergeThread(thread);
    const m = (f['message'] ?? f['payload']) as SupportMessage | undefined;
    if (!m || typeof m !== 'object') return;
    const visible = same(m.thread_id, this.activeThreadId()) && this.visible();
    if (same(m.thread_id, this.activeThreadId())) this.addSupportMessage(m);
    if (visible) {
      void this.post(`chat/support/threads/${encodeURIComponent(String(m.thread_id))}/read/`, { last_read_seq: m.seq }).catch(() => undefined);
      return;
    }
    const fromSupport = m.sender_type !== 'tenant_user' && m.sender_type !== 'tenant' && !m.is_internal_note;
    if (!fromSupport) return;
    if (!thread) {
      this.supportUnread.update((n) => n + 1);
      this.threads.update((l) => l.map((x) => (same(x.id, m.thread_id) ? { ...x, unread_count: (x.unread_count || 0) + 1 } : x)));
    }
    this.launcher.showFloatingHead({
      key: `support:${m.thread_id}`, title: 'الدعم الفني المباشر', sender: m.sender_name || 'الدعم الفني', initials: initials(m.sender_name || 'الدعم الفني'),
      preview: previewText('text', m.body, (m.attachments ?? []).map((a) => a.kind)), unread: Math.max(1, this.launcher.combinedUnreadBadge()),
      kind: 'support', urgent: false, target: { type: 'support', id: String(m.thread_id) },
    });
  }

  private onCompanyFrame(f: Rec): void {
    const m = (f['message'] ?? f['payload']) as CompanyMessage | undefined;
    if (!m || typeof m !== 'object') return;
    const roomInfo = f['room'] as { name?: string } | undefined;
    const visible = same(m.room_id, this.activeCompanyRoomId()) && this.visible();
    this.addCompanyMessage(m);
    const own = m.sender_type !== 'company_admin' && same(m.sender_user_id, this.me());
    if (visible || own) return;
    this.companyUnread.update((n) => n + 1);
    this.companyRooms.update((l) => l.map((r) => (same(r.id, m.room_id) ? { ...r, unread_count: (r.unread_count || 0) + 1 } : r)));
    const name = roomInfo?.name || this.companyRooms().find((r) => same(r.id, m.room_id))?.name || 'محادثة الفروع';
    const sender = m.sender_name || m.sender_branch_name || 'إدارة الشركة';
    this.launcher.showFloatingHead({
      key: `company:${m.room_id}`, title: name, sender, initials: initials(sender), preview: previewText('text', m.body),
      unread: Math.max(1, this.launcher.combinedUnreadBadge()), kind: 'company', urgent: false, target: { type: 'company', id: String(m.room_id) },
    });
  }
}
