import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { openExternalUrl } from '../../core/platform/safe-url';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { CATEGORY_LABELS, InboxItem, UNSAFE_LINK, actionLabel, inboxAction } from './notification-rules';
import { NotificationService } from './notification.service';
import { WebPushPanel } from './web-push-panel';

/** The notification centre: the inbox with its filters, read marks and actions. */
@Component({
  selector: 'app-notifications',
  imports: [OfflineGate, WebPushPanel],
  template: `
    <section class="p-screen" dir="rtl" data-testid="notifications">
      <header class="p-head">
        <div class="p-head__text"><h1>مركز الإشعارات والتحديثات</h1></div>
        <span class="spacer"></span>
        <button type="button" class="btn" data-testid="inbox-read-all" (click)="readAll()">تعليم الكل كمقروء</button>
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <app-web-push-panel />
        @if (error()) { <div class="k-alert k-alert--error">{{ error() }} <button type="button" class="btn btn--small" (click)="load(true)">إعادة المحاولة</button></div> }
        <div class="p-chips">
          <button type="button" class="p-chip" [attr.aria-pressed]="!unreadOnly()" (click)="unreadOnly.set(false)">الكل</button>
          <button type="button" class="p-chip" data-testid="inbox-unread" [attr.aria-pressed]="unreadOnly()" (click)="unreadOnly.set(true)">غير المقروءة ({{ unread() }})</button>
        </div>
        @for (n of shown(); track n.id) {
          <div class="p-card a-inline" data-testid="inbox-item" [attr.data-read]="n.is_read" [class.a-muted]="n.is_read">
            <div style="flex: 1">
              <strong>{{ n.title }}</strong> <span class="p-tag">{{ category(n.category) }}</span>
              <div>{{ n.body }}</div>
              <div class="a-muted">{{ date(n.created_at) }}</div>
            </div>
            @if (!n.is_read) { <button type="button" class="btn btn--small" data-testid="inbox-read" (click)="read(n)">مقروء</button> }
            <button type="button" class="btn btn--small btn--primary" data-testid="inbox-action" (click)="act(n)">{{ label(n) }}</button>
          </div>
        } @empty { <p class="a-muted">لا إشعارات.</p> }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class NotificationsComponent {
  private readonly service = inject(NotificationService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  protected readonly screen = new FallbackScreen<true>(() => this.load(true));
  protected readonly items = signal<InboxItem[]>([]);
  protected readonly unreadOnly = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly unread = computed(() => this.items().filter((i) => !i.is_read).length);
  protected readonly shown = computed(() => this.items().filter((i) => !this.unreadOnly() || !i.is_read));
  protected readonly label = actionLabel;

  constructor() {
    void this.load(false);
  }

  async load(force: boolean): Promise<void> {
    this.error.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      this.items.set(await this.service.inbox(force));
      this.screen.show({ data: true, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set('تعذّر تحميل الإشعارات.');
    }
  }

  protected category(c: string): string {
    return CATEGORY_LABELS[c] ?? CATEGORY_LABELS['general'];
  }

  protected date(v: string): string {
    return this.formats.formatDateTime(v);
  }

  private mark(id: InboxItem['id']): void {
    this.items.update((list) => list.map((i) => (i.id === id ? { ...i, is_read: true } : i)));
  }

  protected async read(n: InboxItem): Promise<void> {
    this.mark(n.id);
    await this.service.markRead(n.id).catch(() => undefined);
  }

  protected async readAll(): Promise<void> {
    this.items.update((list) => list.map((i) => ({ ...i, is_read: true })));
    await this.service.markAllRead().catch(() => undefined);
  }

  /** Follows an item's action: a route inside the application, or a safe outside address in a new window. */
  protected act(n: InboxItem): void {
    const action = inboxAction(n);
    if (action.kind === 'refused') return void this.notices.error(action.text);
    if (!n.is_read) void this.read(n);
    if (action.kind === 'route') void this.router.navigateByUrl(action.path);
    else if (!openExternalUrl(action.url)) this.notices.error(UNSAFE_LINK);
  }
}
