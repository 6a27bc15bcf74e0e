import { Injectable, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { ChatContext, detailOf, listOf, same } from './chat-context';
import { ChatRoomsService } from './chat-rooms.service';
import { approvalKindLabel } from './chat-rules';
import { Approval, ChatMessage } from './chat-types';

/** Requests for approval sent into rooms, their decisions, and the shift handovers acknowledged there. */
@Injectable({ providedIn: 'root' })
export class ChatApprovalsService {
  private readonly ctx = inject(ChatContext);
  private readonly auth = inject(AuthService);
  private readonly rooms = inject(ChatRoomsService);
  private readonly notices = inject(NoticeService);

  readonly approvals = signal<Approval[]>([]);
  readonly pendingApprovalsCount = signal(0);

  async loadApprovals(): Promise<void> {
    try {
      this.approvals.set(listOf<Approval>(await this.ctx.get('chat/approvals/')));
      this.recountApprovals();
    } catch { /* kept */ }
  }

  async requestApproval(r: { roomId: string; kind: string; reason: string; amount?: string; entityType?: string; entityId?: string }): Promise<boolean> {
    try {
      await this.ctx.post('chat/approvals/', {
        room_id: r.roomId, action_type: r.kind, reason: r.reason.trim(), ...(r.amount ? { amount: r.amount } : {}),
        ...(r.entityType ? { entity_type: r.entityType, entity_id: r.entityId } : {}), title: approvalKindLabel(r.kind), client_uuid: uuidV4(),
      });
      this.notices.success('أُرسل طلب الموافقة إلى المحادثة.');
      if (this.rooms.activeRoomId() === r.roomId) await this.rooms.loadMessages(r.roomId);
      return true;
    } catch {
      this.notices.error('تعذّر إرسال طلب الموافقة.');
      return false;
    }
  }

  /** Whether the signed-in user may decide this approval: not its requester, with the approving code and any code it names. */
  canDecide(a: Approval | null | undefined): boolean {
    if (!a || a.status !== 'pending' || same(a.requested_by_id, this.ctx.me())) return false;
    if (!this.auth.can('chat.approve_requests')) return false;
    return !a.required_permission || this.auth.can(a.required_permission);
  }

  async decideApproval(id: string, decision: 'approve' | 'reject', note = ''): Promise<boolean> {
    try {
      const a = await this.ctx.post<Approval>(`chat/approvals/${encodeURIComponent(id)}/decide/`, { decision, note });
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
      const m = await this.ctx.patch<ChatMessage>(`chat/messages/${encodeURIComponent(String(message.id))}/`, { acknowledge_handover: true });
      this.rooms.mergeMessage(m);
      this.notices.success('تم تأكيد استلام الوردية');
      return true;
    } catch (e) {
      this.notices.error(detailOf(e) ?? 'تعذّر تسجيل تأكيد استلام الوردية.');
      return false;
    }
  }

  /** A new or decided approval: in the list, on its message in the open room, in the count. */
  mergeApproval(a: Approval): void {
    this.approvals.update((l) => (l.some((x) => same(x.id, a.id)) ? l.map((x) => (same(x.id, a.id) ? a : x)) : [a, ...l]));
    this.rooms.serverMessages.update((l) => l.map((m) => (m.approval && same(m.approval.id, a.id) ? { ...m, approval: a } : m)));
    this.recountApprovals();
  }

  private recountApprovals(): void {
    this.pendingApprovalsCount.set(this.approvals().filter((a) => this.canDecide(a)).length);
  }

  /** Sign-out: no approval of the previous user stays. */
  clear(): void {
    this.approvals.set([]);
    this.pendingApprovalsCount.set(0);
  }
}
