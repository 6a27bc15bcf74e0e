import { HttpClient, HttpErrorResponse, HttpHeaders } from '@angular/common/http';
import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { OFFLINE_VAULT, OfflineSession } from './offline-vault';
import { isDesktop } from '../platform/desktop-mode';
import { LOCAL_STORE } from '../storage/store-tokens';
import { readJson } from '../storage/web-storage';
import { readAllPages } from './all-pages';
import { API_PREFIX, apiUrl } from './api-paths';
import { CompanyActor } from './company-access';
import { failureText } from './http-errors';
import { can } from './permissions';
import { ReachabilityService } from './reachability.service';
import { LockClock, REFRESH_WEB_LOCK, awaitOtherTabToken, realClock, releaseRefreshLock, takeRefreshLock, webLocks } from './refresh-lock';
import { silent } from './request-options';
import { COOKIE_REVOCATION, SessionKeys } from './session-keys';
import { shopScopedKey } from './shop-host';
import { ShopHostService } from './shop-host.service';
import { SessionUser, isOfflineToken, isSessionUser } from './user';

export const SignInMessages = {
  wrongCredentials: 'اسم المستخدم أو كلمة المرور غير صحيحة',
  malformedReply: 'ردّ غير صالح من الخادم.',
} as const;

/** A refresh that could not happen, or that the server refused. */
export class RefreshError extends Error {
  constructor(message: string, readonly status: number | null) {
    super(message);
  }
}
export const NO_REFRESH_TOKEN = 'No refresh token';

/** A sign-in that failed, with the text to show. */
/** A refused sign-in: the server's answer status when it answered, or whether the offline vault refused. */
export class SignInError extends Error {
  constructor(message: string, readonly why: { status?: number; offline?: boolean } = {}) {
    super(message);
  }
}

export interface SignInOutcome {
  user: SessionUser;
  offline: boolean;
}

interface TokenReply {
  access?: unknown;
  refresh?: unknown;
  user?: unknown;
}

const USER_REFRESH_INTERVAL_MS = 5 * 60_000;
const OFFLINE_FALLBACK_STATUSES = [0, 503, 504];

/**
 * The server session: tokens, the signed-in user, permission checks, token
 * refresh (one at a time in a tab, one tab at a time across tabs) and sign-out
 * with a revocation that is retried until the server confirms it.
 */
@Injectable({ providedIn: 'root' })
export class AuthService {
  private readonly http = inject(HttpClient);
  private readonly host = inject(ShopHostService);
  private readonly reach = inject(ReachabilityService);
  private readonly vault = inject(OFFLINE_VAULT);
  private readonly store = inject(LOCAL_STORE);
  /** Replaced in tests to drive the cross-tab wait. */
  clock: LockClock = realClock;

  private readonly user = signal<SessionUser | null>(null);
  private readonly actor = signal<CompanyActor | null>(readJson<CompanyActor | null>(this.store, SessionKeys.acting, null));
  private readonly activeUsers = signal<SessionUser[] | null>(null);
  private refreshInFlight: Promise<string> | null = null;
  /** This tab's value in the storage lock while it refreshes without Web Locks. */
  private heldStorageLock: string | null = null;
  private userReload: Promise<SessionUser | null> | null = null;
  private lastUserRefreshAt = 0;
  /** Whether the user in memory came from the server during this start (sign-in or reload), not only from storage. */
  private userFresh = false;
  private permVersionReloadedFor: string | null = null;
  private revoking = false;

  readonly currentUser = this.user.asReadonly();
  readonly needsOnlineReauth = signal(false);
  /** Grows with every sign-in that yields real server tokens: online, or from a sealed vault. */
  readonly signInEpoch = signal(0);
  readonly companyActing = this.actor.asReadonly();
  readonly isActing = computed(() => this.actor() !== null);

