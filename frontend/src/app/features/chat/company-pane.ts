import { ChangeDetectionStrategy, Component, inject, input, output, signal } from '@angular/core';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { formatDateTime } from '../../core/regional/date-format';
import { ChatContext } from '../../domain/chat/chat-context';
import { CompanyChatService } from '../../domain/chat/company-chat.service';

/** Rooms shared with the company's other branches: text only. */
@Component({
  selector: 'app-chat-company-pane',
  template: `
    @if (listOnly()) {
      <ul class="list" data-testid="company-rooms">
        @for (r of company.companyRooms(); track r.id) {
          <li><button type="button" class="row" [class.row--on]="company.activeCompanyRoomId() === '' + r.id" data-testid="company-room" (click)="open('' + r.id)">
            <strong>{{ r.name }}</strong> @if (r.unread_count) { <span class="badge">{{ r.unread_count }}</span> }
            <small class="muted">{{ r.last_message_preview }}</small>
          </button></li>
        } @empty { <li class="muted">لا توجد غرف للفروع.</li> }
      </ul>
    } @else if (company.activeCompanyRoomId()) {
      <header class="head">
        @if (back()) { <button type="button" class="btn btn--small" (click)="backed.emit()">‹</button> }
        <strong>محادثة الفروع</strong><small class="muted">قنوات تنسيق الفروع تدعم الرسائل النصية فقط حالياً.</small>
      </header>
      <div class="msgs" data-testid="company-messages">
        @for (m of company.companyMessages(); track m.id) {
          <div class="m" [class.m--own]="m.sender_type !== 'company_admin' && '' + m.sender_user_id === ctx.me()" data-testid="company-message">
            <small class="muted">{{ m.sender_name || m.sender_branch_name || 'إدارة الشركة' }}{{ m.sender_branch_name ? ' — ' + m.sender_branch_name : '' }} · {{ when(m.created_at) }}</small>
            <p>{{ m.body }}</p>
          </div>
        }
      </div>
      <footer class="composer">
        <textarea class="k-input" rows="1" placeholder="اكتب للفروع…" data-testid="company-input" [value]="text()" (input)="text.set($any($event.target).value)" (keydown)="onKey($event)"></textarea>
        <button type="button" class="btn btn--small btn--primary" data-testid="company-send" [disabled]="busy()" (click)="send()">إرسال</button>
      </footer>
    } @else { <p class="muted pad">اختر غرفة من غرف الفروع.</p> }
  `,
  styleUrl: './chat-pane.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CompanyPane {
  readonly listOnly = input(false);
  readonly back = input(false);
  readonly picked = output<void>();
  readonly backed = output<void>();
  protected readonly ctx = inject(ChatContext);
  protected readonly company = inject(CompanyChatService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly text = signal('');
  protected readonly busy = signal(false);

  protected when(iso: string): string {
    return formatDateTime(iso, this.settings.regionalSettings());
  }

  protected async open(id: string): Promise<void> {
    this.picked.emit();
    await this.company.selectCompanyRoom(id);
  }

  protected onKey(e: KeyboardEvent): void {
    if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      void this.send();
    }
  }

  protected async send(): Promise<void> {
    const id = this.company.activeCompanyRoomId();
    if (!id || this.busy()) return;
    this.busy.set(true);
    try {
      if (await this.company.sendCompanyMessage(id, this.text())) this.text.set('');
    } finally {
      this.busy.set(false);
    }
  }
}
