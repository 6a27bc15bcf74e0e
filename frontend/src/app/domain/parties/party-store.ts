import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { toObservable } from '@angular/core/rxjs-interop';
import { Observable, Subject, firstValueFrom, merge } from 'rxjs';
import { MoneyDecimals } from '../../core/money';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { OfflineWriteError } from '../../offline/queue/write-errors';
import { OfflineSyncService } from '../../offline/sync/drain/offline-sync.service';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';

import { FundService } from '../funds/fund.service';
import { Fund, fundsOf } from './funds';

type Row = Record<string, unknown>;

export { isNetworkFailure };

/** The first of the server's messages for the fields, then `error`, then `detail`, else the fallback. */
export function serverMessage(error: unknown, fields: readonly string[], fallback: string): string {
  if (error instanceof OfflineWriteError) return error.message;
  const body = errorBody(error);
  for (const f of [...fields, 'error', 'detail', 'non_field_errors']) {
    const text = fieldText(body, f);
    if (text) return text;
  }
  return fallback;
}

/**
 * What the client and supplier services share: reads from the server that
 * fall back to the device on a network failure, the outbox's jobs, the
 * mirror's rows (desktop) and the local documents.
 */
@Injectable({ providedIn: 'root' })
export class PartyStore {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  readonly db = inject(LOCAL_DATABASE);
  private readonly fundService = inject(FundService);
  private readonly kept = new Subject<void>();

  /**
   * Fires whenever what the device knows of clients and suppliers may have
   * changed: a write or a job sent or refused here, the job list's own
   * actions, a job changed in another tab, the mirror applied, server rows kept.
   */
  readonly deviceChanged$: Observable<unknown> = (() => {
    const sync = inject(OfflineSyncService);
    const crossTab = new Observable<void>((sub) => this.db.onCrossTabChange(() => sub.next()));
    return merge(inject(OfflineWriteService).mutationCommitted$, sync.jobSent$, sync.jobRejected$, toObservable(inject(PendingSyncService).jobs),
      inject(MirrorSyncService).updated$, crossTab, this.kept);
  })();

  decimals(): MoneyDecimals {
    return this.settings.shopDecimals();
  }

  online(): boolean {
    return this.reach.isOnline();
  }

  url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  get<T = Row>(path: string, params: Record<string, string | number> = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: params }) }));
  }

  /** A file the server keeps (an attached picture), read with the user's session. */
  getBlob(path: string): Promise<Blob> {
    return firstValueFrom(this.http.get(this.url(path), { responseType: 'blob' }));
  }

  post<T = Row>(path: string, body: unknown = {}): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.url(path), body));
  }

  delete<T = Row>(path: string): Promise<T> {
    return firstValueFrom(this.http.delete<T>(this.url(path)));
  }

  /** The server's answer, or the device's when the server cannot be reached (offline, or a network failure). */
  async read<T>(online: () => Promise<T>, offline: () => Promise<T>): Promise<T> {
    if (!this.online()) return offline();
    try {
      return await online();
    } catch (error) {
      if (isNetworkFailure(error)) return offline();
      throw error;
    }
  }

  async jobs(): Promise<OutboxJob[]> {
    return ((await this.db.offlineQueue.toArray().catch(() => [])) as OutboxJob[]);
  }

  /** The live rows of a mirror table with the wanted deleted flag (in a browser, from its copy of the mirror). */
  mirror(table: 'clients' | 'suppliers', deleted = false): Promise<Row[]> {
    const where = deleted ? '"is_deleted" = 1' : '("is_deleted" IS NULL OR "is_deleted" = 0)';
    return this.db.mirrorRows(`SELECT * FROM "${table}" WHERE ${where}`).catch(() => []);
  }

  local(table: 'clients' | 'suppliers'): Promise<Row[]> {
    return this.db.table(table).toArray().catch(() => []);
  }

  /** The shop's active funds as the payment dialogs list them. */
  async funds(): Promise<Fund[]> {
    return fundsOf(await this.fundService.getFunds().catch(() => []));
  }

  /** Keeps server rows as local documents, except those an outbox job still changes (their optimistic balance stays). */
  async keep(table: 'clients' | 'suppliers', rows: readonly Row[], doc: (r: Row) => Row): Promise<void> {
    const jobs = await this.jobs();
    const field = table === 'clients' ? 'client' : 'supplier';
    const touched = (id: string) => jobs.some((j) => j.entity_id === id || String(j.payload?.[field] ?? '') === id || (j.type === field && String(j.payload?.['id'] ?? '') === id));
    const docs = rows.filter((r) => r['is_deleted'] !== true && !touched(String(r['id']))).map(doc);
    if (!docs.length) return;
    await this.db.table(table).bulkPut(docs).catch(() => undefined);
    this.kept.next();
  }
}
