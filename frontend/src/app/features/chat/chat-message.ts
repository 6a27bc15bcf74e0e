import { ChangeDetectionStrategy, Component, computed, inject, input, output, signal } from '@angular/core';
import { NgTemplateOutlet } from '@angular/common';
import { Router } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { approvalKindLabel, approvalStatusLabel, CARD_HIDDEN, entityLabel, entityRoute } from '../../domain/chat/chat-rules';
import { ChatAttachment, ChatMessage } from '../../domain/chat/chat-types';
import { ChatRoomsService } from '../../domain/chat/chat-rooms.service';
import { ChatApprovalsService } from '../../domain/chat/chat-approvals.service';
import { ChatAttachmentsService } from '../../domain/chat/chat-attachments.service';
import { ChatOutboxService } from '../../domain/chat/chat-outbox.service';
import { ChatContext } from '../../domain/chat/chat-context';

/** One message of a room: text, document card, approval, shift handover or attachment, with its own actions. */
@Component({
  selector: 'app-chat-message',
  imports: [MoneyPipe, NgTemplateOutlet],
  template: `
    @let m = message();
    <article class="msg" [class.msg--own]="own()" [class.msg--grouped]="grouped()" [class.msg--local]="!!m.local" [class.msg--failed]="m.local === 'failed'"
      data-testid="chat-message" [attr.data-kind]="m.kind" [attr.data-local]="m.local ?? null" [attr.data-id]="m.id">
      @if (!grouped()) { <header class="msg__head"><strong>{{ m.sender_name }}</strong><small class="muted">{{ time() }}</small></header> }
      <div class="bubble" [class.bubble--flash]="highlighted()">
        @if (quoted(); as q) {
          <button type="button" class="quote" data-testid="chat-quote" (click)="jump.emit('' + q.id)"><strong>{{ q.sender_name }}</strong> {{ q.is_deleted ? 'حُذفت هذه الرسالة' : q.body }}</button>
        }
        @if (m.is_deleted) {
          <em class="muted">حُذفت هذه الرسالة</em>
        } @else {
          @switch (m.kind) {
            @case ('entity_card') {
              @let card = m.entity_card;
              <div class="card" data-testid="chat-entity-card">
                <small class="muted">{{ label(card?.entity_type ?? m.entity_type) }}</small>
                <strong>{{ card?.title || label(card?.entity_type ?? m.entity_type) + ' #' + (card?.entity_id ?? m.entity_id) }}</strong>
                @if (card?.subtitle) { <span>{{ card?.subtitle }}</span> }
                @if (card && card.accessible === false) { <small class="muted">{{ hidden }}</small> }
                @else if (cardRoute()) { <button type="button" class="btn btn--small" data-testid="chat-card-open" (click)="openCard()">فتح</button> }
              </div>
              @if (m.body) { <p class="text">{{ m.body }}</p> }
            }
            @case ('approval_request') { <ng-container *ngTemplateOutlet="approvalTpl" /> }
            @case ('approval') { <ng-container *ngTemplateOutlet="approvalTpl" /> }
            @case ('shift_handover') {
              @let h = m.shift_handover;
              <div class="card card--handover" data-testid="chat-handover">
                <strong>تسليم وردية — {{ h?.cashier_name || m.sender_name }}</strong>
                <span>المعدود بالدرج: {{ h?.counted_cash | money }}</span>
                @if (auth.can('shifts.view_expected') && h?.expected_cash != null) { <span>المتوقع بالدفاتر: {{ h?.expected_cash | money }}</span> }
                @if (auth.can('shifts.view_variance') && h?.variance != null) { <span>الفرق: {{ h?.variance | money }}</span> }
                @if (h?.acknowledged) { <span class="ok">تم الاستلام ✓ {{ h?.acknowledged_by_name }}</span> }
                @else {
                  <span class="muted">بانتظار تأكيد الاستلام</span>
                  @if (!own()) { <button type="button" class="btn btn--small" data-testid="chat-handover-ack" (click)="approvals.acknowledgeShiftHandover(m)">تأكيد الاستلام</button> }
                }
              </div>
            }
            @default {
              @for (a of m.attachments ?? []; track a.id) {
                @if (a.kind === 'image') {
                  @if (urls()[a.id]; as u) { <img class="img" [src]="u" [alt]="a.original_name || 'صورة'" data-testid="chat-image" [attr.data-width]="a.width ?? null" [attr.data-height]="a.height ?? null" /> }
                  @else { <button type="button" class="btn btn--small" (click)="load(a)">عرض الصورة</button> }
                } @else if (a.kind === 'voice') {
                  @if (urls()[a.id]; as u) { <audio controls [src]="u" data-testid="chat-voice"></audio> }
                  @else { <button type="button" class="btn btn--small" data-testid="chat-voice-load" (click)="load(a)">تشغيل الرسالة الصوتية ({{ a.duration_sec || 1 }} ث)</button> }
                } @else {
                  <button type="button" class="btn btn--small" data-testid="chat-file" (click)="attachments.saveAttachment(a)">تنزيل {{ a.original_name || 'ملف PDF' }}</button>
                }
              }
              @if (m.body) { <p class="text">{{ m.body }}</p> }
            }
          }
          @if (m.is_edited) { <small class="muted">(معدّلة)</small> }
        }
      </div>
      @if (m.local === 'pending') { <small class="muted" data-testid="chat-pending">بانتظار الإرسال…</small> }
      @if (m.local === 'failed') {
        <div class="failed" data-testid="chat-failed">
          <small>{{ m.error }}</small>
          <button type="button" class="btn btn--small" data-testid="chat-retry" (click)="outbox.queue.retry(m.client_msg_id!)">إعادة المحاولة</button>
          <button type="button" class="btn btn--small" (click)="outbox.queue.remove(m.client_msg_id!)">حذف</button>
        </div>
      }
      @if (!m.local && !m.is_deleted) {
        <div class="tools">
          <button type="button" class="link" data-testid="chat-reply" (click)="replied.emit(m)">رد</button>
          @if (own() && m.kind === 'text') { <button type="button" class="link" data-testid="chat-edit" (click)="editing.set(true)">تعديل</button> }
          @if (own() || auth.can('chat.manage_rooms')) { <button type="button" class="link" data-testid="chat-delete" (click)="chat.deleteMessage('' + m.id)">حذف</button> }
          @if (auth.can('chat.manage_rooms')) {
            <button type="button" class="link" data-testid="chat-pin" (click)="chat.togglePinMessage('' + m.id)">{{ m.is_pinned ? 'إلغاء التثبيت' : 'تثبيت' }}</button>
          }
        </div>
      }
      @if (editing()) {
        <div class="edit">
          <input class="k-input" data-testid="chat-edit-input" [value]="m.body" #e (keydown.enter)="saveEdit(e.value)" />
          <button type="button" class="btn btn--small" (click)="saveEdit(e.value)">حفظ</button>
          <button type="button" class="btn btn--small" (click)="editing.set(false)">إلغاء</button>
        </div>
      }
    </article>
    <ng-template #approvalTpl>
      @let a = m.approval;
      <div class="card card--approval" data-testid="chat-approval" [attr.data-status]="a?.status">
        <small class="muted">{{ kindLabel(a?.action_type ?? a?.kind) }}</small>
        <strong>{{ a?.reason || m.body }}</strong>
        @if (a?.amount) { <span>المبلغ: {{ a?.amount | money }}</span> }
        <span class="status status--{{ a?.status }}" data-testid="chat-approval-status">{{ statusLabel(a?.status) }}</span>
        @if (a?.decided_by_name) { <small class="muted">{{ a?.decided_by_name }}{{ a?.decision_note ? ' — ' + a?.decision_note : '' }}</small> }
        @if (approvals.canDecide(a)) {
          <input class="k-input" placeholder="ملاحظة (اختياري)" data-testid="chat-approval-note" #note />
          <span class="actions">
            <button type="button" class="btn btn--small btn--primary" data-testid="chat-approve" [disabled]="deciding()" (click)="decide('approve', note.value)">اعتماد</button>
            <button type="button" class="btn btn--small" data-testid="chat-reject" [disabled]="deciding()" (click)="decide('reject', note.value)">رفض</button>
          </span>
        }
      </div>
    </ng-template>
  `,
  styles: `
    :host { display: block; }
    .msg { display: flex; flex-direction: column; align-items: flex-start; margin-top: 10px; max-width: 100%; }
    .msg--grouped { margin-top: 2px; }
    .msg--own { align-items: flex-end; }
    .msg__head { display: flex; gap: 8px; align-items: baseline; font-size: 13px; margin-bottom: 2px; }
    .bubble { background: var(--k-surface); border: 1px solid var(--k-line); border-radius: 14px; padding: 8px 12px; max-width: min(520px, 88%); overflow-wrap: anywhere; }
    .msg--own .bubble { background: var(--k-primary-soft); }
    .bubble--flash { outline: 3px solid var(--k-warning); }
    .quote { display: block; width: 100%; text-align: start; border: 0; border-inline-start: 3px solid var(--k-muted); background: var(--k-bg); border-radius: 6px; padding: 2px 8px; margin-bottom: 4px; cursor: pointer; font-size: 12px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
    .msg--local .bubble { opacity: .75; }
    .msg--failed .bubble { border-color: var(--k-danger); }
    .text { margin: 0; white-space: pre-wrap; }
    .card { display: flex; flex-direction: column; gap: 3px; padding: 6px 8px; border-inline-start: 3px solid var(--k-primary); background: var(--k-bg); border-radius: 8px; }
    .card--approval { border-color: var(--k-warning); }
    .card--handover { border-color: #1a9e5c; }
    .status { font-weight: 700; font-size: 13px; }
    .status--approved { color: #1a9e5c; }
    .status--rejected { color: var(--k-danger); }
    .ok { color: #1a9e5c; font-weight: 700; }
    .actions { display: flex; gap: 6px; }
    .img { max-width: 260px; max-height: 220px; border-radius: 8px; display: block; }
    .failed { display: flex; align-items: center; gap: 6px; color: var(--k-danger); margin-top: 2px; }
    .tools { display: none; gap: 8px; font-size: 12px; }
    .msg:hover .tools { display: flex; }
    .link { border: 0; background: none; color: var(--k-muted); cursor: pointer; padding: 0; }
    .edit { display: flex; gap: 6px; margin-top: 4px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ChatMessageView {
  readonly message = input.required<ChatMessage>();
  readonly grouped = input(false);
  readonly time = input('');
  readonly highlighted = input(false);
  readonly opened = output<void>();
  readonly replied = output<ChatMessage>();
  readonly jump = output<string>();
  protected readonly ctx = inject(ChatContext);
  protected readonly chat = inject(ChatRoomsService);
  protected readonly approvals = inject(ChatApprovalsService);
  protected readonly attachments = inject(ChatAttachmentsService);
  protected readonly outbox = inject(ChatOutboxService);
  protected readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  protected readonly hidden = CARD_HIDDEN;
  protected readonly editing = signal(false);
  protected readonly deciding = signal(false);
  protected readonly urls = signal<Record<string, string>>({});
  protected readonly quoted = computed(() => {
    const id = this.message().reply_to;
    return id === null || id === undefined ? null : this.chat.messages().find((x) => String(x.id) === String(id)) ?? null;
  });
  protected readonly own = computed(() => String(this.message().sender_id) === this.ctx.me());
  protected readonly cardRoute = computed(() => {
    const m = this.message();
    return entityRoute(m.entity_card ?? { entity_type: m.entity_type, entity_id: m.entity_id });
  });
  protected readonly label = entityLabel;
  protected readonly kindLabel = approvalKindLabel;
  protected readonly statusLabel = approvalStatusLabel;

  constructor() {
    // Images and voice notes load as they are shown.
    queueMicrotask(() => {
      for (const a of this.message().attachments ?? []) if (a.kind === 'image') void this.load(a);
    });
  }

  protected async load(a: ChatAttachment): Promise<void> {
    try {
      const url = await this.attachments.downloadAttachment(a);
      this.urls.update((u) => ({ ...u, [a.id]: url }));
    } catch { /* the button stays */ }
  }

  protected openCard(): void {
    const route = this.cardRoute();
    if (!route) return;
    this.opened.emit();
    void this.router.navigateByUrl(route);
  }

  protected async saveEdit(text: string): Promise<void> {
    if (!text.trim()) return;
    if (await this.chat.editMessage(String(this.message().id), text.trim())) this.editing.set(false);
  }

  protected async decide(decision: 'approve' | 'reject', note: string): Promise<void> {
    const a = this.message().approval;
    if (!a || this.deciding()) return;
    this.deciding.set(true);
    try {
      await this.approvals.decideApproval(String(a.id), decision, note.trim());
    } finally {
      this.deciding.set(false);
    }
  }
}
