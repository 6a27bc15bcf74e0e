import { ChangeDetectionStrategy, Component, inject, input, output, signal } from '@angular/core';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { formatDateTime } from '../../core/regional/date-format';
import { NoticeService } from '../../core/notices/notice.service';
import { compressImage, pdfError } from '../../domain/chat/chat-media';
import { SupportChatService } from '../../domain/chat/support-chat.service';
import { ChatAttachmentsService } from '../../domain/chat/chat-attachments.service';
import { ChatOutboxService } from '../../domain/chat/chat-outbox.service';

const STATUS: Record<string, string> = {
  open: 'مفتوحة', waiting_admin: 'بانتظار ردّ الدعم', waiting_support: 'بانتظار ردّ الدعم', waiting_tenant: 'بانتظار ردّك', waiting_customer: 'بانتظار ردّك',
  resolved: 'تم الحل', closed: 'مغلقة',
};
export const SUPPORT_CATEGORIES = [['general', 'استفسار عام'], ['technical', 'مشكلة تقنية'], ['accounting', 'محاسبة وأرصدة'], ['billing', 'الاشتراك والباقة']] as const;
export const SUPPORT_PRIORITIES = [['normal', 'عادية'], ['high', 'مرتفعة'], ['urgent', 'عاجلة']] as const;

