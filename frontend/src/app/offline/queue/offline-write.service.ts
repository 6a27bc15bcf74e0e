import { HttpClient, HttpHeaders } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { Observable, Subject, firstValueFrom, from, timeout } from 'rxjs';
import { AuthService } from '../../core/session/auth.service';
import { silent } from '../../core/session/request-options';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_DATABASE } from '../store/local-database';
import { CancelRequest, CreateRequest, EditRequest, OfflineWriter, SendRequest } from './offline-writer';

type Doc = Record<string, unknown>;

/** The screens' one write path (see OfflineWriter): online when allowed, else a job in the outbox. */
@Injectable({ providedIn: 'root' })
export class OfflineWriteService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  readonly db = inject(LOCAL_DATABASE);
  readonly mutationCommitted$ = new Subject<{ jobType: string; entityId?: string }>();
  /** Asked to send one job soon (the drain listens). */
  readonly flushRequested$ = new Subject<number>();

  private readonly writer = new OfflineWriter({
    db: this.db,
    isOnline: () => this.reach.isOnline(),
    policy: () => this.settings.settings().offlinePolicy,
    decimals: () => this.settings.shopDecimals(),
    timeZone: () => this.settings.regionalSettings().timezone,
    can: (permission) => (this.auth.isAuthenticated() ? this.auth.can(permission) : null),
    userId: () => {
      const id = this.auth.currentUser()?.id;
      return id === undefined || id === null ? undefined : String(id);
    },
    send: (r) => this.send(r),
    flush: (id) => this.flushRequested$.next(id),
    committed: (c) => this.mutationCommitted$.next(c),
  });

  private send(r: SendRequest): Promise<unknown> {
    const request = this.http.request(r.method, r.url, { body: r.body, headers: new HttpHeaders(r.headers), ...(r.silent ? { context: silent() } : {}) });
    return firstValueFrom(r.timeoutMs ? request.pipe(timeout(r.timeoutMs)) : request);
  }

  effectiveMode(actionKey: string) {
    return this.writer.effectiveMode(actionKey);
  }

  isBlockedOfflineByPolicy(actionKey: string): boolean {
    return !this.reach.isOnline() && this.writer.effectiveMode(actionKey) === 'online_only';
  }

  executeCreate(request: CreateRequest): Observable<Doc> {
    return from(this.writer.executeCreate(request));
  }

  executeEdit(request: EditRequest): Observable<Doc> {
    return from(this.writer.executeEdit(request));
  }

  executeCancel(request: CancelRequest): Observable<Doc> {
    return from(this.writer.executeCancel(request));
  }
}
