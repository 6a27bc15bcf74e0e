import { Injectable, inject } from '@angular/core';
import { LOCAL_DATABASE } from '../store/local-database';
import { OutboxJob } from '../store/job-row';
import { applyAliases, loadAliases } from '../effects/aliases';
import { MirrorSyncService } from '../sync/mirror/mirror-sync.service';
import { DESKTOP_NATIVE_INVOKE, resolveNativeInvoke } from '../../core/platform/native-invoke';
import { NativeOfflineBridge, createNativeOfflineBridge } from '../native/native-bridge';
import { currentTenantKey, desktopDbName } from '../native/db-name';
import { Row, flag } from './projection-rows';

/**
 * What the device projections read: the mirror's live rows, the device's
 * cached records, the pending jobs with their ids mapped, and the native
 * commands when the desktop has them.
 */
@Injectable({ providedIn: 'root' })
export class ProjectionSource {
  private readonly db = inject(LOCAL_DATABASE);
  private readonly mirror = inject(MirrorSyncService);
  private readonly injected = inject(DESKTOP_NATIVE_INVOKE, { optional: true });
  private bridge: NativeOfflineBridge | null | undefined;

  bootstrapped(): boolean {
    return this.mirror.bootstrapped();
  }

  /** Whether there is a loaded mirror to read, once the one an earlier run loaded is open. */
  ready(): Promise<boolean> {
    return this.mirror.openForReading();
  }

  /** The mirror's last synchronisation as ISO text, else now. */
  asOf(): string {
    const at = this.mirror.lastSyncAt();
    return new Date(at ?? Date.now()).toISOString();
  }

  lastSync(): string | null {
    const at = this.mirror.lastSyncAt();
    return at === null ? null : new Date(at).toISOString();
  }

  /** The native commands, when there is a runner injected or the mirror runs on the desktop's database. */
  native(): NativeOfflineBridge | null {
    if (this.bridge === undefined) {
      const invoke = resolveNativeInvoke(this.injected);
      this.bridge = invoke ? createNativeOfflineBridge(invoke) : null;
    }
    if (!this.bridge) return null;
    return this.injected || (this.mirror.bootstrapped() && this.mirror.storageDriver() === 'sqlite') ? this.bridge : null;
  }

  async nativeDbName(): Promise<string> {
    await this.db.ensureDesktopDbReady().catch(() => undefined);
    return this.db.getDesktopDbName() || desktopDbName(currentTenantKey());
  }

  /** A mirror table's rows that are not deleted; a failed read gives none. */
  async table(name: string): Promise<Row[]> {
    const rows = await this.mirror.readTable(name).catch(() => [] as Row[]);
    return rows.filter((r) => !flag(r['is_deleted']));
  }

  async tables<K extends string>(names: readonly K[]): Promise<Record<K, Row[]>> {
    const read = await Promise.all(names.map((n) => this.table(n)));
    return Object.fromEntries(names.map((n, i) => [n, read[i]])) as Record<K, Row[]>;
  }

  /** The device's cached records of a kind (clients, suppliers, funds, products). */
  async cached(name: 'clients' | 'suppliers' | 'funds' | 'products'): Promise<Row[]> {
    return this.db.table(name).toArray().catch(() => [] as Row[]);
  }

  /** The pending jobs, each payload with the known id aliases applied. */
  async jobs(): Promise<OutboxJob[]> {
    const jobs = ((await this.db.offlineQueue.toArray().catch(() => [])) as OutboxJob[]);
    if (!jobs.length) return jobs;
    const aliases = await loadAliases(this.db).catch(() => ({} as Record<string, string>));
    return Object.keys(aliases).length ? jobs.map((j) => ({ ...j, payload: applyAliases(j.payload, aliases) })) : jobs;
  }
}
