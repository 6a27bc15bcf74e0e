import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { Router, RouterLink, RouterOutlet } from '@angular/router';
import { isDesktop } from '../platform/desktop-mode';
import { AuthService } from '../session/auth.service';
import { LiveFeedService } from '../session/live-feed.service';
import { ReachabilityService } from '../session/reachability.service';
import { ShopHostService } from '../session/shop-host.service';
import { StoreSettingsService } from '../settings/store-settings.service';
import { HeartbeatService } from './heartbeat.service';
import { ServiceWorkerService } from './service-worker';

const STATUS_LABELS = { online: 'متصل', slow: 'اتصال بطيء', offline: 'غير متصل' } as const;

/** The frame around the signed-in screens. */
@Component({
  selector: 'app-layout',
  imports: [RouterOutlet, RouterLink],
  template: `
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
    <header class="topbar">
      <a class="brand" routerLink="/hub" data-testid="brand">
        <img src="assets/branding/kesto-icon.svg" alt="" width="34" height="34" />
        <span class="brand__text">
          <strong data-testid="shop-name">{{ settings.name() }}</strong>
          @if (desktop) { <small class="muted" dir="ltr">{{ host.host() }}</small> }
        </span>
      </a>
      <span class="status status--{{ reach.status() }}" data-testid="connection-status" [attr.data-status]="reach.status()">
        <span class="status__dot"></span>{{ statusLabel() }}
      </span>
      <span class="spacer"></span>
      @if (auth.currentUser(); as user) {
        <span class="user" data-testid="current-user" [attr.data-role]="user.role">
          <span class="user__avatar">{{ (user.full_name || user.username).charAt(0) }}</span>
          <span class="user__text"><strong>{{ user.full_name || user.username }}</strong><small class="muted">{{ user.role_display || user.role }}</small></span>
        </span>
      }
      <button type="button" class="btn btn--small" data-testid="logout" (click)="signOut()">تسجيل الخروج</button>
    </header>
    <main class="content"><router-outlet /></main>
  `,
  styles: `
    :host { display: flex; flex-direction: column; min-height: 100dvh; }
    .topbar { display: flex; align-items: center; gap: 16px; padding: 10px 20px; background: var(--k-surface); border-bottom: 1px solid var(--k-line); }
    .brand { display: flex; align-items: center; gap: 10px; color: inherit; text-decoration: none; }
    .brand img { border-radius: 9px; }
    .brand__text, .user__text { display: flex; flex-direction: column; line-height: 1.25; }
    .spacer { flex: 1; }
    .muted { color: var(--k-muted); font-size: 12px; }
    .status { display: inline-flex; align-items: center; gap: 6px; padding: 3px 10px; border-radius: 999px; font-size: 13px; font-weight: 700; background: var(--k-primary-soft); color: var(--k-primary-strong); }
    .status__dot { width: 8px; height: 8px; border-radius: 50%; background: currentColor; }
    .status--slow { background: var(--k-warning-soft); color: var(--k-warning); }
    .status--offline { background: var(--k-danger-soft); color: var(--k-danger); }
    .user { display: flex; align-items: center; gap: 8px; }
    .user__avatar { display: grid; place-items: center; width: 34px; height: 34px; border-radius: 50%; background: var(--k-primary-soft); color: var(--k-primary-strong); font-weight: 800; }
    .content { flex: 1; padding: 20px; }
    .banner { display: flex; align-items: center; justify-content: center; gap: 12px; flex-wrap: wrap; padding: 8px 16px; font-size: 14px; }
    .banner--acting { background: #1F3A5F; color: #fff; }
    .banner--warning { background: var(--k-warning-soft); color: var(--k-warning); }
    .banner--update { background: var(--k-primary-soft); color: var(--k-ink); }
    .banner__actions { display: inline-flex; gap: 8px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class Layout {
  protected readonly auth = inject(AuthService);
  protected readonly host = inject(ShopHostService);
  protected readonly reach = inject(ReachabilityService);
  protected readonly settings = inject(StoreSettingsService);
  protected readonly heartbeat = inject(HeartbeatService);
  protected readonly sw = inject(ServiceWorkerService);
  private readonly router = inject(Router);
  protected readonly desktop = isDesktop();
  protected readonly statusLabel = computed(() => STATUS_LABELS[this.reach.status()]);

  constructor() {
    void this.settings.whenLoaded(true);
    void this.auth.loadCurrentUser().catch(() => null);
    inject(LiveFeedService).connect();
  }

  protected signOut(): void {
    this.auth.logout();
    void this.router.navigate(['/login']);
  }
}
