import { Injectable, Injector, computed, effect, inject, signal, untracked } from '@angular/core';
import { NavigationEnd, Router } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { isOfflineToken } from '../../core/session/user';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { lazyKitDialogs } from '../../shared/dialog/lazy-kit-dialogs';
import { LoadedChat } from './chat-entry';
import { ChatSection, FloatingHead, ShareCard } from './chat-types';

const LOAD_DELAY_MS = 250;
export const FLOATING_PREVIEW_MS = 5_500;

export interface ShareOutcome { rooms: string[]; failed: number }

/**
 * The small part of the chat every screen can reach: the drawer, the badge,
 * the floating head and the share window. The chat itself is loaded the
 * first time it is needed.
 */
@Injectable({ providedIn: 'root' })
export class ChatLauncherService {
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);
  private readonly injector = inject(Injector);
  private readonly dialogs = lazyKitDialogs(this.injector);
  private service: Promise<LoadedChat> | null = null;
  private previewTimer: ReturnType<typeof setTimeout> | null = null;

  readonly drawerOpen = signal(false);
  readonly activeSection = signal<ChatSection>('channels');
  readonly combinedUnreadBadge = signal(0);
  readonly isChatRoute = signal(false);
  readonly floatingHead = signal<FloatingHead | null>(null);
  readonly floatingPreviewVisible = signal(false);
  readonly shareTarget = signal<ShareCard | null>(null);
  /** The room the drawer should show when it opens. */
  readonly drawerRoom = signal<string | null>(null);

  readonly canAccessInternalChat = computed(() => !!this.auth.currentUser() && this.settings.chatAccessible() && this.auth.can('chat.access'));
  readonly canAccessSupportChat = computed(() => !!this.auth.currentUser() && this.settings.supportChatAccessible() && this.auth.can('chat.support'));
  readonly canAccessCompanyChat = computed(() => this.canAccessInternalChat() && this.settings.settings().enableCompanyChat);
  readonly canAccessAny = computed(() => this.canAccessInternalChat() || this.canAccessSupportChat());

  constructor() {
    const onUrl = (url: string) => this.isChatRoute.set(/^\/(chat|support-chat)(\/|\?|$)/.test(url));
    onUrl(this.router.url);
    this.router.events.subscribe((e) => { if (e instanceof NavigationEnd) onUrl(e.urlAfterRedirects); });
    let timer: ReturnType<typeof setTimeout> | null = null;
    effect(() => {
      const user = this.auth.currentUser();
      this.auth.signInEpoch();
      const wanted = !!user && this.canAccessAny() && this.reach.isOnline() && this.realToken();
      if (!user) untracked(() => this.signedOut());
      if (timer) clearTimeout(timer);
      timer = wanted ? setTimeout(() => void this.chat().then((c) => c.start()), LOAD_DELAY_MS) : null;
    });
    // Nothing left to announce.
    effect(() => {
      if (this.combinedUnreadBadge() === 0 && untracked(this.floatingHead)) untracked(() => this.dismissFloatingHead());
    });
  }

  private realToken(): boolean {
    const token = this.auth.getToken();
    return !!token && !isOfflineToken(token);
  }

  /** The chat, loaded on first use. */
  chat(): Promise<LoadedChat> {
    this.service ??= import('./chat-session.service').then((m) => this.injector.get(m.ChatSession));
    return this.service;
  }

  private signedOut(): void {
    this.drawerOpen.set(false);
    this.combinedUnreadBadge.set(0);
    this.shareTarget.set(null);
    this.dismissFloatingHead();
  }

  openDrawer(section?: ChatSection): void {
    if (section) this.activeSection.set(section);
    else if (!this.canAccessInternalChat() && this.canAccessSupportChat()) this.activeSection.set('support');
    this.drawerOpen.set(true);
    void this.chat().then((c) => c.start());
  }

  closeDrawer(): void {
    this.drawerOpen.set(false);
  }

  toggleDrawer(): void {
    if (this.drawerOpen()) this.closeDrawer();
    else this.openDrawer();
  }

  openRoomInDrawer(roomId: string | number, section: ChatSection = 'channels'): void {
    this.drawerRoom.set(String(roomId));
    this.openDrawer(section);
    void this.chat().then((c) => c.rooms.selectRoom(String(roomId)));
  }

  openEntityThread(type: string, id: string | number, options: { title?: string; navigateToFull?: boolean } = {}): Promise<boolean> {
    return this.chat().then((c) => c.rooms.openEntityThread(type, String(id), { ...options, openDrawer: !options.navigateToFull }));
  }

  /** Announces a message on another screen (never on the chat screens or without chat). */
  showFloatingHead(head: FloatingHead): void {
    if (this.isChatRoute() || !this.canAccessAny()) return;
    this.floatingHead.set(head);
    this.floatingPreviewVisible.set(true);
    if (this.previewTimer) clearTimeout(this.previewTimer);
    this.previewTimer = setTimeout(() => this.floatingPreviewVisible.set(false), FLOATING_PREVIEW_MS);
  }

  hideFloatingPreview(): void {
    this.floatingPreviewVisible.set(false);
  }

  openFloatingHead(): void {
    const head = this.floatingHead();
    if (!head) return;
    const t = head.target;
    if (t.type === 'room') this.openRoomInDrawer(t.id, t.section);
    else {
      this.openDrawer(t.type === 'support' ? 'support' : 'company');
      void this.chat().then((c) => (t.type === 'support' ? c.support.selectSupportThread(t.id) : c.company.selectCompanyRoom(t.id)));
    }
    this.dismissFloatingHead();
  }

  dismissFloatingHead(): void {
    if (this.previewTimer) clearTimeout(this.previewTimer);
    this.previewTimer = null;
    this.floatingHead.set(null);
    this.floatingPreviewVisible.set(false);
  }

  dismissFloatingHeadIfMatches(key: string): void {
    if (this.floatingHead()?.key === key) this.dismissFloatingHead();
  }

  /** Opens the share window for a document card; resolves what was sent, or null when closed without sending. */
  async openShareModal(card: ShareCard): Promise<ShareOutcome | null> {
    if (!this.canAccessInternalChat()) return null;
    this.shareTarget.set(card);
    try {
      // The window's rooms come with the session that keeps them (badge, sending again once reachable).
      const [dialogs, shareModal] = await Promise.all([this.dialogs(), import('./share-modal').then((m) => m.ShareModal), this.chat()]);
      return (await dialogs.open<ShareOutcome>(shareModal, card)) ?? null;
    } finally {
      this.shareTarget.set(null);
    }
  }

  closeShareModal(): void {
    if (this.shareTarget()) void this.dialogs().then((dialogs) => dialogs.closeAll());
    this.shareTarget.set(null);
  }
}
