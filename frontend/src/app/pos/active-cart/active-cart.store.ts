import { DestroyRef, Injectable, inject } from '@angular/core';
import { isDesktop } from '../../core/platform/desktop-mode';
import { AuthService } from '../../core/session/auth.service';
import { SHOP_HOST_KEY, shopKeyFor } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { ActiveCartSnapshot, TillMode, isEmptySnapshot, readSnapshot } from './active-cart-snapshot';

export const ACTIVE_CART_KEY = 'kesto_pos_active_cart::';
export const SAVE_DELAY_MS = 150;

type Getter = () => ActiveCartSnapshot | null;

/**
 * The till's cart in local storage. Changes are written 150 ms after the last
 * one; a flush (also when the page is hidden, hidden for good or unloaded)
 * writes what is pending, or the snapshot of the till on screen.
 */
@Injectable({ providedIn: 'root' })
export class ActiveCartStore {
  private readonly store = inject(LOCAL_STORE);
  private readonly auth = inject(AuthService);
  private pending: Getter | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private provider: { get: Getter; owner: object } | null = null;

  constructor() {
    if (typeof window === 'undefined') return;
    const onHide = () => {
      if (document.visibilityState === 'hidden') this.flush();
    };
    const flush = () => this.flush();
    document.addEventListener('visibilitychange', onHide);
    window.addEventListener('pagehide', flush);
    window.addEventListener('beforeunload', flush);
    inject(DestroyRef).onDestroy(() => {
      document.removeEventListener('visibilitychange', onHide);
      window.removeEventListener('pagehide', flush);
      window.removeEventListener('beforeunload', flush);
    });
  }

  /** The storage key: the shop's key on the desktop ("web" in a browser) and the user. */
  key(): string {
    const scope = isDesktop() ? shopKeyFor(this.store.get(SHOP_HOST_KEY)) : 'web';
    const user = this.auth.currentUser()?.id;
    return `${ACTIVE_CART_KEY}${scope}::${user ?? 'anon'}`;
  }

  scheduleSave(getter: Getter): void {
    this.pending = getter;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), SAVE_DELAY_MS);
  }

  saveNow(snapshot: ActiveCartSnapshot | null): void {
    this.cancel();
    this.write(snapshot);
  }

  /** Writes the pending save, or without one the snapshot of the registered till. */
  flush(): void {
    const getter = this.pending ?? this.provider?.get ?? null;
    this.cancel();
    if (getter) this.write(getter());
  }

  /** The stored cart when it has content and belongs to this till's mode (a snapshot without a mode fits any). */
  restore(mode: TillMode): ActiveCartSnapshot | null {
    const s = readSnapshot(this.store.get(this.key()));
    if (!s || isEmptySnapshot(s)) return null;
    return s.mode === undefined || s.mode === mode ? s : null;
  }

  /** Cancels a pending save and forgets this mode's cart; the other till's cart stays. */
  clear(mode: TillMode): void {
    this.cancel();
    const s = readSnapshot(this.store.get(this.key()));
    if (s?.mode !== undefined && s.mode !== mode) return;
    this.store.remove(this.key());
  }

  setFlushProvider(get: Getter | null, owner: object): void {
    if (get) this.provider = { get, owner };
    else if (this.provider?.owner === owner) this.provider = null;
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  private write(snapshot: ActiveCartSnapshot | null): void {
    if (!snapshot) return;
    if (isEmptySnapshot(snapshot)) this.store.remove(this.key());
    else this.store.set(this.key(), JSON.stringify(snapshot));
  }
}
