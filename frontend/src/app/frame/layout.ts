import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { NavigationCancel, NavigationEnd, NavigationError, NavigationStart, Router, RouterLink, RouterOutlet } from '@angular/router';
import { PrivacyMaskService } from '../core/notices/privacy-mask.service';
import { AuthService } from '../core/session/auth.service';
import { LiveFeedService } from '../core/session/live-feed.service';
import { MirrorSyncService } from '../offline/sync/mirror/mirror-sync.service';
import { SyncAttentionBar } from './sync/sync-attention-bar';
import { ReachabilityService } from '../core/session/reachability.service';
import { DevicePreferences } from '../core/settings/device-preferences';
import { StoreSettingsService } from '../core/settings/store-settings.service';
import { CommandPalette } from './command-palette';
import { DocumentHosts } from '../printing/document-hosts.component';
import { ConfirmHost } from './confirm-host';
import { FrameHeader } from './frame-header';
import { FrameNavService } from './frame-nav.service';
import { HeartbeatService } from '../core/session/heartbeat.service';
import { isTillRoute } from '../domain/navigation/nav-catalogue';
import { ServiceWorkerService } from './service-worker';
import { SideNav } from './side-nav';
import { ChatShell } from '../features/chat/chat-shell';
import { RadarBadge } from '../features/radar/radar-badge';
import { FrameBadges } from '../features/notifications/frame-badges';
import { WhatsNewService } from '../features/updates/whats-new.service';

const STATUS_LABELS = { online: 'متصل', slow: 'اتصال بطيء', offline: 'غير متصل' } as const;
const SLOW_NAVIGATION_MS = 200;