  constructor() {
    const onOnline = () => void this.revokePending();
    const onVisible = () => { if (globalThis.document?.visibilityState === 'visible') void this.refreshCurrentUser(); };
    // A page that goes away mid-refresh must not leave other tabs (or its own reload) waiting on its lock.
    const onPageHide = () => { if (this.heldStorageLock) releaseRefreshLock(this.store, this.heldStorageLock); };
    globalThis.addEventListener?.('online', onOnline);
    globalThis.addEventListener?.('pagehide', onPageHide);
    globalThis.document?.addEventListener('visibilitychange', onVisible);
    inject(DestroyRef).onDestroy(() => {
      globalThis.removeEventListener?.('online', onOnline);
      globalThis.removeEventListener?.('pagehide', onPageHide);
      globalThis.document?.removeEventListener('visibilitychange', onVisible);
    });
  }

  // ---- tokens ----

  getToken(): string | null {
    return this.store.get(SessionKeys.access);
  }

  isAuthenticated(): boolean {
    return !!this.getToken();
  }

  isRefreshing(): boolean {
    return this.refreshInFlight !== null;
  }

  /** The refresh running now, for requests that wait for its token. */
  pendingRefresh(): Promise<string> | null {
    return this.refreshInFlight;
  }

  /**
   * Refreshes the access token that `failed` (the token a refused request
   * carried; by default the current one); concurrent callers share one refresh.
   */
  refreshToken(failed: string | null = this.getToken()): Promise<string> {
    this.refreshInFlight ??= this.runRefresh(failed).finally(() => { this.refreshInFlight = null; });
    return this.refreshInFlight;
  }

  private async runRefresh(failed: string | null): Promise<string> {
    this.requireRefreshCredential();
    const locks = webLocks();
    if (locks) {
      return locks.request(REFRESH_WEB_LOCK, { ifAvailable: true }, (lock) =>
        lock === null ? awaitOtherTabToken(this.store, failed, this.clock) : this.newerToken(failed) ?? this.postRefresh());
    }
    const newer = this.newerToken(failed);
    if (newer) return newer;
    const lock = takeRefreshLock(this.store, this.clock);
    if (lock === null) return awaitOtherTabToken(this.store, failed, this.clock);
    this.heldStorageLock = lock;
    try {
      return await this.postRefresh();
    } finally {
      releaseRefreshLock(this.store, lock);
      this.heldStorageLock = null;
    }
  }

  /** A token another tab stored after `failed` was refused: worth a try before refreshing again. */
  private newerToken(failed: string | null): string | null {
    const token = this.getToken();
    return token && token !== failed && !isOfflineToken(token) ? token : null;
  }

  private requireRefreshCredential(): { cookieMode: boolean; refresh: string | null } {
    const cookieMode = this.store.get(SessionKeys.refreshCookie) === '1';
    const refresh = this.store.get(SessionKeys.refresh);
    if (!cookieMode && !refresh) {
      this.logout();
      throw new RefreshError(NO_REFRESH_TOKEN, null);
    }
    return { cookieMode, refresh };
  }

  private async postRefresh(): Promise<string> {
    // Read again: another tab may have rotated the refresh token while this one waited.
    const { cookieMode, refresh } = this.requireRefreshCredential();
    try {
      const reply = await firstValueFrom(this.http.post<TokenReply>(
        this.url('auth/refresh/'), cookieMode ? {} : { refresh },
        { headers: this.refreshCookieHeaders(), context: silent() },
      ));
      if (typeof reply?.access !== 'string' || !reply.access) throw new RefreshError(SignInMessages.malformedReply, null);
      this.storeTokens(reply.access, typeof reply.refresh === 'string' ? reply.refresh : null, { keepRefresh: true });
      this.noteOnlineSignIn();
      void this.resealVaults();
      return reply.access;
    } catch (error) {
      if (error instanceof HttpErrorResponse && (error.status === 400 || error.status === 401)) {
        this.store.remove(SessionKeys.refresh);
        this.store.remove(SessionKeys.refreshCookie);
      }
      throw error;
    }
  }

