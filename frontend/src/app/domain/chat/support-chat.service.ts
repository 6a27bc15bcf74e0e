import { Injectable, computed, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { isDesktop } from '../../core/platform/desktop-mode';
import { ReachabilityService } from '../../core/session/reachability.service';
import { RequestErrorLog } from '../../core/session/request-error-log';
import { scrubTelemetryString, scrubTelemetryValue } from '../../core/telemetry/scrub';
import { uuidV4 } from '../../offline/queue/uuid';
import { ChatContext, Rec, attachmentForm, clientIds, detailOf, listOf, same } from './chat-context';
import { ChatLauncherService } from './chat-launcher.service';
import { ATTACH_FAILED_SUPPORT } from './chat-media';
import { ChatOutboxService } from './chat-outbox.service';
import { initials, previewText } from './chat-rules';
import { OutboxItem, SupportMessage, SupportStatus, SupportThread } from './chat-types';

/** The shop's threads with the support team: their messages, unread count and the device context a new thread carries. */
@Injectable({ providedIn: 'root' })
export class SupportChatService {
  private readonly ctx = inject(ChatContext);
  private readonly launcher = inject(ChatLauncherService);
  private readonly outbox = inject(ChatOutboxService);
  private readonly notices = inject(NoticeService);
  private readonly errors = inject(RequestErrorLog);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);

  readonly supportStatus = signal<SupportStatus | null>(null);
  readonly threads = signal<SupportThread[]>([]);
  readonly activeThreadId = signal<string | null>(null);
  readonly supportServerMessages = signal<SupportMessage[]>([]);
  readonly supportUnread = signal(0);

  /** The open thread's messages: the server's, then this user's unsent ones. */
  readonly supportMessages = computed(() => {
    const id = this.activeThreadId();
    const local = this.outbox.items().filter((i) => i.channel === 'support' && i.target_id === id && i.user_id === this.ctx.me());
    return [...this.supportServerMessages(), ...local.map((i): SupportMessage => ({
      id: `local-${i.client_msg_id}`, thread_id: i.target_id, seq: Number.MAX_SAFE_INTEGER, client_msg_id: i.client_msg_id, sender_type: 'tenant_user',
      sender_name: this.ctx.myName(), body: i.body, created_at: i.created_at, local: i.status === 'failed' ? 'failed' : 'pending', error: i.error ?? undefined,
    }))];
  });

  constructor() {
    this.outbox.receive('support', (m) => this.addSupportMessage(m as SupportMessage));
  }

  async loadSupportStatus(): Promise<void> {
    if (!this.launcher.canAccessSupportChat()) return;
    try {
      const s = await this.ctx.get<SupportStatus>('chat/support/status/');
      this.supportStatus.set(s);
      if (typeof s.unread_count === 'number') this.supportUnread.set(s.unread_count);
    } catch { /* kept */ }
  }

  async loadSupportThreads(): Promise<void> {
    try {
      this.threads.set(listOf<SupportThread>(await this.ctx.get('chat/support/threads/')));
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
      const thread = await this.ctx.post<SupportThread>('chat/support/threads/', {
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
      const list = listOf<SupportMessage>(await this.ctx.get(`chat/support/threads/${encodeURIComponent(id)}/messages/`)).sort((a, b) => a.seq - b.seq);
      if (this.activeThreadId() !== id) return;
      this.outbox.queue.reconcile(clientIds(list));
      this.supportServerMessages.set(list);
      const top = list.reduce((n, m) => Math.max(n, m.seq), 0);
      const thread = this.threads().find((x) => same(x.id, id));
      this.threads.update((l) => l.map((x) => (same(x.id, id) ? { ...x, unread_count: 0 } : x)));
      this.supportUnread.update((n) => Math.max(0, n - (thread?.unread_count ?? 0)));
      if (top) await this.ctx.post(`chat/support/threads/${encodeURIComponent(id)}/read/`, { last_read_seq: top });
    } catch { /* the unsent ones still show */ }
  }

  sendSupportMessage(threadId: string, text: string): OutboxItem | null {
    const body = text.trim();
    return body ? this.outbox.queue.enqueue({ channel: 'support', target_id: threadId, body }) : null;
  }

  async sendSupportAttachment(threadId: string, kind: 'image' | 'file' | 'voice', file: Blob, o: { name: string; body?: string; durationSec?: number }): Promise<boolean> {
    const form = attachmentForm(kind, file, o);
    try {
      this.addSupportMessage(await this.ctx.post<SupportMessage>(`chat/support/threads/${encodeURIComponent(threadId)}/messages/`, form));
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

  mergeThread(t: SupportThread): void {
    this.threads.update((l) => [t, ...l.filter((x) => !same(x.id, t.id))]);
  }

  /** A support message from the socket: shown in the open thread and read there, else counted and announced. */
  onSupportFrame(f: Rec): void {
    const thread = f['thread'] as SupportThread | undefined;
    if (thread && typeof thread === 'object' && 'id' in thread) this.mergeThread(thread);
    const m = (f['message'] ?? f['payload']) as SupportMessage | undefined;
    if (!m || typeof m !== 'object') return;
    const visible = same(m.thread_id, this.activeThreadId()) && this.ctx.visible();
    if (same(m.thread_id, this.activeThreadId())) this.addSupportMessage(m);
    if (visible) {
      void this.ctx.post(`chat/support/threads/${encodeURIComponent(String(m.thread_id))}/read/`, { last_read_seq: m.seq }).catch(() => undefined);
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

  /** Sign-out: no thread of the previous user stays. */
  clear(): void {
    this.threads.set([]);
    this.supportServerMessages.set([]);
    this.supportStatus.set(null);
    this.supportUnread.set(0);
  }
}
