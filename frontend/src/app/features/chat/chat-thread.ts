import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked, viewChild } from '@angular/core';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { formatDate, formatTime, todayIn, wallClock } from '../../core/regional/date-format';
import { NoticeService } from '../../core/notices/notice.service';
import { VoiceRecorder, compressImage, maxVoiceSeconds, pdfError } from '../../domain/chat/chat-media';
import { KitMeasuredList } from '../../shared/list/measured-list';
import { ChatMessageView } from './chat-message';
import { APPROVAL_KIND_LABELS, ENTITY_SEARCH_TYPES, REQUEST_KINDS, entityLabel, groupsWithPrevious, typingText } from '../../domain/chat/chat-rules';
import { ChatMessage, ChatUser } from '../../domain/chat/chat-types';
import { ChatRoomsService } from '../../domain/chat/chat-rooms.service';
import { ChatSocket } from '../../domain/chat/chat-socket.service';
import { ChatContext } from '../../domain/chat/chat-context';
import { ChatApprovalsService } from '../../domain/chat/chat-approvals.service';

const DAY_MS = 86_400_000;

/** The open room: its messages by day, the typing notice, and the composer with attachments, pickers and approvals. */
@Component({
  selector: 'app-chat-thread',
  imports: [ChatMessageView, KitMeasuredList],
  template: `
    @if (chat.activeRoom(); as room) {
      <header class="head">
        @if (back()) { <button type="button" class="btn btn--small" data-testid="chat-back" (click)="backed.emit()">‹</button> }
        <strong data-testid="chat-room-title">{{ room.kind === 'direct' ? room.direct_peer?.full_name || room.name : shortName(room.name) }}</strong>
        <small class="muted" data-testid="chat-socket-status">{{ socket.wsStatus() === 'connected' ? 'متصل لحظياً' : 'تحديث دوري' }}</small>
        <span class="spacer"></span>
        <button type="button" class="btn btn--small" data-testid="chat-mute" (click)="chat.toggleMuteRoom('' + room.id)">{{ room.is_muted ? 'إلغاء الكتم' : 'كتم' }}</button>
      </header>
      @if (room.pinned_message; as p) { <div class="pinned" data-testid="chat-pinned">مثبّتة: {{ p.body || 'رسالة مثبّتة' }}</div> }
      @if (rows().length) {
        <kit-measured-list class="list" testId="chat-messages" [items]="rows()" [keyOf]="rowKey" [estimate]="64">
          <ng-template let-row>
            <div class="row-box" [attr.data-message]="row.m.id">
              @if (row.day) { <div class="day" data-testid="chat-day">{{ row.day }}</div> }
              <app-chat-message [message]="row.m" [grouped]="row.grouped" [time]="row.time" [highlighted]="flash() === '' + row.m.id"
                (opened)="cardOpened.emit()" (replied)="replyTo.set($event)" (jump)="jumpTo($event)" />
            </div>
          </ng-template>
        </kit-measured-list>
      } @else {
        <div class="list" data-testid="chat-messages"><p class="muted empty">لا توجد رسائل بعد.</p></div>
      }
      @if (typing()) { <div class="typing" data-testid="chat-typing">{{ typing() }}</div> }
      @if (picker() === 'entity') {
        <div class="picker" data-testid="chat-entity-picker">
          <select class="k-input" data-testid="chat-entity-type" [value]="entityType()" (change)="entityType.set($any($event.target).value); searchEntities()">
            @for (t of entityTypes; track t) { <option [value]="t">{{ label(t) }}</option> }
          </select>
          <input class="k-input" data-testid="chat-entity-search" placeholder="ابحث عن مستند…" (input)="entityQuery.set($any($event.target).value); searchEntitiesSoon()" />
          @for (e of entityResults(); track e.entity_id) { <button type="button" class="row" data-testid="chat-entity-result" (click)="attachEntity(e)">{{ e.title }} <small class="muted">{{ e.subtitle }}</small></button> }
        </div>
      }
      @if (picker() === 'mention') {
        <div class="picker" data-testid="chat-mention-picker">
          @for (u of mentionUsers(); track u.id) { <button type="button" class="row" (click)="mention(u)">{{ u.full_name || u.username }}</button> }
        </div>
      }
      @if (replyTo(); as r) {
        <div class="attached" data-testid="chat-replying">رداً على {{ r.sender_name }}: {{ r.body }} <button type="button" class="link" (click)="replyTo.set(null)">×</button></div>
      }
      @if (attached(); as e) {
        <div class="attached" data-testid="chat-attached">{{ label(e.entity_type) }}: {{ e.title }} <button type="button" class="link" (click)="attached.set(null)">×</button></div>
      }
      @if (approvalOpen()) {
        <form class="approval" data-testid="chat-approval-form" (submit)="$event.preventDefault(); requestApproval()">
          <select class="k-input" data-testid="chat-approval-kind" [value]="approvalKind()" (change)="approvalKind.set($any($event.target).value)">
            @for (k of requestKinds; track k) { <option [value]="k">{{ kindLabels[k] }}</option> }
          </select>
          <input class="k-input" inputmode="decimal" placeholder="المبلغ (اختياري)" data-testid="chat-approval-amount" [value]="approvalAmount()" (input)="approvalAmount.set($any($event.target).value)" />
          <input class="k-input" placeholder="السبب" data-testid="chat-approval-reason" [value]="approvalReason()" (input)="approvalReason.set($any($event.target).value)" />
          <button type="submit" class="btn btn--small btn--primary" data-testid="chat-approval-send" [disabled]="!approvalReason().trim() || busy()">إرسال الطلب</button>
          <button type="button" class="btn btn--small" (click)="approvalOpen.set(false)">إلغاء</button>
        </form>
      }
      <footer class="composer">
        <textarea #box class="k-input" rows="1" placeholder="اكتب رسالة…" data-testid="chat-input" [value]="text()"
          (input)="onInput($any($event.target).value)" (keydown)="onKey($event)" (paste)="onPaste($event)"></textarea>
        @if (caps().images) { <label class="btn btn--small" title="إرفاق صورة">صورة<input type="file" accept="image/*" hidden data-testid="chat-image-input" (change)="pickImage($event)" /></label> }
        @if (caps().files) { <label class="btn btn--small" title="إرفاق ملف PDF">PDF<input type="file" accept="application/pdf,.pdf" hidden data-testid="chat-pdf-input" (change)="pickPdf($event)" /></label> }
        @if (caps().voice) {
          <button type="button" class="btn btn--small" data-testid="chat-voice-record" [class.rec]="recording()" (click)="toggleVoice()">{{ recording() ? 'إيقاف التسجيل' : 'رسالة صوتية' }}</button>
        }
        @if (auth.can('chat.request_approval')) { <button type="button" class="btn btn--small" data-testid="chat-approval-open" (click)="approvalOpen.set(!approvalOpen())">طلب موافقة</button> }
        <button type="button" class="btn btn--primary btn--small" data-testid="chat-send" (click)="send()">إرسال</button>
      </footer>
    } @else {
      <p class="muted empty">اختر محادثة من القائمة.</p>
    }
  `,
  styles: `
    :host { display: flex; flex-direction: column; min-height: 0; height: 100%; }
    .head { display: flex; align-items: center; gap: 8px; padding: 8px 12px; border-bottom: 1px solid var(--k-line); }
    .spacer { flex: 1; }
    .pinned { padding: 6px 12px; background: var(--k-warning-soft); font-size: 13px; }
    .list { flex: 1; overflow: auto; padding: 8px 12px; min-height: 120px; }
    .row-box { display: flow-root; }
    .day { text-align: center; font-size: 12px; color: var(--k-muted); margin: 12px 0 4px; }
    .typing { padding: 2px 12px; font-size: 12px; color: var(--k-muted); }
    .composer { display: flex; gap: 6px; align-items: flex-end; padding: 8px; border-top: 1px solid var(--k-line); flex-wrap: wrap; }
    .composer textarea { flex: 1; min-width: 160px; resize: none; }
    .picker, .approval { display: flex; flex-wrap: wrap; gap: 6px; padding: 6px 8px; border-top: 1px solid var(--k-line); background: var(--k-bg); }
    .row { border: 1px solid var(--k-line); background: var(--k-surface); border-radius: 8px; padding: 4px 8px; cursor: pointer; }
    .attached { padding: 4px 12px; font-size: 13px; }
    .link { border: 0; background: none; cursor: pointer; }
    .rec { color: var(--k-danger); }
    .empty { padding: 16px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ChatThread {
  readonly back = input(false);
  readonly backed = output<void>();
  readonly cardOpened = output<void>();
  protected readonly ctx = inject(ChatContext);
  protected readonly approvals = inject(ChatApprovalsService);
  protected readonly chat = inject(ChatRoomsService);
  protected readonly socket = inject(ChatSocket);
  protected readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  private readonly list = viewChild(KitMeasuredList);
  protected readonly text = signal('');
  protected readonly picker = signal<'entity' | 'mention' | null>(null);
  protected readonly entityType = signal('sale');
  protected readonly entityQuery = signal('');
  protected readonly entityResults = signal<{ entity_type: string; entity_id: string; title: string; subtitle?: string }[]>([]);
  protected readonly attached = signal<{ entity_type: string; entity_id: string; title: string } | null>(null);
  protected readonly mentions = signal<string[]>([]);
  protected readonly replyTo = signal<ChatMessage | null>(null);
  protected readonly flash = signal<string | null>(null);
  private flashTimer: ReturnType<typeof setTimeout> | null = null;
  protected readonly approvalOpen = signal(false);
  protected readonly approvalKind = signal<string>('exceptional_discount');
  protected readonly approvalAmount = signal('');
  protected readonly approvalReason = signal('');
  protected readonly busy = signal(false);
  protected readonly recording = signal(false);
  private readonly recorder = new VoiceRecorder();
  private searchTimer: ReturnType<typeof setTimeout> | null = null;
  protected readonly entityTypes = ENTITY_SEARCH_TYPES;
  protected readonly requestKinds = REQUEST_KINDS;
  protected readonly kindLabels = APPROVAL_KIND_LABELS;
  protected readonly label = entityLabel;
  protected readonly shortName = (name: string) => name.replace(/_/g, ' ');

  protected readonly caps = computed(() => this.settings.settings().chatCapabilities);
  protected readonly typing = computed(() => typingText(this.chat.typing()[this.chat.activeRoomId() ?? ''] ?? []));
  protected readonly mentionUsers = computed(() => this.chat.users().filter((u) => String(u.id) !== this.ctx.me()));

  /**
   * Each creation time's shop day and shown time, worked out once per regional settings: a room of
   * thousands takes a new message without formatting every older one again.
   */
  private readonly stamps = computed(() => {
    this.settings.regionalSettings();
    return new Map<string, { day: string; time: string; at: number }>();
  });

  /** Messages with their day labels ("اليوم", "أمس", else the date) and groups, days in the shop's zone by the server's clock. */
  protected readonly rows = computed(() => {
    const regional = this.settings.regionalSettings();
    const zone = regional.timezone || 'UTC';
    const now = Date.now() + this.reach.clockOffsetMs();
    const today = todayIn(zone, now);
    const yesterday = todayIn(zone, now - DAY_MS);
    const stamps = this.stamps();
    const stamp = (iso: string) => {
      let s = stamps.get(iso);
      if (!s) {
        const at = Date.parse(iso);
        const c = wallClock(at, zone);
        s = { day: `${String(c.year).padStart(4, '0')}-${String(c.month).padStart(2, '0')}-${String(c.day).padStart(2, '0')}`, time: formatTime(iso, regional), at };
        stamps.set(iso, s);
      }
      return s;
    };
    const dayOf = (iso: string) => stamp(iso).day;
    const instantOf = (iso: string) => stamp(iso).at;
    const out: { m: ReturnType<ChatRoomsService['messages']>[number]; day: string | null; grouped: boolean; time: string }[] = [];
    let prev: ReturnType<ChatRoomsService['messages']>[number] | undefined;
    for (const m of this.chat.messages()) {
      const day = dayOf(m.created_at);
      const newDay = !prev || dayOf(prev.created_at) !== day;
      out.push({
        m, day: newDay ? (day === today ? 'اليوم' : day === yesterday ? 'أمس' : formatDate(m.created_at, regional)) : null,
        grouped: !newDay && groupsWithPrevious(prev, m, dayOf, instantOf), time: stamp(m.created_at).time,
      });
      prev = m;
    }
    return out;
  });

  protected readonly rowKey = (row: { m: ChatMessage }) => String(row.m.id);
  /** The newest message the user wrote: writing one brings the room back to its end. */
  private readonly lastOwn = computed(() => {
    const list = this.chat.messages();
    const last = list[list.length - 1];
    return last && String(last.sender_id) === this.ctx.me() ? String(last.client_msg_id || last.id) : null;
  });

  constructor() {
    // Another room, or a message of one's own: back to the end (the list stays there as messages come while at its end).
    effect(() => {
      this.chat.activeRoomId();
      this.lastOwn();
      untracked(() => this.list()?.toEnd());
    });
  }

  private roomId(): string | null {
    return this.chat.activeRoomId();
  }

  protected onInput(value: string): void {
    const hadText = this.text().trim() !== '';
    this.text.set(value);
    const id = this.roomId();
    if (!id) return;
    if (value.trim()) this.chat.sendTyping(id, true);
    else if (hadText) this.chat.sendTyping(id, false);
    if (value.endsWith('#')) {
      this.picker.set('entity');
      this.searchEntities();
    } else if (value.endsWith('@')) {
      this.picker.set('mention');
      void this.chat.loadUsers();
    } else if (this.picker() === 'mention' && !/@\S*$/.test(value)) {
      this.picker.set(null);
    }
  }

  protected onKey(e: KeyboardEvent): void {
    if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      this.send();
    } else if (e.key === 'Escape' && this.picker()) {
      this.picker.set(null);
    }
  }

  protected send(): void {
    const id = this.roomId();
    if (!id) return;
    const card = this.attached();
    const reply = this.replyTo();
    const item = this.chat.sendMessage(id, this.text(), {
      mentions: this.mentions(), ...(card ? { entityType: card.entity_type, entityId: card.entity_id } : {}), ...(reply ? { replyToId: String(reply.id) } : {}),
    });
    if (!item) return;
    this.replyTo.set(null);
    this.chat.sendTyping(id, false);
    this.text.set('');
    this.attached.set(null);
    this.mentions.set([]);
    this.picker.set(null);
  }

  /** Shows a quoted message and marks it for a moment. */
  protected jumpTo(id: string): void {
    this.list()?.scrollToKey(id);
    this.flash.set(id);
    if (this.flashTimer) clearTimeout(this.flashTimer);
    this.flashTimer = setTimeout(() => this.flash.set(null), 1_500);
  }

  protected searchEntitiesSoon(): void {
    if (this.searchTimer) clearTimeout(this.searchTimer);
    this.searchTimer = setTimeout(() => this.searchEntities(), 220);
  }

  protected searchEntities(): void {
    void this.chat.searchEntities(this.entityType(), this.entityQuery()).then((r) => this.entityResults.set(r));
  }

  protected attachEntity(e: { entity_type: string; entity_id: string; title: string }): void {
    this.attached.set(e);
    this.text.update((t) => t.replace(/#$/, ''));
    this.picker.set(null);
  }

  protected mention(u: ChatUser): void {
    const name = u.full_name || u.username;
    this.text.update((t) => t.replace(/@\S*$/, `@${name} `));
    this.mentions.update((l) => [...new Set([...l, String(u.id)])]);
    this.picker.set(null);
  }

  protected async pickImage(e: Event): Promise<void> {
    const input = e.target as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    if (file) await this.sendImage(file);
  }

  protected onPaste(e: ClipboardEvent): void {
    const file = [...(e.clipboardData?.files ?? [])].find((f) => f.type.startsWith('image/'));
    if (!file || !this.caps().images) return;
    e.preventDefault();
    void this.sendImage(file);
  }

  private async sendImage(file: File): Promise<void> {
    const id = this.roomId();
    if (!id) return;
    if (!this.caps().images) {
      this.notices.error('رفع الصور غير مفعّل لهذا المحل حالياً.');
      return;
    }
    const out = await compressImage(file);
    if (typeof out === 'string') {
      this.notices.error(out);
      return;
    }
    await this.chat.sendAttachmentMessage(id, 'image', out.blob, { name: out.name, body: this.takeText() });
  }

  protected async pickPdf(e: Event): Promise<void> {
    const input = e.target as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    const id = this.roomId();
    if (!file || !id) return;
    const refused = await pdfError(file);
    if (refused) {
      this.notices.error(refused);
      return;
    }
    await this.chat.sendAttachmentMessage(id, 'file', file, { name: file.name, body: this.takeText() });
  }

  private takeText(): string {
    const t = this.text().trim();
    this.text.set('');
    return t;
  }

  protected async toggleVoice(): Promise<void> {
    if (this.recording()) {
      this.recorder.stop();
      return;
    }
    const id = this.roomId();
    if (!id) return;
    const refused = await this.recorder.start(maxVoiceSeconds(this.settings.settings().chatMaxVoiceSeconds), (r) => {
      this.recording.set(false);
      if (typeof r === 'string') this.notices.error(r);
      else void this.chat.sendAttachmentMessage(id, 'voice', r.file, { name: r.file.name, durationSec: r.durationSec });
    });
    if (refused) this.notices.error(refused);
    else this.recording.set(true);
  }

  protected async requestApproval(): Promise<void> {
    const id = this.roomId();
    if (!id || this.busy() || !this.approvalReason().trim()) return;
    this.busy.set(true);
    const card = this.attached();
    try {
      const ok = await this.approvals.requestApproval({
        roomId: id, kind: this.approvalKind(), reason: this.approvalReason(), amount: this.approvalAmount().trim() || undefined,
        entityType: card?.entity_type, entityId: card?.entity_id,
      });
      if (ok) {
        this.approvalOpen.set(false);
        this.approvalReason.set('');
        this.approvalAmount.set('');
        this.attached.set(null);
      }
    } finally {
      this.busy.set(false);
    }
  }
}
