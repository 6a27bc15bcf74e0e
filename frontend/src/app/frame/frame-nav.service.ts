import { Injectable, computed, inject, signal } from '@angular/core';
import { AuthService } from '../core/session/auth.service';
import { featureOn, StoreSettingsService } from '../core/settings/store-settings.service';
import { LOCAL_STORE } from '../core/storage/store-tokens';
import { readJson } from '../core/storage/web-storage';
import { NAV_GROUPS, NavAccess, NavGroup, currentGroupId, railActive, visibleGroups } from '../domain/navigation/nav-catalogue';
import { SCREEN_ACCESS } from './screen-access';

export const EXPANDED_GROUPS_KEY = 'kesta_sidebar_expanded_groups';
export const COMPACT_KEY = 'kesta_sidebar_compact';

const FLYOUT_CLOSE_MS = 120;
const MARGIN = 16;

export interface Flyout {
  group: NavGroup;
  top: number;
  height: number;
  offset: number;
}

/** The state of the side navigation: expanded groups, filter, rail choice and the rail's flyout. */
@Injectable({ providedIn: 'root' })
export class FrameNavService {
  private readonly store = inject(LOCAL_STORE);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly screenAccess = inject(SCREEN_ACCESS);
  private closeTimer: ReturnType<typeof setTimeout> | null = null;

  readonly filter = signal('');
  readonly url = signal('/');
  readonly width = signal(globalThis.innerWidth || 1366);
  readonly expanded = signal<Record<string, boolean>>(this.readExpanded());
  /** The user's own rail choice; null until they toggle it. */
  readonly userRail = signal<boolean | null>(this.readCompact());
  readonly autoRail = signal(false);
  readonly flyout = signal<Flyout | null>(null);

  readonly access: NavAccess = {
    can: (p) => this.auth.can(p),
    featureOn: (f) => featureOn(f, this.settings.switches()),
    permissionOf: (route) => this.screenAccess(route)?.permission,
  };

  readonly groups = computed(() => {
    this.auth.currentUser();
    this.settings.switches();
    return visibleGroups(this.access, this.filter());
  });
  readonly currentGroup = computed(() => currentGroupId(this.url()));
  readonly rail = computed(() => railActive({ width: this.width(), userChoice: this.userRail(), auto: this.autoRail(), url: this.url() }));
  readonly allExpanded = computed(() => NAV_GROUPS.every((g) => this.expanded()[g.id] !== false));

  /** At start with no stored choice, a 1024 to 1280 px window opens with the rail. */
  start(width: number): void {
    this.width.set(width);
    if (this.userRail() === null && width >= 1024 && width <= 1280) this.autoRail.set(true);
  }

  resized(width: number): void {
    this.width.set(width);
    if (this.userRail() === null && width >= 1024 && width <= 1380) this.autoRail.set(true);
    this.closeFlyout();
  }

  navigated(url: string): void {
    this.url.set(url);
    this.closeFlyout();
    const id = currentGroupId(url);
    if (this.expanded()[id] === false) this.setExpanded({ ...this.expanded(), [id]: true });
  }

  toggleRail(): void {
    const next = !this.rail();
    this.userRail.set(next);
    this.store.set(COMPACT_KEY, String(next));
  }

  isExpanded(id: string): boolean {
    return this.filter().trim() !== '' || this.expanded()[id] !== false;
  }

  toggleGroup(id: string): void {
    this.setExpanded({ ...this.expanded(), [id]: !this.isExpanded(id) });
  }

  expandAll(): void {
    this.setExpanded(Object.fromEntries(NAV_GROUPS.map((g) => [g.id, true])));
  }

  /** Collapses every group but the current route's. */
  collapseAll(): void {
    const current = this.currentGroup();
    this.setExpanded(Object.fromEntries(NAV_GROUPS.map((g) => [g.id, g.id === current])));
  }

  openFlyout(group: NavGroup, iconTop: number, offset: number, windowHeight: number): void {
    this.cancelFlyoutClose();
    const height = Math.min(360, 48 + 36 * group.items.length);
    const top = Math.max(MARGIN, Math.min(iconTop, windowHeight - MARGIN - height));
    this.flyout.set({ group, top, height, offset });
  }

  scheduleFlyoutClose(): void {
    this.cancelFlyoutClose();
    this.closeTimer = setTimeout(() => this.flyout.set(null), FLYOUT_CLOSE_MS);
  }

  cancelFlyoutClose(): void {
    if (this.closeTimer) clearTimeout(this.closeTimer);
    this.closeTimer = null;
  }

  closeFlyout(): void {
    this.cancelFlyoutClose();
    this.flyout.set(null);
  }

  private setExpanded(state: Record<string, boolean>): void {
    this.expanded.set(state);
    this.store.set(EXPANDED_GROUPS_KEY, JSON.stringify(state));
  }

  private readExpanded(): Record<string, boolean> {
    const v = readJson<unknown>(this.store, EXPANDED_GROUPS_KEY, {});
    return typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, boolean>) : {};
  }

  private readCompact(): boolean | null {
    const v = this.store.get(COMPACT_KEY);
    return v === 'true' ? true : v === 'false' ? false : null;
  }
}
