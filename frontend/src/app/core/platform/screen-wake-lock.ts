import { DOCUMENT } from '@angular/common';
import { DestroyRef, Injectable, inject, signal } from '@angular/core';

interface Sentinel extends EventTarget {
  release(): Promise<void>;
}
interface WakeLockApi {
  request(type: 'screen'): Promise<Sentinel>;
}

export type WakeLockOutcome = 'held' | 'released' | 'unsupported';

/**
 * Keeps the screen on while the user asked for it. The browser lets go of
 * the lock whenever the page is hidden; it is taken again when the page
 * comes back, until the user releases it.
 */
@Injectable({ providedIn: 'root' })
export class ScreenWakeLock {
  private readonly document = inject(DOCUMENT);
  private sentinel: Sentinel | null = null;
  /** Whether the user wants the screen kept on. */
  readonly wanted = signal(false);

  constructor() {
    const onVisible = () => {
      if (this.wanted() && !this.sentinel && this.document.visibilityState === 'visible') void this.acquire();
    };
    this.document.addEventListener('visibilitychange', onVisible);
    inject(DestroyRef).onDestroy(() => this.document.removeEventListener('visibilitychange', onVisible));
  }

  async toggle(): Promise<WakeLockOutcome> {
    if (this.wanted()) {
      this.wanted.set(false);
      const held = this.sentinel;
      this.sentinel = null;
      await held?.release().catch(() => undefined);
      return 'released';
    }
    if (!(await this.acquire())) return 'unsupported';
    this.wanted.set(true);
    return 'held';
  }

  private async acquire(): Promise<boolean> {
    const api = (this.document.defaultView?.navigator as { wakeLock?: WakeLockApi } | undefined)?.wakeLock;
    if (!api) return false;
    try {
      const sentinel = await api.request('screen');
      sentinel.addEventListener('release', () => {
        if (this.sentinel === sentinel) this.sentinel = null;
      });
      this.sentinel = sentinel;
      return true;
    } catch {
      return false;
    }
  }
}
