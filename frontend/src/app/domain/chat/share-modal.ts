import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { KitDialogFrame } from '../../shared/dialog/dialog-frame';
import { ShareOutcome } from './chat-launcher.service';
import { Recipient, channelRecipients, colleagueRecipients, matchesRecipient } from './chat-rules';
import { ChatRoomsService } from './chat-rooms.service';
import { ShareCard } from './chat-types';
import { ChatContext } from './chat-context';

/** The share window: a document card sent to chosen channels and colleagues, with an optional note. */
@Component({
  selector: 'app-chat-share-modal',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="مشاركة في المحادثات" testId="chat-share" size="wide">
      <div class="card" data-testid="share-card">
        <strong>{{ card.title }}</strong>
        @if (card.subtitle) { <span class="muted">{{ card.subtitle }}</span> }
        @if (card.reference) { <small class="muted" dir="auto">{{ card.reference }}</small> }
      </div>
      <input class="k-input" type="search" placeholder="ابحث عن قناة أو زميل…" data-testid="share-search" [value]="query()" (input)="query.set($any($event.target).value)" />
      <div class="list" role="listbox" aria-multiselectable="true">
        @if (channels().length) { <h3>القنوات</h3> }
        @for (r of channels(); track r.key) {
          <label class="row" data-testid="share-recipient" [attr.data-key]="r.key">
            <input type="checkbox" [checked]="chosen().has(r.key)" (change)="toggle(r.key)" />
            <span class="name"># {{ r.shortName }}</span><small class="muted">{{ r.subtitle }}</small>
          </label>
        }
        @if (colleagues().length) { <h3>الزملاء</h3> }
        @for (r of colleagues(); track r.key) {
          <label class="row" data-testid="share-recipient" [attr.data-key]="r.key">
            <input type="checkbox" [checked]="chosen().has(r.key)" (change)="toggle(r.key)" />
            <span class="dot" [class.dot--on]="r.online"></span><span class="name">{{ r.name }}</span><small class="muted">{{ r.subtitle }}</small>
          </label>
        }
        @if (!channels().length && !colleagues().length) { <p class="muted">لا توجد نتائج.</p> }
      </div>
      <textarea class="k-input" rows="2" placeholder="ملاحظة (اختياري)" data-testid="share-note" [value]="note()" (input)="note.set($any($event.target).value)"></textarea>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="share-send" [disabled]="!chosen().size || busy()" (click)="send()">
          {{ busy() ? 'جارٍ الإرسال…' : 'إرسال' }}
        </button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .card { display: flex; flex-direction: column; gap: 2px; padding: 10px 12px; border: 1px solid var(--k-line); border-radius: 10px; background: var(--k-bg); margin-bottom: 10px; }
    .list { max-height: 320px; overflow: auto; margin: 10px 0; }
    h3 { font-size: 13px; color: var(--k-muted); margin: 8px 0 4px; }
    .row { display: flex; align-items: center; gap: 8px; padding: 6px 4px; border-radius: 8px; cursor: pointer; }
    .row:hover { background: var(--k-bg); }
    .name { font-weight: 700; }
    .dot { width: 8px; height: 8px; border-radius: 50%; background: var(--k-line); }
    .dot--on { background: #1a9e5c; }
    textarea { width: 100%; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ShareModal {
  protected readonly card = inject<ShareCard>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<ShareOutcome>>(DialogRef);
  private readonly chat = inject(ChatRoomsService);
  private readonly ctx = inject(ChatContext);
  private readonly notices = inject(NoticeService);
  protected readonly query = signal('');
  protected readonly note = signal('');
  protected readonly chosen = signal<ReadonlySet<string>>(new Set());
  protected readonly busy = signal(false);
  private readonly all = computed(() => [
    ...channelRecipients(this.chat.rooms()),
    ...colleagueRecipients(this.chat.rooms(), this.chat.users(), this.ctx.me() ?? '', this.chat.onlineUserIds(), this.chat.directToAdminsOnly()),
  ]);
  protected readonly channels = computed(() => this.all().filter((r) => r.type === 'room' && matchesRecipient(r, this.query())));
  protected readonly colleagues = computed(() => this.all().filter((r) => r.type === 'user' && matchesRecipient(r, this.query())));

  constructor() {
    if (!this.chat.rooms().length) void this.chat.loadRooms();
    void this.chat.loadUsers();
  }

  protected toggle(key: string): void {
    const next = new Set(this.chosen());
    if (next.has(key)) next.delete(key);
    else next.add(key);
    this.chosen.set(next);
  }

  protected async send(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    const picked = this.all().filter((r: Recipient) => this.chosen().has(r.key)).map((r) => ({ type: r.type, id: r.id }));
    try {
      const result = await this.chat.shareEntityToRecipients(this.card, picked, this.note().trim());
      if (result.failed === 0) this.notices.success('تمت المشاركة في المحادثات');
      else if (result.rooms.length) this.notices.warning(`تمت المشاركة مع ${result.rooms.length} وتعذّر الإرسال إلى ${result.failed}`);
      else this.notices.error('تعذّرت المشاركة في المحادثات');
      this.ref.close(result);
    } finally {
      this.busy.set(false);
    }
  }
}
