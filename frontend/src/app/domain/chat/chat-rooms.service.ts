import { Injectable, computed, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ChatContext, Rec, attachmentForm, clientIds, detailOf, listOf, same } from './chat-context';
import { ChatLauncherService } from './chat-launcher.service';
import { ATTACH_FAILED_ROOM } from './chat-media';
import { ChatOutboxService } from './chat-outbox.service';
import { initials, internalUnread, previewText, sectionOf, shareResult, withMessage } from './chat-rules';
import { ChatSocket } from './chat-socket.service';
import { ChatMessage, ChatRoom, ChatSection, ChatUser, OutboxItem, ShareCard } from './chat-types';

const TYPING_MS = 4_000;
const PREVIEW_MAX = 120;

/** One recipient of a share: a room, or a colleague whose direct room is opened. */
export type ShareRecipient = { type: 'room'; id: string } | { type: 'user'; id: string };

/** The shop's own rooms: their messages, colleagues, presence and typing, and documents shared into them. */
@Injectable({ providedIn: 'root' })
export class ChatRoomsService {
  private readonly ctx = inject(ChatContext);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly launcher = inject(ChatLauncherService);
  private readonly outbox = inject(ChatOutboxService);
  private readonly socket = inject(ChatSocket);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  private readonly typingTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private lastTypingSent = 0;

  readonly rooms = signal<ChatRoom[]>([]);
  readonly activeRoomId = signal<string | null>(null);
  readonly serverMessages = signal<ChatMessage[]>([]);
  readonly onlineUserIds = signal<ReadonlySet<string>>(new Set());
  readonly typing = signal<Record<string, string[]>>({});
  readonly users = signal<ChatUser[]>([]);

  readonly activeRoom = computed(() => this.rooms().find((r) => same(r.id, this.activeRoomId())) ?? null);
  readonly totalUnread = computed(() => internalUnread(this.rooms()));
  /** The open room's messages: the server's, then this user's unsent ones. */
  readonly messages = computed(() => {
    const id = this.activeRoomId();
    const local = this.outbox.items().filter((i) => i.channel === 'room' && i.target_id === id && i.user_id === this.ctx.me());
    return [...this.serverMessages(), ...local.map((i) => this.localMessage(i))];
  });
  /** Whether direct conversations are limited to admins for this user. */
  readonly directToAdminsOnly = computed(() => !this.settings.settings().chatAllowEmployeeDm && this.auth.currentUser()?.role !== 'admin');

  /** Called when a message names a room this device has not listed yet; the session answers with a fresh overview. */
  roomUnknown: () => void = () => undefined;

  constructor() {
    this.outbox.receive('room', (m) => this.appendRoomMessage(m as ChatMessage, false));
  }

  /** The rooms and presence of the overview's answer. */
  applyOverview(o: Rec): void {
    const rooms = listOf<ChatRoom>(o['rooms']);
    if (rooms.length || Array.isArray(o['rooms'])) this.rooms.set(this.keepActiveRead(rooms));
    this.onlineUserIds.set(new Set(listOf<unknown>(o['online_user_ids']).map(String)));
  }

  async loadRooms(): Promise<void> {
    try {
      this.rooms.set(this.keepActiveRead(listOf<ChatRoom>(await this.ctx.get('chat/rooms/'))));
    } catch { /* rooms stay as they were */ }
  }

  /** The open, visible room reads as read whatever an older answer says. */
  private keepActiveRead(rooms: ChatRoom[]): ChatRoom[] {
    const id = this.activeRoomId();
    if (!id || !this.ctx.visible()) return rooms;
    return rooms.map((r) => (same(r.id, id) ? { ...r, unread_count: 0, last_read_seq: Math.max(r.last_read_seq, r.last_message_seq) } : r));
  }