/** Support threads: the desk's status, the list, a new thread, and the open thread with its composer. */
@Component({
  selector: 'app-chat-support-pane',
  template: `
    @if (listOnly()) {
      @if (support.supportStatus(); as s) {
        <div class="status" data-testid="support-status">
          <strong [class.on]="s.is_online">{{ s.is_online ? 'متواجد الآن' : 'خارج ساعات الدوام' }}</strong>
          @if (s.working_hours) { <small class="muted">ساعات العمل: {{ s.working_hours }}</small> }
          @if (!s.is_online && s.offline_message) { <small>{{ s.offline_message }}</small> }
        </div>
      }
      @if (creating()) {
        <form class="new" data-testid="support-new-form" (submit)="$event.preventDefault(); create()">
          <input class="k-input" placeholder="الموضوع" data-testid="support-subject" [value]="subject()" (input)="subject.set($any($event.target).value)" />
          <textarea class="k-input" rows="3" placeholder="اشرح المشكلة…" data-testid="support-body" [value]="body()" (input)="body.set($any($event.target).value)"></textarea>
          <select class="k-input" [value]="category()" (change)="category.set($any($event.target).value)">@for (c of categories; track c[0]) { <option [value]="c[0]">{{ c[1] }}</option> }</select>
          <select class="k-input" [value]="priority()" (change)="priority.set($any($event.target).value)">@for (p of priorities; track p[0]) { <option [value]="p[0]">{{ p[1] }}</option> }</select>
          <button type="submit" class="btn btn--small btn--primary" data-testid="support-create" [disabled]="!subject().trim() || !body().trim() || busy()">فتح المحادثة</button>
        </form>
      } @else { <button type="button" class="btn btn--small" data-testid="support-new" (click)="creating.set(true)">+ محادثة دعم جديدة</button> }
      <ul class="list" data-testid="support-threads">
        @for (t of support.threads(); track t.id) {
          <li><button type="button" class="row" [class.row--on]="support.activeThreadId() === '' + t.id" data-testid="support-thread" (click)="open('' + t.id)">
            <strong>{{ t.subject }}</strong> @if (t.unread_count) { <span class="badge">{{ t.unread_count }}</span> }
            <small class="muted">{{ statusLabel(t.status) }}</small>
          </button></li>
        } @empty { <li class="muted">لا توجد محادثات دعم.</li> }
      </ul>
    } @else if (support.activeThreadId()) {
      <header class="head">
        @if (back()) { <button type="button" class="btn btn--small" (click)="backed.emit()">‹</button> }
        <strong>الدعم الفني المباشر</strong>
      </header>
      <div class="msgs" data-testid="support-messages">
        @for (m of support.supportMessages(); track m.id) {
          <div class="m" [class.m--own]="m.sender_type === 'tenant_user' || m.sender_type === 'tenant'" data-testid="support-message" [attr.data-local]="m.local ?? null">
            <small class="muted">{{ m.sender_name }} · {{ when(m.created_at) }}</small>
            @for (a of m.attachments ?? []; track a.id) { <button type="button" class="btn btn--small" (click)="attachments.saveAttachment(a, 'support')">تنزيل {{ a.original_name || 'مرفق' }}</button> }
            @if (m.body) { <p>{{ m.body }}</p> }
            @if (m.local === 'failed') { <small class="err">{{ m.error }} <button type="button" class="btn btn--small" (click)="outbox.queue.retry(m.client_msg_id!)">إعادة المحاولة</button></small> }
            @if (m.local === 'pending') { <small class="muted">بانتظار الإرسال…</small> }
          </div>
        }
      </div>
      <footer class="composer">
        <textarea class="k-input" rows="1" placeholder="اكتب للدعم الفني…" data-testid="support-input" [value]="text()" (input)="text.set($any($event.target).value)" (keydown)="onKey($event)"></textarea>
        <label class="btn btn--small">إرفاق<input type="file" accept="image/*,application/pdf,.pdf" hidden (change)="attach($event)" /></label>
        <button type="button" class="btn btn--small btn--primary" data-testid="support-send" (click)="send()">إرسال</button>
      </footer>
    } @else { <p class="muted pad">اختر محادثة دعم أو افتح واحدة جديدة.</p> }
  `,
  styleUrl: './chat-pane.css',
  styles: `
    .status { display: flex; flex-direction: column; padding: 6px; border-radius: 8px; background: var(--k-bg); }
    .on { color: #1a9e5c; }
    .new { display: flex; flex-direction: column; gap: 4px; }
    .err { color: var(--k-danger); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SupportPane {
  readonly listOnly = input(false);
  readonly back = input(false);
  readonly picked = output<void>();
  readonly backed = output<void>();
  protected readonly support = inject(SupportChatService);
  protected readonly attachments = inject(ChatAttachmentsService);
  protected readonly outbox = inject(ChatOutboxService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  protected readonly categories = SUPPORT_CATEGORIES;
  protected readonly priorities = SUPPORT_PRIORITIES;
  protected readonly creating = signal(false);
  protected readonly subject = signal('');
  protected readonly body = signal('');
  protected readonly category = signal('general');
  protected readonly priority = signal('normal');
  protected readonly busy = signal(false);
  protected readonly text = signal('');

  protected statusLabel(s: string): string {
    return STATUS[s] ?? s;
  }

  protected when(iso: string): string {
    return formatDateTime(iso, this.settings.regionalSettings());
  }

  protected async open(id: string): Promise<void> {
    this.picked.emit();
    await this.support.selectSupportThread(id);
  }

  protected async create(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      if (await this.support.createSupportThread({ subject: this.subject(), body: this.body(), category: this.category(), priority: this.priority() })) {
        this.creating.set(false);
        this.subject.set('');
        this.body.set('');
        this.picked.emit();
      }
    } finally {
      this.busy.set(false);
    }
  }

  protected onKey(e: KeyboardEvent): void {
    if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      this.send();
    }
  }

  protected send(): void {
    const id = this.support.activeThreadId();
    if (id && this.support.sendSupportMessage(id, this.text())) this.text.set('');
  }

  protected async attach(e: Event): Promise<void> {
    const input = e.target as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    const id = this.support.activeThreadId();
    if (!file || !id) return;
    if (file.type.startsWith('image/')) {
      const out = await compressImage(file);
      if (typeof out === 'string') this.notices.error(out);
      else await this.support.sendSupportAttachment(id, 'image', out.blob, { name: out.name });
      return;
    }
    const refused = await pdfError(file);
    if (refused) this.notices.error(refused);
    else await this.support.sendSupportAttachment(id, 'file', file, { name: file.name });
  }
}
