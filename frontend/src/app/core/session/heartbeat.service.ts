import { HttpClient } from '@angular/common/http';
import { DestroyRef, Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { BUILD_SHA, BUILD_TIME } from '../config/build-info';
import { AppVersionService } from '../platform/app-version.service';
import { isDesktop } from '../platform/desktop-mode';
import { API_PREFIX, apiUrl } from './api-paths';
import { AuthService } from './auth.service';
import { silent } from './request-options';
import { ShopHostService } from './shop-host.service';
import { LOCAL_STORE } from '../storage/store-tokens';
import { deviceId } from '../platform/device-id';
import { deviceModel, osInfo } from '../platform/device-info';
import { openExternalUrl } from '../platform/safe-url';
import { isSnoozed, snooze } from './update-snooze';

export const HEARTBEAT_INTERVAL_MS = 180_000;
const DEFAULT_UPDATE_MESSAGE = 'يتوفر إصدار أحدث من تطبيق كستو لسطح المكتب.';
const VERSION_UNTIL_KNOWN = '1.0.0';

/** The desktop update notice's content. */
export interface UpdateNotice {
  currentVersion: string;
  latestVersion: string;
  message: string;
  releaseNotes: string;
  downloadUrl: string;
  flavor: string;
}

interface HeartbeatReply {
  update_available?: unknown;
  latest_version?: unknown;
  soft_update_message?: unknown;
  release_notes?: unknown;
  download_url?: unknown;
  flavor?: unknown;
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

/** Tells the shop server this device is alive, and hears from it about desktop updates. */
@Injectable({ providedIn: 'root' })
export class HeartbeatService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly host = inject(ShopHostService);
  private readonly auth = inject(AuthService);
  private readonly appVersion = inject(AppVersionService);
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly notice = signal<UpdateNotice | null>(null);

  readonly updateNotice = this.notice.asReadonly();

  constructor() {
    inject(DestroyRef).onDestroy(() => this.stop());
  }

  start(): void {
    if (this.timer !== null) return;
    if (isDesktop()) void this.appVersion.load();
    void this.beat();
    this.timer = setInterval(() => {
      if (globalThis.document?.visibilityState !== 'hidden') void this.beat();
    }, HEARTBEAT_INTERVAL_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  /** The body of one beat. */
  payload(): Record<string, unknown> {
    const ua = globalThis.navigator?.userAgent ?? '';
    const desktop = isDesktop();
    const linux = /Linux/i.test(ua) && !/Android/i.test(ua);
    const user = this.auth.currentUser();
    return {
      device_id: deviceId(this.store),
      device_name: desktop ? `كستو لسطح المكتب (${linux ? 'Linux' : 'Windows'})` : 'نقطة بيع الويب',
      device_model: deviceModel(ua),
      os_info: osInfo(ua),
      app_version: desktop ? this.appVersion.version() ?? VERSION_UNTIL_KNOWN : '',
      is_native: desktop,
      ...(desktop ? { flavor: linux ? 'linux' : 'windows' } : {}),
      app: desktop ? 'desktop' : 'web',
      build: BUILD_TIME,
      build_sha: BUILD_SHA,
      user: (user?.full_name || user?.username || '').slice(0, 150),
      tenant: desktop ? this.host.host() : globalThis.location?.host ?? '',
    };
  }

  async beat(): Promise<void> {
    if (globalThis.navigator?.onLine === false) return;
    if (!deviceId(this.store) || (isDesktop() && !this.host.isConfigured())) return;
    try {
      const reply = await firstValueFrom(this.http.post<HeartbeatReply>(apiUrl(API_PREFIX, 'app-update/heartbeat/'), this.payload(), { context: silent() }));
      if (isDesktop()) this.applyReply(reply);
    } catch { /* a missed beat is harmless */ }
  }

  private applyReply(reply: HeartbeatReply | null): void {
    if (!reply || typeof reply !== 'object') return;
    if (reply.update_available === false) {
      this.notice.set(null);
      return;
    }
    const latest = text(reply.latest_version);
    if (reply.update_available !== true || !latest || isSnoozed(this.store, latest)) return;
    this.notice.set({
      currentVersion: this.appVersion.version() ?? VERSION_UNTIL_KNOWN,
      latestVersion: latest,
      message: text(reply.soft_update_message) || DEFAULT_UPDATE_MESSAGE,
      releaseNotes: text(reply.release_notes),
      downloadUrl: text(reply.download_url),
      flavor: text(reply.flavor),
    });
  }

  /** "تنزيل التحديث الآن": opens the download address, when it is a safe one. */
  downloadUpdate(): boolean {
    return openExternalUrl(this.notice()?.downloadUrl);
  }

  /** "لاحقاً": hides this version's notice for a day. */
  later(): void {
    const n = this.notice();
    if (n) snooze(this.store, n.latestVersion);
    this.notice.set(null);
  }
}
