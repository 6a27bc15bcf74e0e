import { ChangeDetectionStrategy, Component, OnDestroy, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { RequestErrorLog } from '../../core/session/request-error-log';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { PagedList } from '../../shared/list/paged-list';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { FEEDBACK_KINDS, FeedbackKind, UNREADABLE_IMAGE, feedbackContext, feedbackError, scaledSize } from './feedback-rules';
import { FeedEntry, FeedbackEntry, UpdatesService, jpegScreenshot } from './updates.service';
import { SEEN_KEY, releaseKindLabel } from './update-badge';
import { KitFileInput } from '../../shared';

const STATUS_LABELS: Record<string, string> = { new: 'جديد', fixed: 'أُصلح', released: 'صدر', answered: 'تم الرد', declined: 'مرفوض' };

/** What is new in the application, and the user's messages to the team with their replies. */
@Component({
  selector: 'app-updates',
  imports: [FormsModule, OfflineGate, KitFileInput],
  template: `
    <section class="p-screen" dir="rtl" data-testid="updates">
      <header class="p-head"><div class="p-head__text"><h1>ما الجديد</h1></div></header>
      <div class="p-tabs" role="tablist">
        <button type="button" role="tab" data-testid="updates-tab-news" [attr.aria-selected]="tab() === 'news'" (click)="choose('news')">المستجدات</button>
        <button type="button" role="tab" data-testid="updates-tab-feedback" [attr.aria-selected]="tab() === 'feedback'" (click)="choose('feedback')">بلاغاتي</button>
      </div>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (tab() === 'news') {
        @if (feed.error()) { <div class="k-alert k-alert--error" data-testid="feed-error">{{ feed.error() }} <button type="button" class="btn btn--small" (click)="feed.reload()">إعادة المحاولة</button></div> }
        @for (e of feed.rows(); track e.id) {
          <div class="p-card" data-testid="feed-entry">
            <span class="p-tag">{{ kindLabel(e.kind) }}</span> @if (isNew(e)) { <span class="p-badge">جديد</span> }
            <strong>{{ e.title }}</strong><p>{{ e.body }}</p><span class="a-muted">{{ date(e.published_at) }}</span>
          </div>
        }
        @if (feed.hasMore()) { <button type="button" class="btn btn--small" (click)="feed.more()">المزيد</button> }
      } @else {
        <div class="p-card a-row2" data-testid="feedback-form" (paste)="pasted($event)">
          <strong style="grid-column: 1 / -1">راسل فريق كستو</strong>
          <label class="k-field">النوع
            <select class="k-input" data-testid="feedback-kind" [ngModel]="kind()" (ngModelChange)="kind.set($event)">
              @for (k of kinds; track k[0]) { <option [value]="k[0]">{{ k[1] }}</option> }
            </select>
          </label>
          <label class="k-field">صورة الشاشة (اختيارية، أو الصقها هنا)
            <kit-file-input accept="image/*" testId="feedback-file" (picked)="chosen($event)" />
          </label>
          <label class="k-field" style="grid-column: 1 / -1">الرسالة <textarea class="k-input" rows="4" data-testid="feedback-message" [ngModel]="message()" (ngModelChange)="message.set($event)"></textarea></label>
          @if (shot()) { <span class="a-ok" data-testid="feedback-shot">أُرفقت صورة الشاشة</span> }
          <div class="a-inline">
            @if (error()) { <span class="a-bad" data-testid="feedback-error">{{ error() }}</span> }
            <button type="button" class="btn btn--primary" data-testid="feedback-send" [disabled]="sending()" (click)="send()">إرسال</button>
          </div>
        </div>
        @for (f of mine.rows(); track f.id) {
          <div class="p-card" data-testid="feedback-entry">
            <strong>{{ f.ref }}</strong> <span class="p-tag">{{ statusLabel(f.status) }}</span>
            <p>{{ f.message }}</p>
            @if (f.reply) { <p class="a-ok">{{ f.reply }}</p> }
          </div>
        }
        @if (mine.hasMore()) { <button type="button" class="btn btn--small" (click)="mine.more()">المزيد</button> }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class UpdatesComponent implements OnDestroy {
  private readonly service = inject(UpdatesService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly errors = inject(RequestErrorLog);
  private readonly store = inject(LOCAL_STORE);
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  /** The route visited before this screen, for the message's context. */
  private readonly cameFrom = this.router.lastSuccessfulNavigation()?.previousNavigation?.finalUrl?.toString() ?? '';
  private readonly seenBefore = this.store.get(SEEN_KEY) ?? '';
  protected readonly kinds = FEEDBACK_KINDS;
  protected readonly tab = signal<'news' | 'feedback'>('news');
  protected readonly kind = signal<FeedbackKind>('bug');
  protected readonly message = signal('');
  protected readonly shot = signal<Blob | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly sending = signal(false);
  protected readonly screen: FallbackScreen<true> = new FallbackScreen<true>((): Promise<void> => this.reload());
  private readonly guard = <T>(read: (page: number) => Promise<{ results: T[]; next: string | null; count: number }>) => async (page: number) => {
    if (!this.reach.isOnline()) throw Object.assign(new Error('offline'), { status: 0 });
    const answer = await read(page);
    this.screen.show({ data: true, fromCache: false, savedAt: null });
    return answer;
  };
  protected readonly feed: PagedList<FeedEntry> = new PagedList<FeedEntry>(this.guard(async (page) => {
    const answer = await this.service.feed(page);
    if (page === 1 && answer.results[0]) this.service.markSeen(answer.results[0].published_at);
    return answer;
  }), { key: (e) => String(e.id), errorText: (e): string => (this.screen.failed(e) ? '' : 'تعذّر تحميل المستجدات.') });
  protected readonly mine: PagedList<FeedbackEntry> = new PagedList<FeedbackEntry>(this.guard(async (page) => {
    const answer = await this.service.feedback(page);
    const unread = answer.results.filter((f) => f.has_unread_reply).map((f) => f.id);
    if (unread.length) void this.service.markRead(unread).catch(() => undefined);
    return answer;
  }), { key: (f) => String(f.id), errorText: (e): string => (this.screen.failed(e) ? '' : 'تعذّر تحميل بلاغاتك.') });

  constructor() {
    const q = this.route.snapshot.queryParamMap;
    const wanted = q.get('new');
    if (wanted === 'bug' || wanted === 'idea' || wanted === 'question') {
      this.kind.set(wanted);
      this.tab.set('feedback');
      void this.router.navigate([], { relativeTo: this.route, queryParams: { new: null, tab: 'feedback' }, queryParamsHandling: 'merge', replaceUrl: true });
    } else if (q.get('tab') === 'feedback') this.tab.set('feedback');
    void this.reload();
  }

  ngOnDestroy(): void {
    this.feed.stop();
    this.mine.stop();
  }

  private reload(): Promise<void> {
    return this.tab() === 'news' ? this.feed.reload() : this.mine.reload();
  }

  protected choose(tab: 'news' | 'feedback'): void {
    this.tab.set(tab);
    void this.router.navigate([], { relativeTo: this.route, queryParams: { tab: tab === 'news' ? null : tab }, replaceUrl: true });
    void this.reload();
  }

  protected isNew(e: FeedEntry): boolean {
    return !!this.seenBefore && e.published_at > this.seenBefore;
  }

  protected kindLabel(k: string): string {
    return releaseKindLabel(k);
  }

  protected statusLabel(s: string): string {
    return STATUS_LABELS[s] ?? s;
  }

  protected date(v: string): string {
    return this.formats.formatDate(v);
  }

  private async attach(file: Blob | null | undefined): Promise<void> {
    if (!file) return;
    const jpeg = await jpegScreenshot(file, (w, h) => scaledSize(w, h));
    this.shot.set(jpeg);
    this.error.set(jpeg ? null : UNREADABLE_IMAGE);
  }

  protected chosen(e: Event): void {
    void this.attach((e.target as HTMLInputElement).files?.[0]);
  }

  protected pasted(e: ClipboardEvent): void {
    const file = [...(e.clipboardData?.items ?? [])].find((i) => i.type.startsWith('image/'))?.getAsFile();
    if (file) {
      e.preventDefault();
      void this.attach(file);
    }
  }

  async send(): Promise<void> {
    if (this.sending()) return;
    const invalid = feedbackError(this.message());
    if (invalid) return void this.error.set(invalid);
    this.sending.set(true);
    this.error.set(null);
    try {
      const context = feedbackContext({
        route: this.cameFrom, userAgent: navigator.userAgent, width: innerWidth, height: innerHeight, language: navigator.language, online: this.reach.isOnline(), errors: this.errors.entries(),
      });
      const made = await this.service.send(this.kind(), this.message(), context, this.shot());
      this.notices.success(`وصلت رسالتك (${made.ref})`);
      this.message.set('');
      this.shot.set(null);
      this.mine.rows.update((rows) => [made, ...rows]);
    } catch {
      this.error.set('تعذّر إرسال رسالتك.');
    } finally {
      this.sending.set(false);
    }
  }
}
