import { ChangeDetectionStrategy, Component, OnInit, computed, effect, inject, input, signal, untracked } from '@angular/core';
import { ActivatedRoute } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { normalizeForSearch, roleLabel, sectionOf } from '../../domain/chat/chat-rules';
import { ChatThread } from './chat-thread';
import { ChatRoom, ChatSection } from '../../domain/chat/chat-types';
import { CompanyPane } from './company-pane';
import { SupportPane } from './support-pane';
import { ChatRoomsService } from '../../domain/chat/chat-rooms.service';
import { ChatContext } from '../../domain/chat/chat-context';
import { SupportChatService } from '../../domain/chat/support-chat.service';
import { CompanyChatService } from '../../domain/chat/company-chat.service';

const SECTION_LABELS: Record<ChatSection, string> = { channels: 'القنوات', dms: 'المباشرة', threads: 'المستندات', company: 'الفروع', support: 'الدعم الفني' };

/** The chat's workspace, as a full screen or inside the drawer: sections, the room list and the open conversation. */
@Component({
  selector: 'app-chat-workspace',
  imports: [ChatThread, SupportPane, CompanyPane],
  template: `
    <div class="ws" [class.ws--drawer]="drawer()" data-testid="chat-workspace">
      <aside class="side" [class.side--hidden]="drawer() && showingThread()">
        <nav class="tabs" role="tablist">
          @for (s of sections(); track s) {
            <button type="button" role="tab" class="tab" [class.tab--on]="section() === s" [attr.data-testid]="'chat-section-' + s" (click)="choose(s)">
              {{ labels[s] }}
              @if (unreadOf(s); as n) { <span class="badge">{{ n }}</span> }
            </button>
          }
        </nav>
        @if (section() === 'support') {
          <app-chat-support-pane [listOnly]="true" (picked)="showingThread.set(true)" />
        } @else if (section() === 'company') {
          <app-chat-company-pane [listOnly]="true" (picked)="showingThread.set(true)" />
        } @else {
          <input class="k-input search" type="search" placeholder="ابحث في المحادثات…" data-testid="chat-room-search" [value]="query()" (input)="query.set($any($event.target).value)" />
          @if (section() === 'dms' && auth.can('chat.direct_messages')) {
            <select class="k-input" data-testid="chat-new-direct" (change)="openDirect($any($event.target))">
              <option value="">+ محادثة مع زميل…</option>
              @for (u of colleagues(); track u.id) { <option [value]="u.id">{{ u.full_name || u.username }} — {{ role(u.role, u.role_display) }}</option> }
            </select>
          }
          @if (section() === 'channels' && auth.can('chat.manage_rooms')) {
            @if (creating()) {
              <div class="create">
                <input class="k-input" placeholder="اسم القناة" data-testid="chat-new-room-name" #n />
                <input class="k-input" placeholder="الوصف" #d />
                <button type="button" class="btn btn--small btn--primary" (click)="create(n.value, d.value)">إنشاء</button>
              </div>
            } @else { <button type="button" class="btn btn--small" data-testid="chat-new-room" (click)="creating.set(true)">+ قناة جديدة</button> }
          }
          <ul class="rooms" data-testid="chat-rooms">
            @for (r of visibleRooms(); track r.id) {
              <li>
                <button type="button" class="room" [class.room--on]="chat.activeRoomId() === '' + r.id" data-testid="chat-room" [attr.data-room]="r.id" (click)="open(r)">
                  <span class="room__name">{{ title(r) }}</span>
                  @if (r.is_muted) { <small class="muted">مكتومة</small> }
                  @if (r.unread_count) { <span class="badge" data-testid="chat-room-unread">{{ r.unread_count }}</span> }
                  <small class="muted room__preview">{{ r.last_message_preview }}</small>
                </button>
              </li>
            } @empty { <li class="muted empty">لا توجد محادثات.</li> }
          </ul>
        }
      </aside>
      <section class="main" [class.main--hidden]="drawer() && !showingThread()">
        @if (section() === 'support') { <app-chat-support-pane [back]="drawer()" (backed)="showingThread.set(false)" /> }
        @else if (section() === 'company') { <app-chat-company-pane [back]="drawer()" (backed)="showingThread.set(false)" /> }
        @else { <app-chat-thread [back]="drawer()" (backed)="showingThread.set(false)" (cardOpened)="launcher.closeDrawer()" /> }
      </section>
    </div>
  `,
  styles: `
    :host { display: block; height: 100%; }
    .ws { display: grid; grid-template-columns: 300px 1fr; height: calc(100dvh - 170px); min-height: 420px; background: var(--k-surface); border: 1px solid var(--k-line); border-radius: 14px; overflow: hidden; }
    .ws--drawer { grid-template-columns: 1fr; height: 100%; border: 0; border-radius: 0; }
    .side { border-inline-end: 1px solid var(--k-line); display: flex; flex-direction: column; gap: 8px; padding: 8px; min-height: 0; }
    .side--hidden, .main--hidden { display: none; }
    .main { min-height: 0; display: flex; flex-direction: column; }
    .tabs { display: flex; flex-wrap: wrap; gap: 4px; }
    .tab { border: 1px solid var(--k-line); background: var(--k-bg); border-radius: 999px; padding: 4px 10px; cursor: pointer; font-size: 13px; }
    .tab--on { background: var(--k-primary); color: #fff; border-color: var(--k-primary); }
    .badge { display: inline-block; min-width: 18px; padding: 0 5px; border-radius: 999px; background: var(--k-danger); color: #fff; font-size: 11px; text-align: center; }
    .rooms { list-style: none; margin: 0; padding: 0; overflow: auto; flex: 1; }
    .room { width: 100%; display: grid; grid-template-columns: 1fr auto auto; align-items: center; gap: 2px 6px; text-align: start; border: 0; background: none; padding: 8px; border-radius: 10px; cursor: pointer; }
    .room--on { background: var(--k-primary-soft); }
    .room__name { font-weight: 700; }
    .room__preview { grid-column: 1 / -1; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
    .create { display: flex; flex-direction: column; gap: 4px; }
    .empty { padding: 12px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ChatWorkspaceComponent implements OnInit {
  readonly drawer = input(false);
  protected readonly ctx = inject(ChatContext);
  protected readonly support = inject(SupportChatService);
  protected readonly company = inject(CompanyChatService);
  protected readonly chat = inject(ChatRoomsService);
  protected readonly launcher = inject(ChatLauncherService);
  protected readonly auth = inject(AuthService);
  private readonly route = inject(ActivatedRoute, { optional: true });
  protected readonly labels = SECTION_LABELS;
  protected readonly query = signal('');
  protected readonly creating = signal(false);
  protected readonly showingThread = signal(false);
  protected readonly role = roleLabel;

  protected readonly section = this.launcher.activeSection;
  protected readonly sections = computed(() => {
    const out: ChatSection[] = [];
    if (this.launcher.canAccessInternalChat()) {
      out.push('channels');
      if (this.auth.can('chat.direct_messages')) out.push('dms');
      out.push('threads');
      if (this.launcher.canAccessCompanyChat()) out.push('company');
    }
    if (this.launcher.canAccessSupportChat()) out.push('support');
    return out;
  });
  protected readonly colleagues = computed(() => this.chat.users().filter((u) => String(u.id) !== this.ctx.me() && (!this.chat.directToAdminsOnly() || u.role === 'admin')));
  protected readonly visibleRooms = computed(() => {
    const s = this.section();
    const q = normalizeForSearch(this.query());
    return this.chat.rooms()
      .filter((r) => sectionOf(r.kind) === s && !r.is_archived)
      .filter((r) => !q || normalizeForSearch(this.title(r)).includes(q) || normalizeForSearch(r.last_message_preview).includes(q))
      .sort((a, b) => Number(b.kind === 'general') - Number(a.kind === 'general') || String(b.last_message_at ?? '').localeCompare(String(a.last_message_at ?? '')));
  });

  constructor() {
    effect(() => {
      const s = this.section();
      untracked(() => {
        if (s === 'support') { void this.support.loadSupportStatus(); void this.support.loadSupportThreads(); }
        if (s === 'company') void this.company.loadCompanyRooms();
      });
    });
  }

  ngOnInit(): void {
    if (!this.drawer()) {
      const data = this.route?.snapshot.data ?? {};
      const q = this.route?.snapshot.queryParamMap;
      const wanted = (data['initialTab'] as ChatSection | undefined) ?? (q?.get('section') as ChatSection | null) ?? null;
      untracked(() => {
        const allowed = this.sections();
        if (wanted && allowed.includes(wanted)) this.section.set(wanted);
        else if (!this.launcher.canAccessInternalChat() && this.launcher.canAccessSupportChat()) this.section.set('support');
        else if (!allowed.includes(this.section())) this.section.set(allowed[0] ?? 'channels');
      });
    }
    void this.chat.loadUsers();
    const roomParam = this.route?.snapshot.queryParamMap.get('room') ?? null;
    void this.launch(roomParam);
  }

  private async launch(roomParam: string | null): Promise<void> {
    const launcher = await this.launcher.chat();
    launcher.start();
    if (!this.launcher.canAccessInternalChat()) return;
    await this.chat.loadRooms();
    const target = this.drawer() ? this.launcher.drawerRoom() : roomParam;
    if (target) {
      this.launcher.drawerRoom.set(null);
      const room = this.chat.rooms().find((r) => String(r.id) === target);
      if (room) this.section.set(sectionOf(room.kind));
      await this.chat.selectRoom(target);
      this.showingThread.set(true);
    } else if (!this.chat.activeRoomId() && this.section() !== 'support') {
      const first = this.visibleRooms()[0];
      if (first) await this.chat.selectRoom(String(first.id));
    } else if (this.chat.activeRoomId()) {
      await this.chat.selectRoom(this.chat.activeRoomId()!);
    }
  }

  protected unreadOf(s: ChatSection): number {
    if (s === 'support') return this.support.supportUnread();
    if (s === 'company') return this.company.companyUnread();
    return this.chat.rooms().filter((r) => sectionOf(r.kind) === s && !r.is_muted).reduce((n, r) => n + (r.unread_count || 0), 0);
  }

  protected title(r: ChatRoom): string {
    return r.kind === 'direct' ? r.direct_peer?.full_name || r.direct_peer?.username || r.name : r.name.replace(/_/g, ' ');
  }

  protected choose(s: ChatSection): void {
    this.section.set(s);
    this.showingThread.set(false);
  }

  protected async open(r: ChatRoom): Promise<void> {
    this.showingThread.set(true);
    await this.chat.selectRoom(String(r.id));
  }

  protected async openDirect(select: HTMLSelectElement): Promise<void> {
    const id = select.value;
    select.value = '';
    if (!id) return;
    if (await this.chat.openDirectRoom(id)) this.showingThread.set(true);
  }

  protected async create(name: string, description: string): Promise<void> {
    if (!name.trim()) return;
    if (await this.chat.createRoom({ name, description })) this.creating.set(false);
  }
}
