import { InjectionToken, Injector } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { currentTenantKey, desktopDbName } from './db-name';
import { DESKTOP_NATIVE_INVOKE, NativeInvoke, isDesktopCapable, resolveNativeInvoke } from '../../core/platform/native-invoke';

/** What the desktop start needs of the local data layer. */
export interface DesktopOfflineDatabase {
  getDesktopDbName?(): string;
  ensureDesktopDbReady?(): Promise<unknown>;
  /** From now on every read and write fails with `reason` instead of touching the database. */
  refuseDamagedDesktopDb?(reason: string): void;
}

/** What the desktop start needs of the mirror sync. */
export interface DesktopMirrorSync {
  handleCorruptionRebootstrap?(): Promise<unknown> | unknown;
}

export const OFFLINE_DATABASE = new InjectionToken<DesktopOfflineDatabase | null>('OFFLINE_DATABASE', { factory: () => null });
export const MIRROR_SYNC = new InjectionToken<DesktopMirrorSync | null>('MIRROR_SYNC', { factory: () => null });

export interface DesktopRuntimeOptions {
  invokeFn?: NativeInvoke | null;
  injector?: Injector;
  db?: DesktopOfflineDatabase | null;
  mirrorSync?: DesktopMirrorSync | null;
  notices?: Pick<NoticeService, 'show'> | null;
  /** The page the listeners are installed on (tests pass their own). */
  win?: Window;
  doc?: Document;
  now?: () => number;
}

export interface DesktopRuntimeResult {
  pbkdf2Registered: boolean;
  healthReport: unknown;
  rebootstrapTriggered: boolean;
  /** The damaged database could not be moved aside: the page does not use it. */
  localCopyDamaged: boolean;
  cleanup: () => void;
}

export const LOCAL_COPY_DAMAGED = 'نسخة البيانات المحلية على هذا الجهاز تالفة';
export const LOCAL_COPY_DAMAGED_DETAIL =
  'تعذّر نقل الملف التالف جانباً، فلن يُقرأ منه شيء ولن يُكتب فيه. أغلق البرنامج وأعد تشغيله، وإن تكرر ذلك فتواصل مع الدعم الفني.';

const CHECKPOINT_INTERVAL_MS = 30_000;

/**
 * The desktop start: native PBKDF2 for the offline vault, a health check of
 * the shop's database (a rebuild of the mirror when it asks for one), a passive
 * checkpoint when the window is hidden and a truncating checkpoint and close
 * when the page goes away. Nothing here ever stops the page from starting.
 */
export async function initDesktopNativeRuntime(options: DesktopRuntimeOptions = {}): Promise<DesktopRuntimeResult> {
  const none: DesktopRuntimeResult = {
    pbkdf2Registered: false, healthReport: null, rebootstrapTriggered: false, localCopyDamaged: false, cleanup: () => undefined,
  };
  const injected = 'invokeFn' in options ? options.invokeFn ?? null : options.injector?.get(DESKTOP_NATIVE_INVOKE, null) ?? null;
  const invoke = resolveNativeInvoke(injected);
  if (!isDesktopCapable(injected) || !invoke) return none;

  const [vault, bridgeModule] = await Promise.all([import('../vault/crypto'), import('./native-bridge')]);
  const bridge = bridgeModule.createNativeOfflineBridge(invoke);
  let pbkdf2Registered = false;
  if (!vault.isNativePbkdf2Registered()) {
    vault.registerNativePbkdf2(bridge.createPbkdf2Adapter());
    pbkdf2Registered = true;
  }

  const db = options.db ?? options.injector?.get(OFFLINE_DATABASE, null) ?? null;
  const mirrorSync = options.mirrorSync ?? options.injector?.get(MIRROR_SYNC, null) ?? null;
  // Named anew at each use: the shop (and so its database) may change after the start.
  const dbName = () => db?.getDesktopDbName?.() || desktopDbName(currentTenantKey());

  let healthReport: unknown = null;
  let rebootstrapTriggered = false;
  let localCopyDamaged = false;
  try {
    const report = await bridge.dbHealthCheck<{ needs_rebootstrap?: unknown; quarantine_failed?: unknown }>(dbName());
    if (report && report.quarantine_failed === true) {
      // The damaged file is still the one the name opens: reading it, or
      // bootstrapping into it, would pass damage off as the shop's data.
      localCopyDamaged = true;
      db?.refuseDamagedDesktopDb?.(LOCAL_COPY_DAMAGED);
      const notices = 'notices' in options ? options.notices ?? null : options.injector?.get(NoticeService, null) ?? null;
      notices?.show('error', LOCAL_COPY_DAMAGED, LOCAL_COPY_DAMAGED_DETAIL, 0);
    } else if (report && report.needs_rebootstrap === true) {
      rebootstrapTriggered = true;
      await mirrorSync?.handleCorruptionRebootstrap?.();
      try { await db?.ensureDesktopDbReady?.(); } catch { /* the data layer retries on first use */ }
    }
    healthReport = report ?? null;
  } catch {
    // A broken database or a missing native half must not stop the start.
  }

  const win = options.win ?? window;
  const doc = options.doc ?? document;
  const now = options.now ?? (() => Date.now());
  let lastCheckpoint = Number.NEGATIVE_INFINITY;
  const onVisibility = () => {
    if (doc.visibilityState !== 'hidden' || now() - lastCheckpoint < CHECKPOINT_INTERVAL_MS) return;
    lastCheckpoint = now();
    bridge.dbWalCheckpoint(dbName(), false).catch(() => undefined);
  };
  const onLeave = () => {
    const name = dbName();
    bridge.dbWalCheckpoint(name, true)
      .catch(() => undefined)
      .finally(() => bridge.dbClose(name).catch(() => undefined));
  };
  doc.addEventListener('visibilitychange', onVisibility);
  win.addEventListener('pagehide', onLeave);
  win.addEventListener('beforeunload', onLeave);

  return {
    pbkdf2Registered,
    healthReport,
    rebootstrapTriggered,
    localCopyDamaged,
    cleanup: () => {
      doc.removeEventListener('visibilitychange', onVisibility);
      win.removeEventListener('pagehide', onLeave);
      win.removeEventListener('beforeunload', onLeave);
    },
  };
}