/** The frame around the signed-in screens: side navigation or rail, header, content and the app-wide dialogs. */
@Component({
  selector: 'app-layout',
  imports: [RouterOutlet, RouterLink, SideNav, FrameHeader, ConfirmHost, CommandPalette, DocumentHosts, SyncAttentionBar, ChatShell, RadarBadge, FrameBadges],
  host: {
    '(window:resize)': 'nav.resized($any($event.target).innerWidth)',
    '(window:scroll)': 'nav.closeFlyout()',
    '(document:keydown)': 'onKey($event)',
  },
  template: `
    <div class="frame" [class.frame--left]="prefs.sidebarPosition() === 'left'" data-testid="frame">
      @if (wide()) { <app-side-nav [rail]="nav.rail()" (toggleRail)="nav.toggleRail()" (signOut)="signOut()" /> }
      <div class="frame__main">
        @if (auth.companyActing(); as actor) {
          <div class="banner banner--acting" role="note" data-testid="company-acting-banner">
            أنت تتصفّح هذا المحل باسم شركة <strong>{{ actor.company }}</strong> — كل ما تفعله هنا مُسجَّل في سجلّ الشركة.
          </div>
        }
        @if (auth.needsOnlineReauth()) {
          <div class="banner banner--warning" role="alert" data-testid="reauth-banner">
            انتهت صلاحية الدخول دون اتصال — سجّل الدخول مجدداً وأنت متصل بالإنترنت.
            <button type="button" class="btn btn--small" (click)="signOut()">تسجيل الدخول</button>
          </div>
        }
        @if (heartbeat.updateNotice(); as u) {
          <div class="banner banner--update" role="status" data-testid="desktop-update-notice">
            <span>{{ u.message }} <span class="muted" dir="ltr">{{ u.currentVersion }} → {{ u.latestVersion }}</span></span>
            <span class="banner__actions">
              <button type="button" class="btn btn--small btn--primary" data-testid="update-download" (click)="heartbeat.downloadUpdate()">تنزيل التحديث الآن</button>
              <button type="button" class="btn btn--small" data-testid="update-later" (click)="heartbeat.later()">لاحقاً</button>
            </span>
          </div>
        }
        @if (sw.updateReady()) {
          <div class="banner banner--update" role="status" data-testid="web-update-notice">
            تتوفر نسخة جديدة من النظام — تم تجهيز التحديث بنجاح.
            <span class="banner__actions">
              <button type="button" class="btn btn--small btn--primary" (click)="sw.applyUpdate()">{{ sw.applying() ? 'جارٍ التحديث...' : 'اضغط للتحديث' }}</button>
              <button type="button" class="btn btn--small" aria-label="إغلاق" (click)="sw.dismissUpdate()">×</button>
            </span>
          </div>
        }
        <!-- The sync attention bar takes its place here. -->
        <div class="frame__slot" data-slot="sync-bar"><app-sync-attention-bar /></div>
        <div class="frame__status">
          <strong data-testid="shop-name">{{ settings.name() }}</strong>
          <span class="status status--{{ reach.status() }}" data-testid="connection-status" [attr.data-status]="reach.status()"><span class="status__dot"></span>{{ statusLabel() }}</span>
          @if (auth.currentUser(); as user) {
            <span class="frame__user" data-testid="current-user" [attr.data-role]="user.role"><strong>{{ user.full_name || user.username }}</strong></span>
          }
          @if (!wide()) { <button type="button" class="btn btn--small" data-testid="logout" (click)="signOut()">تسجيل الخروج</button> }
          <span class="frame__badges"><app-frame-badges /><app-radar-badge /><app-chat-shell /></span>
        </div>
        <app-frame-header />
        <main class="content" [class.content--till]="till()"><router-outlet /></main>
        @if (!wide()) {
          <nav class="bottom" aria-label="التنقل السريع" data-testid="bottom-bar">
            @if (auth.can('sales.create') && settings.switches().pos) { <a routerLink="/">البيع</a> }
            @if (auth.can('dashboard.view')) { <a routerLink="/dashboard">الرئيسية</a> }
            <a routerLink="/hub">التطبيقات</a>
            @if (auth.can('online_orders.view')) { <a routerLink="/online-orders">الطلبات</a> }
          </nav>
        }
      </div>
    </div>
    @if (opening()) { <div class="opening" role="status" data-testid="screen-opening">جارٍ فتح الشاشة…</div> }
    <!-- The palette loads on first use (fetched once the page is idle), not with the frame. -->
    @defer (when paletteOpen(); prefetch on idle) {
      @if (paletteOpen()) { <app-command-palette (closed)="paletteOpen.set(false)" /> }
    }
    <app-confirm-host />
    <app-document-hosts />
  `,
  styles: `
    :host { display: block; }
    .frame { display: flex; min-height: 100dvh; }
    .frame--left { flex-direction: row-reverse; }
    .frame__main { flex: 1; min-width: 0; display: flex; flex-direction: column; }
    .frame__status { display: flex; align-items: center; gap: 12px; padding: 6px 16px; background: var(--k-bg); font-size: 13px; }
    .frame__user { color: var(--k-muted); }
    .frame__badges { margin-inline-start: auto; display: inline-flex; gap: 8px; align-items: center; }
    .frame__user strong { font-weight: 600; }
    .content { flex: 1; padding: 20px; overflow: auto; }
    .content--till { padding: 0; overflow: hidden; }
    .status { display: inline-flex; align-items: center; gap: 6px; padding: 2px 10px; border-radius: 999px; font-size: 12px; font-weight: 700; background: var(--k-primary-soft); color: var(--k-primary-strong); }
    .status__dot { width: 8px; height: 8px; border-radius: 50%; background: currentColor; }
    .status--slow { background: var(--k-warning-soft); color: var(--k-warning); }
    .status--offline { background: var(--k-danger-soft); color: var(--k-danger); }
    .banner { display: flex; align-items: center; justify-content: center; gap: 12px; flex-wrap: wrap; padding: 8px 16px; font-size: 14px; }
    .banner--acting { background: #1F3A5F; color: #fff; }
    .banner--warning { background: var(--k-warning-soft); color: var(--k-warning); }
    .banner--update { background: var(--k-primary-soft); color: var(--k-ink); }
    .banner__actions { display: inline-flex; gap: 8px; }
    .bottom { position: sticky; bottom: 0; display: flex; justify-content: space-around; padding: 8px; background: var(--k-surface); border-top: 1px solid var(--k-line); }
    .bottom a { color: var(--k-ink); text-decoration: none; font-weight: 700; font-size: 14px; }
    .opening { position: fixed; inset: 0; z-index: var(--kit-layer-veil); display: grid; place-items: center; background: color-mix(in srgb, var(--k-bg) 70%, transparent); font-weight: 800; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class Layout {
  protected readonly auth = inject(AuthService);
  protected readonly reach = inject(ReachabilityService);
  protected readonly settings = inject(StoreSettingsService);
  protected readonly heartbeat = inject(HeartbeatService);
  protected readonly sw = inject(ServiceWorkerService);
  protected readonly prefs = inject(DevicePreferences);
  protected readonly nav = inject(FrameNavService);
  private readonly router = inject(Router);
  protected readonly statusLabel = computed(() => STATUS_LABELS[this.reach.status()]);
  protected readonly wide = computed(() => this.nav.width() >= 1024);
  protected readonly till = computed(() => isTillRoute(this.nav.url()));
  protected readonly paletteOpen = signal(false);
  protected readonly opening = signal(false);

  constructor() {
    this.nav.start(globalThis.innerWidth || 1366);
    this.nav.navigated(this.router.url);
    void this.settings.loadSettings().then(() => this.settings.whenLoaded(true));
    void this.auth.loadCurrentUser().catch(() => null);
    inject(LiveFeedService).connect();
    inject(MirrorSyncService).start();
    inject(PrivacyMaskService).start();
    const destroy = inject(DestroyRef);
    inject(WhatsNewService).start(destroy);
    let slow: ReturnType<typeof setTimeout> | null = null;
    const sub = this.router.events.subscribe((e) => {
      if (e instanceof NavigationStart) slow = setTimeout(() => this.opening.set(true), SLOW_NAVIGATION_MS);
      if (e instanceof NavigationEnd || e instanceof NavigationCancel || e instanceof NavigationError) {
        if (slow) clearTimeout(slow);
        this.opening.set(false);
        if (e instanceof NavigationEnd) this.nav.navigated(e.urlAfterRedirects);
      }
    });
    destroy.onDestroy(() => sub.unsubscribe());
  }

  protected onKey(event: KeyboardEvent): void {
    const url = this.nav.url();
    if (event.key === 'Escape' && this.nav.flyout()) {
      this.nav.closeFlyout();
      return;
    }
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k' && !isTillRoute(url)) {
      event.preventDefault();
      this.paletteOpen.set(!this.paletteOpen());
      return;
    }
    if ((event.key === 'F1' || event.key === 'F3') && !isTillRoute(url) && this.auth.can('sales.create') && this.settings.switches().pos) {
      event.preventDefault();
      void this.router.navigate(['/'], event.key === 'F3' ? { queryParams: { held: 'open' } } : {});
    }
  }

  protected signOut(): void {
    this.auth.logout();
    void this.router.navigate(['/login']);
  }
}
