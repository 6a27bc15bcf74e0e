import { DestroyRef, Injectable, Injector, inject } from '@angular/core';
import { NavigationEnd, Router } from '@angular/router';
import { ReachabilityService } from '../../core/session/reachability.service';
import { isTillRoute } from '../../domain/navigation/nav-catalogue';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { HIGHLIGHT_KEY, HighlightView, SEEN_KEY, highlightToShow } from './update-badge';
import { UpdatesService } from './updates.service';

/** The first read waits this long after the frame stands. */
export const FIRST_READ_MS = 3_000;
/** A page shown again reads the summary at most this often. */
export const REREAD_MS = 10 * 60_000;

/** The popup never covers a till or the updates screen itself. */
export function whatsNewAllowedOn(url: string): boolean {
  const path = url.split(/[?#]/)[0];
  return !isTillRoute(url) && path !== '/updates' && !path.startsWith('/updates/');
}

/**
 * The frame's what's-new popup: reads the release summary shortly after the
 * frame starts and again when the page is shown after a while, and shows a
 * highlighted release once, on the first screen that is not a till.
 */
@Injectable({ providedIn: 'root' })
export class WhatsNewService {
  private readonly updates = inject(UpdatesService);
  private readonly store = inject(LOCAL_STORE);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);
  private readonly injector = inject(Injector);
  private lastRead = Number.NEGATIVE_INFINITY;
  private pending: HighlightView | null = null;
  private showing = false;

  /** Starts the reads for the life of the frame. */
  start(destroy: DestroyRef): void {
    const first = setTimeout(() => void this.read(), FIRST_READ_MS);
    const onVisible = () => {
      if (document.visibilityState === 'visible' && Date.now() - this.lastRead >= REREAD_MS) void this.read();
    };
    document.addEventListener('visibilitychange', onVisible);
    const nav = this.router.events.subscribe((e) => { if (e instanceof NavigationEnd) void this.showPending(); });
    destroy.onDestroy(() => {
      clearTimeout(first);
      document.removeEventListener('visibilitychange', onVisible);
      nav.unsubscribe();
    });
  }

  private async read(): Promise<void> {
    if (!this.reach.isOnline()) return;
    this.lastRead = Date.now();
    const summary = await this.updates.summary().catch(() => null);
    const highlight = highlightToShow(summary, this.store.get(HIGHLIGHT_KEY), this.store.get(SEEN_KEY));
    if (!highlight) return;
    this.pending = highlight;
    await this.showPending();
  }

  private async showPending(): Promise<void> {
    const highlight = this.pending;
    if (!highlight || this.showing || !whatsNewAllowedOn(this.router.url)) return;
    this.showing = true;
    this.pending = null;
    try {
      const { openWhatsNew } = await import('./whats-new-dialog');
      const choice = await openWhatsNew(this.injector, highlight);
      this.store.set(HIGHLIGHT_KEY, highlight.id);
      if (choice === 'all') await this.router.navigateByUrl('/updates');
    } finally {
      this.showing = false;
    }
  }
}
