import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { silent } from '../../core/session/request-options';
import { aliasOf } from '../../offline/effects/aliases';
import { namesJob } from '../../offline/queue/local-ids';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { TimelineDocumentType } from './invoice-timeline.service';
import { TimelineRecord } from './timeline-record';

type Rec = Record<string, unknown>;

/** What to show for a requested id: the server's timeline of an id, or a local one from a copy. */
export type TimelinePlan = { server: string; fallback: Rec | null } | { local: Rec } | { missing: true };

export const TIMELINE_ERRORS = {
  403: 'لا تملك صلاحية عرض السجل الزمني لهذه الفاتورة.',
  404: 'لم يتم العثور على هذه الفاتورة.',
  other: 'تعذّر تحميل السجل الزمني — تحقّق من الاتصال وحاول مجدداً.',
};

export function timelineErrorText(status: number): string {
  return status === 403 ? TIMELINE_ERRORS[403] : status === 404 ? TIMELINE_ERRORS[404] : TIMELINE_ERRORS.other;
}

export function statusOf(error: unknown): number {
  return error instanceof HttpErrorResponse ? error.status : 0;
}

/** Reads invoice timelines; an id the server has never seen is never sent to it. */
@Injectable({ providedIn: 'root' })
export class TimelineSource {
  private readonly http = inject(HttpClient);
  private readonly db = inject(LOCAL_DATABASE);

  /**
   * A local id with a copy shows the local timeline; without one, the server
   * id it became once sent, else the queued copy.
   */
  async plan(id: string, fallback: Rec | null): Promise<TimelinePlan> {
    if (!id.startsWith('offline-')) return { server: id, fallback };
    if (fallback) return { local: fallback };
    const server = await aliasOf(this.db, id).catch(() => null);
    if (server) return { server, fallback: null };
    const jobs = (await this.db.offlineQueue.toArray().catch(() => [])) as OutboxJob[];
    const job = jobs.find((j) => namesJob(j, id));
    if (job) return { local: { ...job.payload, id } };
    return { missing: true };
  }

  fetch(type: TimelineDocumentType, id: string): Promise<TimelineRecord> {
    const path = `${type === 'purchase' ? 'purchases' : 'sales'}/${encodeURIComponent(id)}/timeline/`;
    return firstValueFrom(this.http.get<TimelineRecord>(apiUrl(API_PREFIX, path), { context: silent() }));
  }
}
