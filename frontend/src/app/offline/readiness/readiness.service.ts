import { Injectable, computed, inject, signal } from '@angular/core';
import { isDesktop } from '../../core/platform/desktop-mode';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { PendingSyncService } from '../queue/pending-sync.service';
import { MirrorSyncService } from '../sync/mirror/mirror-sync.service';
import { ReadinessReport, missingDataNotice, readinessReport } from './readiness-report';

export const PREPARE_FAILED_TEXT = 'تعذّر إكمال التجهيز للأوفلاين';
const FONT_ASSETS = ['/assets/fonts/amiri.json', '/assets/fonts/tajawal.json'];

/** Whether this device can work offline now, from the mirror, the outbox, the storage and the page's own files. */
@Injectable({ providedIn: 'root' })
export class ReadinessService {
  private readonly mirror = inject(MirrorSyncService);
  private readonly pending = inject(PendingSyncService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);

  readonly isPreparing = signal(false);
  readonly prepareError = signal<string | null>(null);
  private readonly swReady = signal(isDesktop());
  private readonly fontsCached = signal<boolean | null>(isDesktop() ? true : null);
  private readonly storagePersisted = signal<boolean | null>(isDesktop() ? true : null);

  readonly report = computed<ReadinessReport>(() => readinessReport({
    syncing: this.isPreparing() || this.mirror.syncing(),
    syncedLabels: this.mirror.syncedLabels(),
    storageDriver: this.mirror.storageDriver(),
    shellReady: isDesktop() || this.swReady(),
    fontsCached: this.fontsCached(),
    storagePersisted: this.storagePersisted(),
    hasStoreSettings: !!this.settings.settings().name?.trim() || !!this.settings.settings().offlinePolicy,
    pendingCount: this.pending.pendingCount(),
    failedCount: this.pending.failedCount(),
    conflictCount: this.pending.conflictCount(),
  }));
  readonly lastError = computed(() => this.prepareError() ?? this.mirror.lastError());

  constructor() {
    void this.probeRuntime();
  }

  isOnline(): boolean {
    return this.reach.isOnline();
  }

  /** Looks again at the service worker, the storage's persistence and the cached fonts. */
  async probeRuntime(): Promise<void> {
    if (isDesktop()) return;
    try {
      const sw = globalThis.navigator?.serviceWorker;
      this.swReady.set(!!sw?.controller || !!(await sw?.getRegistration?.())?.active);
    } catch {
      this.swReady.set(false);
    }
    try {
      const persisted = await globalThis.navigator?.storage?.persisted?.();
      if (typeof persisted === 'boolean') this.storagePersisted.set(persisted);
    } catch { /* left as it was */ }
    try {
      if (typeof caches === 'undefined') return;
      let found = false;
      for (const url of FONT_ASSETS) if (await caches.match(url)) found = true;
      this.fontsCached.set(found);
    } catch {
      this.fontsCached.set(null);
    }
  }

  /** Loads everything now (not while offline or already preparing). */
  async prepareForOffline(): Promise<void> {
    if (this.isPreparing() || !this.isOnline()) return;
    this.isPreparing.set(true);
    this.prepareError.set(null);
    try {
      await this.mirror.pullNow();
      await this.probeRuntime();
    } catch (error) {
      this.prepareError.set(error instanceof Error && error.message ? error.message : PREPARE_FAILED_TEXT);
    } finally {
      this.isPreparing.set(false);
    }
  }

  missingDataNotice(label: string) {
    return missingDataNotice(this.report(), label);
  }
}
