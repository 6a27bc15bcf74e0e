import { Injectable, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { ChatContext, Rec, listOf, same } from './chat-context';
import { ChatLauncherService } from './chat-launcher.service';
import { initials, previewText } from './chat-rules';
import { CompanyMessage, CompanyRoom } from './chat-types';

/** The company's rooms shared by its branches: their messages and unread count. */
@Injectable({ providedIn: 'root' })
export class CompanyChatService {
  private readonly ctx = inject(ChatContext);
  private readonly launcher = inject(ChatLauncherService);
  private readonly notices = inject(NoticeService);

  readonly companyRooms = signal<CompanyRoom[]>([]);
  readonly activeCompanyRoomId = signal<string | null>(null);
  readonly companyMessages = signal<CompanyMessage[]>([]);
  readonly companyUnread = signal(0);

  async loadCompanyRooms(): Promise<void> {
    if (!this.launcher.canAccessCompanyChat()) return;
    try {
      const rooms = listOf<CompanyRoom>(await this.ctx.get('chat/company-rooms/'));
      this.companyRooms.set(rooms);
      this.companyUnread.set(rooms.reduce((n, r) => n + (r.unread_count || 0), 0));
    } catch { /* kept */ }
  }

  async selectCompanyRoom(id: string): Promise<void> {
    this.activeCompanyRoomId.set(id);
    this.launcher.dismissFloatingHeadIfMatches(`company:${id}`);
    try {
      const list = listOf<CompanyMessage>(await this.ctx.get(`chat/company-rooms/${encodeURIComponent(id)}/messages/`)).sort((a, b) => a.seq - b.seq);
      if (this.activeCompanyRoomId() !== id) return;
      this.companyMessages.set(list);
      const top = list.reduce((n, m) => Math.max(n, m.seq), 0);
      this.companyRooms.update((l) => l.map((r) => (same(r.id, id) ? { ...r, unread_count: 0, last_read_seq: top } : r)));
      this.companyUnread.set(this.companyRooms().reduce((n, r) => n + (r.unread_count || 0), 0));
      if (top) await this.ctx.post(`chat/company-rooms/${encodeURIComponent(id)}/read/`, { last_read_seq: top });
    } catch { /* kept */ }
  }

  async sendCompanyMessage(roomId: string, text: string): Promise<boolean> {
    const body = text.trim();
    if (!body) return false;
    try {
      const m = await this.ctx.post<CompanyMessage>(`chat/company-rooms/${encodeURIComponent(roomId)}/messages/`, { body, client_uuid: uuidV4() });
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

  /** A branch message from the socket: shown in the open room, else counted and announced (never one's own). */
  onCompanyFrame(f: Rec): void {
    const m = (f['message'] ?? f['payload']) as CompanyMessage | undefined;
    if (!m || typeof m !== 'object') return;
    const roomInfo = f['room'] as { name?: string } | undefined;
    const visible = same(m.room_id, this.activeCompanyRoomId()) && this.ctx.visible();
    this.addCompanyMessage(m);
    const own = m.sender_type !== 'company_admin' && same(m.sender_user_id, this.ctx.me());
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

  /** Sign-out: no room of the previous user stays. */
  clear(): void {
    this.companyRooms.set([]);
    this.companyMessages.set([]);
    this.companyUnread.set(0);
  }
}
