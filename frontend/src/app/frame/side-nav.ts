import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, input, output, signal } from '@angular/core';
import { RouterLink, RouterLinkActive } from '@angular/router';
import { AuthService } from '../core/session/auth.service';
import { StoreSettingsService } from '../core/settings/store-settings.service';
import { AccountDialog } from './account-dialog';
import { FrameNavService } from './frame-nav.service';
import { Icon } from '../shared/icon/icon';
import { OfflineReadinessBadge } from '../offline/readiness/offline-readiness-badge';
import { NavGroup } from '../domain/navigation/nav-catalogue';

const ROLE_LABELS: Record<string, string> = { admin: 'مدير النظام', cashier: 'كاشير', waiter: 'قرسون', kitchen: 'مطبخ' };

export function roleLabel(role: string | undefined, display: string | undefined): string {
  return (role && ROLE_LABELS[role]) || display || role || 'موظف';
}

/** The side navigation: the full list with its filter, or the compact rail with its flyouts. */
@Component({
  selector: 'app-side-nav',
  imports: [RouterLink, RouterLinkActive, Icon, AccountDialog, OfflineReadinessBadge],
  template: `
    <nav class="nav" [class.nav--rail]="rail()" aria-label="التنقل الرئيسي" data-testid="side-nav" [attr.data-mode]="rail() ? 'rail' : 'full'">
      <div class="nav__brand">
        @if (settings.logo(); as logo) { <img [src]="logo" alt="" width="38" height="38" /> }
        @else { <img src="assets/branding/kesto-icon.svg" alt="" width="38" height="38" /> }
        @if (!rail()) { <strong class="nav__shop" data-testid="nav-shop-name">{{ settings.name() }}</strong> }
      </div>
      <button type="button" class="nav__toggle" data-testid="rail-toggle" (click)="toggleRail.emit()"
        [attr.aria-label]="rail() ? 'توسيع القائمة' : 'تصغير القائمة'" [title]="rail() ? 'توسيع القائمة' : 'تصغير القائمة'">{{ rail() ? '«' : '»' }}</button>
      <!-- The open shift takes its place here too. -->
      <div class="nav__slot" data-slot="readiness"><app-offline-readiness-badge [variant]="rail() ? 'compact' : 'sidebar'" /></div>
      @if (!rail()) {
        <div class="nav__filter">
          <input class="k-input" type="search" placeholder="ابحث في القائمة…" data-testid="nav-filter" [value]="nav.filter()" (input)="nav.filter.set($any($event.target).value)" />
          <button type="button" class="link" data-testid="nav-collapse-all" (click)="nav.allExpanded() ? nav.collapseAll() : nav.expandAll()">
            {{ nav.allExpanded() ? 'طي كل المجموعات' : 'توسيع كل المجموعات' }}</button>
        </div>
      }
      <div class="nav__groups">
        @for (g of nav.groups(); track g.id) {
          <section class="group" [attr.data-group]="g.id">
            @if (rail()) {
              <button type="button" class="group__icon" [attr.aria-label]="g.title" [title]="g.title" [class.is-current]="nav.currentGroup() === g.id"
                (mouseenter)="openFlyout(g, $event)" (mouseleave)="nav.scheduleFlyoutClose()" (click)="openFlyout(g, $event)">
                <span class="gicon"><app-icon [name]="g.icon" [size]="22" /></span>
              </button>
            } @else {
              <button type="button" class="group__head" [attr.aria-expanded]="nav.isExpanded(g.id)" (click)="nav.toggleGroup(g.id)">
                <app-icon class="group__glyph" [name]="g.icon" [size]="18" /><span class="group__title">{{ g.title }}</span>
                <span class="chev">{{ nav.isExpanded(g.id) ? '−' : '+' }}</span>
              </button>
              @if (nav.isExpanded(g.id)) {
                <ul>
                  @for (it of g.items; track it.route) {
                    <li><a [routerLink]="path(it.route)" [queryParams]="query(it.route)" routerLinkActive="is-active" [routerLinkActiveOptions]="{ exact: true }" data-testid="nav-item">
                      {{ it.label }} @if (it.badge) { <small class="badge-mini">{{ it.badge }}</small> }</a></li>
                  }
                </ul>
              }
            }
          </section>
        } @empty {
          <div class="nav__empty" data-testid="nav-empty">لا توجد عناصر تطابق التصفية
            <button type="button" class="btn btn--small" (click)="nav.filter.set('')">إعادة الضبط</button></div>
        }
      </div>
      @if (auth.currentUser(); as user) {
        <div class="nav__user" data-testid="nav-user">
          <span class="avatar">{{ (user.full_name || user.username).charAt(0) }}</span>
          @if (!rail()) { <span class="nav__user-text"><strong>{{ user.full_name || user.username }}</strong><small>{{ role() }}</small></span> }
        </div>
        @if (!user.is_company_owner && !rail()) {
          <button type="button" class="link nav__account" data-testid="account-open" (click)="accountOpen.set(true)">البريد والهاتف</button>
        }
      }
      <button type="button" class="btn btn--small nav__out" data-testid="logout" title="تسجيل الخروج" (click)="signOut.emit()">
        <app-icon name="logout" [size]="18" />@if (!rail()) { تسجيل الخروج }</button>
    </nav>
    <!-- Loads on first use (fetched once the page is idle), not with the frame. -->
    @defer (when accountOpen(); prefetch on idle) {
      @if (accountOpen()) { <app-account-dialog (closed)="accountOpen.set(false)" /> }
    }
    @if (nav.flyout(); as f) {
      <div class="flyout" data-testid="rail-flyout" role="menu" [style.top.px]="f.top" [style.height.px]="f.height" [style.inset-inline-start.px]="f.offset"
        (mouseenter)="nav.cancelFlyoutClose()" (mouseleave)="nav.scheduleFlyoutClose()">
        <strong class="flyout__title">{{ f.group.title }}</strong>
        @for (it of f.group.items; track it.route) {
          <a role="menuitem" [routerLink]="path(it.route)" [queryParams]="query(it.route)" (click)="nav.closeFlyout()">{{ it.label }}</a>
        }
      </div>
    }
  `,
  styles: `
    :host { display: contents; }
    .nav { position: sticky; top: 0; height: 100dvh; width: 272px; flex: none; display: flex; flex-direction: column; gap: 8px; padding: 12px 10px;
      background: var(--k-surface); border-inline-end: 1px solid var(--k-line); overflow: hidden; }
    .nav--rail { width: 68px; align-items: center; }
    .nav__brand { display: flex; align-items: center; gap: 10px; padding: 4px; }
    .nav__brand img { border-radius: 10px; object-fit: contain; }
    .nav__shop { font-size: 15px; line-height: 1.3; }
    .nav__toggle { align-self: flex-end; border: 1px solid var(--k-line); background: var(--k-bg); color: var(--k-ink); border-radius: 8px; width: 30px; height: 26px; cursor: pointer; }
    .nav--rail .nav__toggle { align-self: center; }
    .nav__filter { display: flex; flex-direction: column; gap: 4px; }
    .nav__filter .k-input { min-height: 38px; }
    .link { align-self: flex-start; border: 0; background: none; color: var(--k-primary-strong); font-size: 12px; font-weight: 700; cursor: pointer; padding: 0; }
    .nav__groups { flex: 1; overflow-y: auto; display: flex; flex-direction: column; gap: 2px; width: 100%; }
    .group__head { width: 100%; display: flex; align-items: center; gap: 8px; padding: 7px 6px; border: 0; background: none; color: var(--k-ink); font-weight: 800; font-size: 13.5px; cursor: pointer; text-align: start; border-radius: 8px; }
    .group__head:hover { background: var(--k-bg); }
    .group__title { flex: 1; }
    .chev { color: var(--k-muted); }
    ul { list-style: none; margin: 0 0 6px; padding: 0 14px 0 0; }
    li a { display: flex; align-items: center; justify-content: space-between; gap: 6px; padding: 6px 10px; border-radius: 8px; color: var(--k-ink); text-decoration: none; font-size: 14px; }
    li a:hover { background: var(--k-bg); }
    li a.is-active { background: var(--k-primary-soft); color: var(--k-primary-strong); font-weight: 700; }
    .badge-mini { font-size: 11px; color: var(--k-muted); }
    .group__icon { display: grid; place-items: center; width: 46px; height: 44px; border: 0; border-radius: 12px; background: none; cursor: pointer; }
    .gicon { display: grid; place-items: center; width: 38px; height: 38px; border-radius: 11px; background: var(--k-primary-soft); color: var(--k-primary-strong); }
    .group__icon:hover .gicon, .group__icon.is-current .gicon { background: var(--k-primary); color: var(--k-on-primary); }
    .group__glyph { color: var(--k-primary); }
    .nav__empty { padding: 16px 6px; color: var(--k-muted); display: flex; flex-direction: column; gap: 8px; align-items: flex-start; font-size: 14px; }
    .nav__user { display: flex; align-items: center; gap: 8px; padding: 6px 4px; border-top: 1px solid var(--k-line); width: 100%; }
    .nav__user-text { display: flex; flex-direction: column; line-height: 1.3; font-size: 13px; }
    .nav__user-text small { color: var(--k-muted); }
    .avatar { display: grid; place-items: center; width: 34px; height: 34px; border-radius: 50%; background: var(--k-primary-soft); color: var(--k-primary-strong); font-weight: 800; flex: none; }
    .flyout { position: fixed; z-index: var(--kit-layer-float); width: 250px; max-height: 360px; overflow-y: auto; display: flex; flex-direction: column; padding: 10px; gap: 2px;
      background: var(--k-surface); border: 1px solid var(--k-line); border-radius: 12px; box-shadow: 0 16px 40px rgb(0 0 0 / 18%); }
    .flyout__title { padding: 4px 8px 8px; font-size: 13px; color: var(--k-muted); }
    .flyout a { padding: 6px 8px; border-radius: 8px; color: var(--k-ink); text-decoration: none; font-size: 14px; line-height: 24px; }
    .flyout a:hover { background: var(--k-bg); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SideNav {
  protected readonly auth = inject(AuthService);
  protected readonly settings = inject(StoreSettingsService);
  protected readonly nav = inject(FrameNavService);
  private readonly host = inject(ElementRef<HTMLElement>);

  readonly rail = input(false);
  readonly toggleRail = output<void>();
  readonly signOut = output<void>();

  protected readonly accountOpen = signal(false);
  protected readonly role = computed(() => roleLabel(this.auth.currentUser()?.role, this.auth.currentUser()?.role_display));

  protected path(route: string): string {
    return route.split('?')[0];
  }

  protected query(route: string): Record<string, string> | null {
    const q = route.split('?')[1];
    return q ? Object.fromEntries(new URLSearchParams(q)) : null;
  }

  protected openFlyout(group: NavGroup, event: Event): void {
    const icon = (event.currentTarget as HTMLElement).getBoundingClientRect();
    const rail = (this.host.nativeElement.querySelector('.nav') as HTMLElement | null)?.getBoundingClientRect();
    this.nav.openFlyout(group, icon.top, (rail?.width ?? 68) + 8, globalThis.innerHeight);
  }
}
