import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { mergePendingDocuments } from '../../offline/effects/pending-documents';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { isNetworkFailure } from '../../shared';
import { Cheque, applyPendingActions } from './cheque-rules';

export type ChequeActionJob = 'clear' | 'bounce' | 'endorse';

/** A mirror row as the cheque list reads it (the client and supplier also as `client_id`, `supplier_id`). */
const fromMirror = (r: Cheque): Cheque => ({ ...r, client_id: r['client'] ?? null, supplier_id: r['supplier'] ?? null });

/** Cheques: the server's list, kept on the device; the device's list offline with queued creates and actions laid over it; writes through the outbox. */
@Injectable({ providedIn: 'root' })
export class ChequeService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly writes = inject(OfflineWriteService);
  private readonly db = inject(LOCAL_DATABASE);

  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  private jobs(): Promise<OutboxJob[]> {
    return (this.db.offlineQueue.toArray() as Promise<OutboxJob[]>).catch(() => []);
  }

  /** The list and whether it is the device's. */
  async list(filters: { type?: string; status?: string; search?: string } = {}): Promise<{ rows: Cheque[]; local: boolean }> {
    if (this.reach.isOnline()) {
      try {
        const params = Object.fromEntries(Object.entries(filters).filter(([, v]) => v !== undefined && v !== ''));
        const rows = listOf<Cheque>(await firstValueFrom(this.http.get<unknown>(this.url('cheques/'), { params: new HttpParams({ fromObject: params as Record<string, string> }) })));
        await this.keep(rows, Object.keys(params).length === 0).catch(() => undefined);
        const jobs = await this.jobs();
        return { rows: applyPendingActions(mergePendingDocuments(rows, jobs, 'cheque', { dateField: 'created_at' }), jobs), local: false };
      } catch (e) {
        if (!isNetworkFailure(e)) throw e;
      }
    }
    return { rows: await this.localList().catch(() => []), local: true };
  }

  /** The server's answer as the device keeps it; a whole list also drops the kept cheques the server no longer has (a cheque made here and not sent yet stays). */
  private async keep(rows: Cheque[], whole: boolean): Promise<void> {
    const table = this.db.table('cheques');
    await table.bulkPut(rows.map((r) => ({ ...r, id: String(r['id']) })));
    if (!whole) return;
    const live = new Set(rows.map((r) => String(r['id'])));
    // Kept as deleted, so that a copy of the mirror that has not heard of it yet does not bring it back offline.
    const gone = ((await table.toArray()) as Cheque[]).filter((d) => !live.has(String(d['id'])) && !d['local_pending'] && !d['is_deleted']).map((d) => String(d['id']));
    if (gone.length) await table.bulkPut(gone.map((id) => ({ id, is_deleted: true })));
  }

  /** Mirror rows, overlaid by the device's cheque documents, then queued creates and actions. */
  async localList(): Promise<Cheque[]> {
    const [mirror, docs, jobs] = await Promise.all([
      this.db.mirrorRows('SELECT * FROM "cheques" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => [] as Cheque[]),
      (this.db.table('cheques').toArray() as Promise<Cheque[]>).catch(() => [] as Cheque[]),
      this.jobs(),
    ]);
    const byId = new Map<string, Cheque>(mirror.map((r) => [String(r['id']), fromMirror(r)]));
    for (const d of docs) {
      if (d['is_deleted']) byId.delete(String(d['id']));
      else byId.set(String(d['id']), { ...byId.get(String(d['id'])), ...d });
    }
    return applyPendingActions(mergePendingDocuments([...byId.values()], jobs, 'cheque', { dateField: 'created_at' }), jobs);
  }

  newId(): string {
    return uuidV4();
  }

  /** A new cheque under the id it was made with (also its mutation id); queued when the server cannot be reached. */
  async create(body: Cheque): Promise<Cheque> {
    const r = await firstValueFrom(this.writes.executeCreate({
      url: this.url('cheques/'), payload: { ...body, client_uuid: body['id'] }, jobType: 'cheque', localEntityId: String(body['id']), documentDate: body['created_at'], silent: true,
    }));
    if (r['is_offline']) await this.db.table('cheques').put({ ...body, is_offline: true, local_pending: true }).catch(() => undefined);
    return r;
  }

  edit(id: string, changes: Cheque, before: Cheque): Promise<Cheque> {
    return firstValueFrom(this.writes.executeEdit({
      url: this.url(`cheques/${encodeURIComponent(id)}/`), payload: changes, queuePayload: changes, jobType: 'cheque_edit', entityId: id, beforeDoc: before,
      afterDoc: { ...before, ...changes }, computeDiff: false, onlineHttpMethod: 'PATCH', queueHttpMethod: 'PATCH', checkAccountingPeriod: true,
      expectedUpdatedAt: String(before['updated_at'] ?? '') || undefined, silent: true,
    }));
  }

  /** Deletes a cheque on the server (online only). */
  async remove(id: string): Promise<unknown> {
    const answer = await firstValueFrom(this.http.delete(this.url(`cheques/${encodeURIComponent(id)}/`)));
    await this.db.table('cheques').put({ id, is_deleted: true }).catch(() => undefined);
    return answer;
  }

  /** Collect, bounce or endorse; the server decides the fund or the supplier. */
  act(id: string, action: ChequeActionJob, before: Cheque): Promise<Cheque> {
    return firstValueFrom(this.writes.executeEdit({
      url: this.url(`cheques/${encodeURIComponent(id)}/${action}/`), payload: {}, queuePayload: {}, jobType: `cheque_${action}`, entityId: id, beforeDoc: before, afterDoc: before,
      computeDiff: false, onlineHttpMethod: 'POST', queueHttpMethod: 'POST', silent: true,
    }));
  }
}