  private storeTokens(access: string, refresh: string | null, opts: { keepRefresh: boolean }): void {
    this.store.set(SessionKeys.access, access);
    if (refresh) {
      this.store.set(SessionKeys.refresh, refresh);
      this.store.remove(SessionKeys.refreshCookie);
    } else if (!opts.keepRefresh || this.store.get(SessionKeys.refresh) === null) {
      // No refresh token in the reply: the server keeps it as a cookie.
      this.store.remove(SessionKeys.refresh);
      this.store.set(SessionKeys.refreshCookie, '1');
    }
    if (!opts.keepRefresh) this.clearPendingRevocation();
  }

  private refreshCookieHeaders(): HttpHeaders {
    return isDesktop() ? new HttpHeaders() : new HttpHeaders({ 'X-Refresh-Cookie': '1' });
  }

  private noteOnlineSignIn(): void {
    this.needsOnlineReauth.set(false);
    this.signInEpoch.update((n) => n + 1);
  }

  // ---- sign-in ----

  /** Password sign-in, online when the server can be reached, else through the offline vault. */
  login(username: string, password: string): Promise<SignInOutcome> {
    return this.signIn('auth/login/', { username, password }, () => this.vault.passwordLogin(username, password),
      (session) => this.vault.sealAfterPasswordLogin(username, password, session).then(() => this.resealVaults()));
  }

  /** Sign-in with a user's quick code. */
  quickLogin(userId: number | string, pin: string): Promise<SignInOutcome> {
    return this.signIn('auth/quick-login/', { user_id: userId, pin }, () => this.vault.quickLogin(userId, pin),
      (session) => this.vault.sealAfterQuickLogin(pin, session));
  }

  private async signIn(
    path: string,
    body: Record<string, unknown>,
    offline: () => Promise<OfflineSession>,
    seal: (session: OfflineSession) => Promise<void>,
  ): Promise<SignInOutcome> {
    if (!this.reach.isOnline()) return this.offlineSignIn(offline);
    let reply: TokenReply;
    try {
      reply = await firstValueFrom(this.http.post<TokenReply>(this.url(path), body, { headers: this.refreshCookieHeaders(), context: silent() }));
    } catch (error) {
      if (error instanceof HttpErrorResponse && OFFLINE_FALLBACK_STATUSES.includes(error.status)) return this.offlineSignIn(offline);
      throw new SignInError(this.serverDetail(error) ?? SignInMessages.wrongCredentials,
        { status: error instanceof HttpErrorResponse ? error.status : undefined });
    }
    const session = this.acceptTokenReply(reply);
    // No vault is kept while a company acts in this shop.
    if (!this.isActing()) void seal(session).catch(() => undefined);
    return { user: session.user, offline: false };
  }

  private acceptTokenReply(reply: TokenReply): OfflineSession {
    if (typeof reply?.access !== 'string' || !reply.access || !isSessionUser(reply.user)) {
      throw new SignInError(SignInMessages.malformedReply);
    }
    const refresh = typeof reply.refresh === 'string' && reply.refresh ? reply.refresh : null;
    this.storeTokens(reply.access, refresh, { keepRefresh: false });
    this.noteOnlineSignIn();
    this.setUser(reply.user);
    this.userFresh = true;
    return { access: reply.access, refresh, user: reply.user };
  }