  async createRoom(input: { kind?: string; name: string; description?: string; member_ids?: unknown[] }): Promise<ChatRoom | null> {
    try {
      const room = await this.ctx.post<ChatRoom>('chat/rooms/', { kind: 'department', name: input.name.trim(), description: (input.description ?? '').trim(), member_ids: input.member_ids ?? [] });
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
      const room = await this.ctx.post<ChatRoom>('chat/rooms/direct/', { user_id: userId });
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
      const room = await this.ctx.post<ChatRoom>('chat/rooms/entity-thread/', { entity_type: type, entity_id: id, ...(options.title ? { title: options.title } : {}) });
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

  async loadMessages(id: string): Promise<void> {
    let list: ChatMessage[] = [];
    try {
      list = listOf<ChatMessage>(await this.ctx.get(`chat/rooms/${encodeURIComponent(id)}/messages/`)).sort((a, b) => a.seq - b.seq);
    } catch {
      // Only the unsent ones are shown.
      if (this.activeRoomId() === id) this.serverMessages.set([]);
      return;
    }
    if (this.activeRoomId() !== id) return;
    this.outbox.queue.reconcile(clientIds(list));
    this.serverMessages.set(list);
    const top = list.reduce((n, m) => Math.max(n, m.seq), 0);
    if (top > 0) void this.markRoomRead(id, top);
  }

  /** Read up to `seq`: at once on the device, then on the server when online. */
  async markRoomRead(id: string, seq: number): Promise<void> {
    this.rooms.update((l) => l.map((r) => (same(r.id, id) ? { ...r, unread_count: 0, last_read_seq: Math.max(r.last_read_seq ?? 0, seq) } : r)));
    if (!this.reach.isOnline()) return;
    try {
      await this.ctx.post(`chat/rooms/${encodeURIComponent(id)}/read/`, { last_read_seq: seq });
    } catch { /* marked again next time */ }
  }

  async toggleMuteRoom(id: string): Promise<void> {
    const room = this.rooms().find((r) => same(r.id, id));
    if (!room) return;
    const muted = !room.is_muted;
    const apply = (m: boolean) => this.rooms.update((l) => l.map((r) => (same(r.id, id) ? { ...r, is_muted: m } : r)));
    apply(muted);
    try {
      await this.ctx.post(`chat/rooms/${encodeURIComponent(id)}/mute/`, { muted });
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
    if (this.socket.send(frame)) return;
    if (this.reach.isOnline()) void this.ctx.post(`chat/rooms/${encodeURIComponent(roomId)}/typing/`, { is_typing: isTyping }).catch(() => undefined);
  }

  // ---- sending ----

  sendMessage(roomId: string, text: string, o: { kind?: string; entityType?: string; entityId?: string; replyToId?: string; mentions?: (string | number)[]; clientId?: string } = {}): OutboxItem | null {
    const body = text.trim();
    if (!body && !o.entityType) return null;
    return this.outbox.queue.enqueue({
      channel: 'room', target_id: roomId, body, kind: o.entityType ? 'entity_card' : o.kind || 'text', entity_type: o.entityType ?? null,
      entity_id: o.entityId ?? null, reply_to_id: o.replyToId ?? null, mentions: o.mentions ?? [], client_msg_id: o.clientId,
    });
  }

  private localMessage(i: OutboxItem): ChatMessage {
    return {
      id: `local-${i.client_msg_id}`, room_id: i.target_id, seq: Number.MAX_SAFE_INTEGER, client_msg_id: i.client_msg_id, client_uuid: i.client_msg_id,
      sender_id: this.ctx.me(), sender_name: this.ctx.myName(), kind: i.kind, body: i.body, entity_type: i.entity_type, entity_id: i.entity_id,
      created_at: i.created_at, local: i.status === 'failed' ? 'failed' : 'pending', error: i.error ?? undefined,
    };
  }

  async sendAttachmentMessage(roomId: string, kind: 'image' | 'file' | 'voice', file: Blob, o: { name: string; body?: string; durationSec?: number; replyToId?: string }): Promise<boolean> {
    const form = attachmentForm(kind, file, o);
    if (o.replyToId) form.set('reply_to', o.replyToId);
    try {
      const m = await this.ctx.post<ChatMessage>(`chat/rooms/${encodeURIComponent(roomId)}/messages/`, form);
      this.appendRoomMessage(m, false);
      return true;
    } catch (e) {
      this.notices.error(detailOf(e) ?? ATTACH_FAILED_ROOM);
      return false;
    }
  }

  async editMessage(id: string, body: string): Promise<boolean> {
    try {
      this.mergeMessage(await this.ctx.patch<ChatMessage>(`chat/messages/${encodeURIComponent(id)}/`, { body }));
      return true;
    } catch {
      this.notices.error('تعذّر تعديل الرسالة.');
      return false;
    }
  }

  async deleteMessage(id: string): Promise<boolean> {
    try {
      await this.ctx.delete(`chat/messages/${encodeURIComponent(id)}/`);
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
      const r = await this.ctx.post<Rec>(`chat/messages/${encodeURIComponent(id)}/pin/`, {});
      const roomId = this.activeRoomId();
      if (roomId) this.applyPinned(roomId, (r['pinned_message'] as ChatMessage | null) ?? null);
    } catch {
      this.notices.error('تعذّر تثبيت الرسالة.');
    }
  }

  // ---- documents, colleagues, sharing ----

  async searchEntities(type: string, query: string): Promise<{ entity_type: string; entity_id: string; title: string; subtitle?: string }[]> {
    try {
      return listOf(await this.ctx.get('chat/entities/search/', { type, q: query }));
    } catch {
      return [];
    }
  }

  async loadUsers(force = false): Promise<ChatUser[]> {
    if (this.users().length && !force) return this.users();
    try {
      this.users.set(listOf<ChatUser>(await this.ctx.get('chat/users/')));
    } catch { /* kept */ }
    return this.users();
  }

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
      await this.outbox.queue.flush();
      const left = this.outbox.queue.items().find((i) => i.client_msg_id === item.client_msg_id);
      outcomes.push({ roomId, sent: !left || (left.status !== 'failed' && left.retry_count === 0) });
    }
    return shareResult(outcomes);
  }

  // ---- what the socket tells ----

  /** An edited or deleted message; a deleted one is no longer its room's pinned one. */
  onMessageChanged(m: ChatMessage, deleted: boolean): void {
    if (deleted || m.is_deleted) {
      this.rooms.update((l) => l.map((r) => (same(r.id, m.room_id) && r.pinned_message && same(r.pinned_message.id, m.id) ? { ...r, pinned_message: null } : r)));
    }
    this.mergeMessage(m);
  }

  /** This user read a room on another device. */
  onRoomRead(f: Rec): void {
    if (!same(f['user_id'], this.ctx.me())) return;
    const seq = Number(f['last_read_seq']) || 0;
    this.rooms.update((l) => l.map((r) => {
      if (!same(r.id, f['room_id'])) return r;
      const lastRead = Math.max(r.last_read_seq ?? 0, seq);
      return { ...r, last_read_seq: lastRead, unread_count: Math.max(0, (r.last_message_seq ?? 0) - lastRead) };
    }));
  }

  onPresence(f: Rec): void {
    const id = String(f['user_id'] ?? '');
    if (!id) return;
    const next = new Set(this.onlineUserIds());
    if (f['is_online']) next.add(id);
    else next.delete(id);
    this.onlineUserIds.set(next);
  }

  onTyping(f: Rec): void {
    if (same(f['user_id'], this.ctx.me())) return;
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

  mergeMessage(m: ChatMessage): void {
    if (!same(m.room_id, this.activeRoomId())) return;
    this.serverMessages.update((l) => l.map((x) => (same(x.id, m.id) ? { ...x, ...m } : x)));
  }

  applyPinned(roomId: string, pinned: ChatMessage | null): void {
    this.rooms.update((l) => l.map((r) => (same(r.id, roomId) ? { ...r, pinned_message: pinned } : r)));
    if (same(roomId, this.activeRoomId())) this.serverMessages.update((l) => l.map((m) => ({ ...m, is_pinned: !!pinned && same(m.id, pinned.id) })));
  }

  /** A new message of a room: shown in the open room (no copy twice), counted, announced on other screens. */
  appendRoomMessage(m: ChatMessage, fromSocket: boolean): void {
    const roomId = String(m.room_id);
    const own = same(m.sender_id, this.ctx.me());
    const open = same(roomId, this.activeRoomId());
    const visible = open && this.ctx.visible();
    if (open) {
      this.serverMessages.update((l) => withMessage(l, m));
      if (m.client_msg_id) this.outbox.queue.reconcile(new Set([m.client_msg_id]));
    }
    let room = this.rooms().find((r) => same(r.id, roomId));
    if (!room) {
      this.roomUnknown();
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

  /** Sign-out: no room of the previous user stays. */
  clear(): void {
    this.rooms.set([]);
    this.activeRoomId.set(null);
    this.serverMessages.set([]);
    this.users.set([]);
    this.typing.set({});
  }
}
