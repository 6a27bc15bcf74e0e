import { HttpClient } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { isDesktop } from '../../core/platform/desktop-mode';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { deviceId } from '../../core/platform/device-id';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { inboxFlavor } from './notification-rules';
import { PushConfig, PushState, pushDeviceLabel, pushStateOf, vapidKeyBytes } from './web-push-rules';

export const PUSH_FAILED = 'تعذّر تفعيل إشعارات الدفع على هذا المتصفح.';
export const UNPUSH_FAILED = 'تعذّر إيقاف إشعارات الدفع.';

/**
 * Push to this browser: subscribed through the page's service worker with
 * the server's public key, and the subscription registered with the server
 * (or unregistered, then dropped). Not on the desktop, which has no worker.
 */
@Injectable({ providedIn: 'root' })
export class WebPushService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  readonly state = signal<PushState | null>(null);
  private config: PushConfig | null = null;

  /** The registration covering this page whose worker is running, the most specific first (one on its way out has none). */
  private async registration(): Promise<ServiceWorkerRegistration | null> {
    const sw = globalThis.navigator?.serviceWorker;
    if (isDesktop() || !sw) return null;
    const all = await sw.getRegistrations().catch(() => [] as readonly ServiceWorkerRegistration[]);
    const here = globalThis.location.href;
    return [...all].filter((r) => r.active && 'pushManager' in r && here.startsWith(r.scope)).sort((a, b) => b.scope.length - a.scope.length)[0] ?? null;
  }

  private permission(): NotificationPermission | 'unsupported' {
    return typeof Notification === 'undefined' ? 'unsupported' : Notification.permission;
  }

  async check(): Promise<PushState> {
    const reg = await this.registration();
    this.config = reg ? await firstValueFrom(this.http.get<PushConfig>(apiUrl(API_PREFIX, 'notifications/config/'))).catch(() => null) : null;
    const subscribed = !!(await reg?.pushManager.getSubscription().catch(() => null));
    const state = pushStateOf({ worker: !!reg, permission: this.permission(), config: this.config, subscribed });
    this.state.set(state);
    return state;
  }

  /** Asks the browser, subscribes and registers; a subscription the server refused is dropped again. */
  async enable(): Promise<PushState> {
    const reg = await this.registration();
    const key = vapidKeyBytes(this.config?.vapid_public_key ?? '');
    if (!reg || !key) return this.check();
    if ((await Notification.requestPermission()) !== 'granted') return this.check();
    const sub = await reg.pushManager.subscribe({ userVisibleOnly: true, applicationServerKey: key as BufferSource });
    const nav = globalThis.navigator;
    try {
      await firstValueFrom(this.http.post(apiUrl(API_PREFIX, 'notifications/register-token/'), {
        channel: 'webpush', subscription: sub.toJSON(), device_id: deviceId(this.store), flavor: inboxFlavor(false, nav.platform ?? ''),
        device_label: pushDeviceLabel(nav.userAgent ?? '', nav.platform ?? ''),
      }));
    } catch (e) {
      await sub.unsubscribe().catch(() => false);
      throw e;
    }
    this.state.set('on');
    return 'on';
  }

  /** Unregisters with the server, then unsubscribes. */
  async disable(): Promise<PushState> {
    const sub = await (await this.registration())?.pushManager.getSubscription();
    if (sub) {
      await firstValueFrom(this.http.post(apiUrl(API_PREFIX, 'notifications/unregister-token/'), { channel: 'webpush', endpoint: sub.endpoint }));
      await sub.unsubscribe().catch(() => false);
    }
    return this.check();
  }
}