  private async offlineSignIn(open: () => Promise<OfflineSession>): Promise<SignInOutcome> {
    let session: OfflineSession;
    try {
      session = await open();
    } catch (error) {
      throw new SignInError(error instanceof Error && error.message ? error.message : SignInMessages.wrongCredentials, { offline: true });
    }
    const previous = this.storedUser();
    this.store.set(SessionKeys.access, session.access);
    if (session.refresh) {
      this.store.set(SessionKeys.refresh, session.refresh);
      this.store.remove(SessionKeys.refreshCookie);
    } else if (previous && String(previous.id) !== String(session.user.id)) {
      // Another user's refresh token must not renew this user's session.
      this.store.remove(SessionKeys.refresh);
      this.store.remove(SessionKeys.refreshCookie);
    }
    this.setUser(session.user);
    if (session.vaultUnlocked) this.signInEpoch.update((n) => n + 1);
    return { user: session.user, offline: true };
  }

  private serverDetail(error: unknown): string | null {
    if (!(error instanceof HttpErrorResponse)) return null;
    const text = failureText(error.error, '');
    return text || null;
  }

  // ---- sign-out and revocation ----

  /** Signs out at once; the refresh token is revoked at its shop as soon as that can be done. */
  logout(): void {
    for (const key of this.store.keys()) {
      if (key === 'shift_last_known' || key.startsWith('shift_last_known::')) this.store.remove(key);
    }
    this.needsOnlineReauth.set(false);
    this.vault.clearSessionKeys();
    const refresh = this.store.get(SessionKeys.refresh);
    const cookie = this.store.get(SessionKeys.refreshCookie) === '1';
    for (const key of [SessionKeys.access, SessionKeys.user, SessionKeys.acting, SessionKeys.refresh, SessionKeys.refreshCookie]) {
      this.store.remove(key);
    }
    if (refresh || cookie) {
      this.store.set(SessionKeys.revokePending, refresh ?? COOKIE_REVOCATION);
      this.store.set(SessionKeys.revokeOrigin, this.host.apiOrigin());
    }
    this.user.set(null);
    this.userFresh = false;
    this.actor.set(null);
    this.activeUsers.set(null);
    void this.revokePending();
  }

  /**
   * Sends a waiting revocation to the shop it belongs to, and only there. A
   * token whose shop is not recorded (left by an older version) is dropped
   * rather than sent to whatever shop is configured now.
   */
  async revokePending(): Promise<void> {
    const pending = this.store.get(SessionKeys.revokePending);
    if (!pending || this.revoking || globalThis.navigator?.onLine === false) return;
    const origin = this.store.get(SessionKeys.revokeOrigin) || (isDesktop() ? '' : globalThis.location?.origin ?? '');
    if (!origin || (pending === COOKIE_REVOCATION && isDesktop())) {
      this.clearPendingRevocation();
      return;
    }
    const sameAsPage = !isDesktop() && origin === globalThis.location?.origin;
    const url = apiUrl(sameAsPage ? '/api' : `${origin}/api`, 'auth/logout/');
    const cookie = pending === COOKIE_REVOCATION;
    this.revoking = true;
    try {
      await firstValueFrom(this.http.post(url, cookie ? {} : { refresh: pending }, {
        headers: cookie ? new HttpHeaders({ 'X-Refresh-Cookie': '1' }) : new HttpHeaders(),
        context: silent(),
      }));
      if (this.store.get(SessionKeys.revokePending) === pending) this.clearPendingRevocation();
    } catch {
      // Kept for the next start or the next time the browser comes online.
      return;
    } finally {
      this.revoking = false;
    }
    // A sign-out while this one was out left another token waiting.
    if (this.store.get(SessionKeys.revokePending)) await this.revokePending();
  }

  private clearPendingRevocation(): void {
    this.store.remove(SessionKeys.revokePending);
    this.store.remove(SessionKeys.revokeOrigin);
  }

  // ---- current user ----

  /** The user in memory, else the stored one (refreshed in the background), else the server's. */
  async loadCurrentUser(): Promise<SessionUser | null> {
    const known = this.user();
    if (known) return known;
    const stored = this.storedUser();
    if (stored) {
      this.user.set(stored);
      void this.refreshCurrentUser();
      return stored;
    }
    return this.fetchUser();
  }

