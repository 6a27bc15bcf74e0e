import { DestroyRef, Injectable, inject } from '@angular/core';
import { Router } from '@angular/router';
import { AuthService } from '../core/session/auth.service';
import { ReachabilityService } from '../core/session/reachability.service';
import { SessionKeys } from '../core/session/session-keys';
import { LOCAL_STORE } from '../core/storage/store-tokens';

export const INACTIVITY_LIMIT_MS = 7_200_000;
export const INACTIVITY_CHECK_MS = 60_000;
const ACTIVITY_WRITE_MS = 5_000;
const ACTIVITY_EVENTS = ['mousemove', 'keydown', 'click', 'touchstart'] as const;

/**
 * Signs the user out after two hours without activity in any tab of this
 * origin (the time is shared through local storage), never while offline.
 */
@Injectable({ providedIn: 'root' })
export class InactivityService {
  private readonly store = inject(LOCAL_STORE);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);
  private lastWrite = 0;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly onActivity = () => this.noteActivity();

  constructor() {
    inject(DestroyRef).onDestroy(() => this.stop());
  }

  start(): void {
    if (this.timer !== null) return;
    this.noteActivity(true);
    for (const e of ACTIVITY_EVENTS) globalThis.addEventListener?.(e, this.onActivity, { passive: true });
    this.timer = setInterval(() => this.check(), INACTIVITY_CHECK_MS);
  }

  stop(): void {
    for (const e of ACTIVITY_EVENTS) globalThis.removeEventListener?.(e, this.onActivity);
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  noteActivity(force = false): void {
    const now = Date.now();
    if (!force && now - this.lastWrite < ACTIVITY_WRITE_MS) return;
    this.lastWrite = now;
    this.store.set(SessionKeys.lastActivity, String(now));
  }

  /** One check; returns whether it signed the user out. */
  check(now = Date.now()): boolean {
    if (!this.reach.isOnline() || !this.auth.isAuthenticated()) return false;
    // Without a stored time (storage full or refused) this tab's own activity counts.
    const stored = this.store.get(SessionKeys.lastActivity);
    const last = stored === null ? this.lastWrite : Number(stored);
    if (!Number.isFinite(last) || last <= 0 || now - last <= INACTIVITY_LIMIT_MS) return false;
    this.auth.logout();
    void this.router.navigate(['/login'], { queryParams: { reason: 'inactive' } });
    return true;
  }
}
