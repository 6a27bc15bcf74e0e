import { ApplicationRef, Injectable, inject, signal } from '@angular/core';
import { filter, first } from 'rxjs';
import { isDesktop } from '../core/platform/desktop-mode';

const REGISTER_AFTER_MS = 30_000;
const UPDATE_CHECK_MS = 15 * 60_000;

/**
 * The web mode's service worker: registered once the application is stable
 * (or after 30 s), never on the desktop. The shipped worker only removes
 * itself and reloads the pages it took over, so it is registered only where an
 * older worker is still installed for this origin; registering it on a clean
 * browser would reload the page for ever. While a worker controls the page, a
 * new version is looked for every 15 minutes and when the browser is back online.
 */
@Injectable({ providedIn: 'root' })
export class ServiceWorkerService {
  private readonly appRef = inject(ApplicationRef);
  private registration: ServiceWorkerRegistration | null = null;
  readonly updateReady = signal(false);
  readonly applying = signal(false);

  start(): void {
    if (isDesktop() || !('serviceWorker' in (globalThis.navigator ?? {}))) return;
    let done = false;
    const register = () => {
      if (done) return;
      done = true;
      navigator.serviceWorker.getRegistrations()
        .then((existing) => (existing.length ? navigator.serviceWorker.register('ngsw-worker.js') : null))
        .then((r) => r && this.watch(r))
        .catch(() => undefined);
    };
    this.appRef.isStable.pipe(filter(Boolean), first()).subscribe(register);
    setTimeout(register, REGISTER_AFTER_MS);
  }

  private watch(registration: ServiceWorkerRegistration): void {
    this.registration = registration;
    const check = () => {
      if (navigator.serviceWorker.controller) registration.update().catch(() => undefined);
    };
    setInterval(check, UPDATE_CHECK_MS);
    globalThis.addEventListener('online', check);
    registration.addEventListener('updatefound', () => {
      const installing = registration.installing;
      installing?.addEventListener('statechange', () => {
        if (installing.state === 'installed' && navigator.serviceWorker.controller) this.updateReady.set(true);
      });
    });
  }

  /** "اضغط للتحديث": activates the waiting version and reloads. */
  applyUpdate(): void {
    this.applying.set(true);
    this.registration?.waiting?.postMessage({ action: 'skipWaiting' });
    globalThis.location.reload();
  }

  dismissUpdate(): void {
    this.updateReady.set(false);
  }
}