  /**
   * The user as the server has him now, for a check of his rights: the saved
   * record is reloaded once per start while the server is reachable (a right
   * revoked since it was saved is gone); offline, with an offline token, or
   * when the reload fails, the record already known serves.
   */
  async confirmedUser(): Promise<SessionUser | null> {
    if (this.userFresh || !this.isAuthenticated() || isOfflineToken(this.getToken()) || !this.reach.isOnline()) return this.user();
    try {
      return await this.fetchUser();
    } catch {
      return this.user();
    }
  }

  storedUser(): SessionUser | null {
    const value = readJson<unknown>(this.store, SessionKeys.user, null);
    return isSessionUser(value) ? value : null;
  }

  /** Reloads the user from the server, at most every 5 minutes unless forced; never with an offline token. */
  async refreshCurrentUser(force = false): Promise<SessionUser | null> {
    if (!this.isAuthenticated() || isOfflineToken(this.getToken())) return this.user();
    if (!force && Date.now() - this.lastUserRefreshAt < USER_REFRESH_INTERVAL_MS) return this.user();
    try {
      return await this.fetchUser();
    } catch {
      return this.user();
    }
  }

  private fetchUser(): Promise<SessionUser | null> {
    this.userReload ??= (async () => {
      try {
        this.lastUserRefreshAt = Date.now();
        const user = await firstValueFrom(this.http.get<unknown>(this.url('auth/me/'), { context: silent() }));
        if (!isSessionUser(user)) throw new Error(SignInMessages.malformedReply);
        this.setUser(user);
        this.userFresh = true;
        void this.resealVaults();
        return user;
      } finally {
        this.userReload = null;
      }
    })();
    return this.userReload;
  }

  private setUser(user: SessionUser): void {
    this.user.set(user);
    this.store.set(SessionKeys.user, JSON.stringify(user));
  }

  /**
   * A reply announced a permission version. The user is reloaded once for each
   * distinct value that differs from the known one, so a server that keeps
   * announcing a version the user record never reaches causes no request storm.
   */
  notePermissionVersion(version: string): void {
    const user = this.user();
    if (!user || !version || String(user.perm_version ?? '') === version) return;
    if (this.permVersionReloadedFor === version) return;
    this.permVersionReloadedFor = version;
    // A reload already under way may have started before the change: reload once more after it.
    const running = this.userReload;
    if (running) void running.catch(() => null).then(() => this.refreshCurrentUser(true));
    else void this.refreshCurrentUser(true);
  }

  /** A 403 reply: the user's rights may have changed. */
  noteForbidden(): void {
    if (!this.userReload) void this.refreshCurrentUser(true);
  }

  can(required: string | readonly string[]): boolean {
    return can(this.user(), required);
  }

  hasPermission(required: string | readonly string[]): boolean {
    return this.can(required);
  }

  // ---- active users ----

  async getActiveUsers(): Promise<SessionUser[]> {
    const cached = this.activeUsers();
    if (cached) return cached;
    const key = shopScopedKey(SessionKeys.activeUsers, this.store);
    try {
      const users = (await readAllPages<unknown>(this.http, this.url('auth/active-users/'))).filter(isSessionUser);
      this.activeUsers.set(users);
      this.store.set(key, JSON.stringify(users));
      return users;
    } catch {
      const stored = readJson<unknown>(this.store, key, []);
      return Array.isArray(stored) ? stored.filter(isSessionUser) : [];
    }
  }

  invalidateActiveUsers(): void {
    this.activeUsers.set(null);
  }

  private async resealVaults(): Promise<void> {
    const access = this.getToken();
    const user = this.user();
    if (this.isActing() || !access || isOfflineToken(access) || !user) return;
    try {
      await this.vault.resealActive({ access, refresh: this.store.get(SessionKeys.refresh), user });
    } catch { /* the vault keeps its previous seal */ }
  }

  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }
}
