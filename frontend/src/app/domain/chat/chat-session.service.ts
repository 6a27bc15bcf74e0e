import { Injectable, effect, inject, untracked } from '@angular/core';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { isOfflineToken } from '../../core/session/user';
import { ChatApprovalsService } from './chat-approvals.service';
import { ChatAttachmentsService } from './chat-attachments.service';
import { ChatContext, Rec } from './chat-context';
import { LoadedChat } from './chat-entry';
import { ChatLauncherService } from './chat-launcher.service';
import { ChatOutboxService } from './chat-outbox.service';
import { combinedBadge } from './chat-rules';
import { ChatRoomsService } from './chat-rooms.service';
import { ChatSocket } from './chat-socket.service';
import { Approval, ChatMessage, SupportThread } from './chat-types';
import { CompanyChatService } from './company-chat.service';
import { SupportChatService } from './support-chat.service';

/**
 * The chat while the user is signed in: starts and stops the connection, sends what the
 * socket tells to the part it concerns, refreshes the overview and keeps the combined badge.
 */
@Injectable({ providedIn: 'root' })
export class ChatSession implements LoadedChat {
  private readonly ctx = inject(ChatContext);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly launcher = inject(ChatLauncherService);
  private readonly socket = inject(ChatSocket);
  private readonly outbox = inject(ChatOutboxService);
  private readonly approvals = inject(ChatApprovalsService);
  private readonly attachments = inject(ChatAttachmentsService);
  readonly rooms = inject(ChatRoomsService);
  readonly support = inject(SupportChatService);
  readonly company = inject(CompanyChatService);
  private started = false;

  constructor() {
    this.rooms.roomUnknown = () => void this.refreshOverview();
    effect(() => {
      const badge = combinedBadge({
        internal: this.rooms.totalUnread(), support: this.support.supportUnread(), company: this.company.companyUnread(),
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
        else if (!wanted) this.socket.stop();
        else if (this.started) this.startClient();
      });
    });
    let wasOnline = this.reach.isOnline();
    effect(() => {
      const online = this.reach.isOnline();
      if (online && !wasOnline) untracked(() => {
        this.socket.reachable();
        void this.outbox.queue.flush();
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
    }
    this.startClient();
  }

  private startClient(): void {
    if (!this.socket.connect({ frame: (f) => this.onFrame(f), poll: () => this.poll() })) return;
    void this.refreshOverview();
    void this.outbox.queue.flush();
  }

  /** Sign-out: no state of the previous user stays. */
  private clear(): void {
    this.socket.stop();
    this.started = false;
    this.rooms.clear();
    this.approvals.clear();
    this.company.clear();
    this.support.clear();
    this.attachments.clear();
  }

  private poll(): void {
    void this.refreshOverview();
    const id = this.rooms.activeRoomId();
    if (id && this.launcher.drawerOpen()) void this.rooms.loadMessages(id);
  }

  async refreshOverview(): Promise<void> {
    if (!this.launcher.canAccessInternalChat()) {
      if (this.launcher.canAccessSupportChat()) await this.support.loadSupportStatus();
      return;
    }
    try {
      const o = await this.ctx.get<Rec>('chat/overview/');
      this.rooms.applyOverview(o);
      this.approvals.pendingApprovalsCount.set(Number(o['pending_approvals_count']) || 0);
      this.support.supportUnread.set(Number(o['support_unread']) || 0);
      this.company.companyUnread.set(Number(o['company_unread']) || 0);
    } catch { /* the next poll or frame tries again */ }
  }

  private onFrame(f: { type: string } & Rec): void {
    const message = (f['message'] ?? f['payload']) as Rec | undefined;
    switch (f.type) {
      case 'room.message':
      case 'message.created':
        if (message && typeof message === 'object' && 'room_id' in message) this.rooms.appendRoomMessage(message as unknown as ChatMessage, true);
        break;
      case 'message.updated':
      case 'message.deleted':
        if (message && typeof message === 'object') this.rooms.onMessageChanged(message as unknown as ChatMessage, f.type === 'message.deleted');
        break;
      case 'message.pinned':
        this.rooms.applyPinned(String(f['room_id'] ?? (message as Rec | undefined)?.['room_id'] ?? ''), (message as unknown as ChatMessage) ?? null);
        break;
      case 'room.read':
        this.rooms.onRoomRead(f);
        break;
      case 'typing':
      case 'room.typing':
        this.rooms.onTyping(f);
        break;
      case 'approval.created':
      case 'approval.updated':
      case 'approval.decided': {
        const a = (f['approval'] ?? message) as Approval | undefined;
        if (a && typeof a === 'object' && 'id' in a) this.approvals.mergeApproval(a);
        break;
      }
      case 'presence':
      case 'presence.update':
        this.rooms.onPresence(f);
        break;
      case 'support.message.created':
      case 'support.message':
        this.support.onSupportFrame(f);
        break;
      case 'support.thread.updated':
      case 'support.thread_updated': {
        const t = (f['thread'] ?? message) as SupportThread | undefined;
        if (t && typeof t === 'object' && 'id' in t) this.support.mergeThread(t);
        break;
      }
      case 'company.message.created':
      case 'company.message':
        this.company.onCompanyFrame(f);
        break;
    }
  }
}
