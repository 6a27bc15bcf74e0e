import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { DOCUMENT } from '@angular/common';
import { Injectable, effect, inject } from '@angular/core';
import { TimeoutError, firstValueFrom, timeout } from 'rxjs';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { kestoDeviceId } from '../../offline/queue/kesto-device-id';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';

export const PROFORMA_OUTBOX_KEY = 'kesto_proforma_prints_outbox';
const PATH = 'sales/proforma-prints/';
const POST_TIMEOUT_MS = 3000;

export interface ProformaLogRecord {
  client_uuid: string;
  event: string;
  draft: string | number | null;
  client: string | number | null;
  client_name: string;
  total: string;
  payload: unknown;
  device: string;
  printed_at: string;
}

/** What a refused post means for a queued record: keep it and stop, drop it, or count it delivered. */
export type LogOutcome = 'delivered' | 'retry' | 'drop';

/**
 * 0 (no answer), a time-out, 5xx and the answers that a later try can pass
 * (401, 403, 408, 429) keep the record; 409 means the server has it already;
 * any other refusal (400, 422, ...) drops it.
 */
export function logOutcome(status: number): LogOutcome {
  if (status >= 200 && status < 300) return 'delivered';
  if (status === 409) return 'delivered';
  if (status === 0 || status >= 500 || [401, 403, 408, 429].includes(status)) return 'retry';
  return 'drop';
}

/** A record's short reference: the first six characters of its UUID in capitals. */
export function shortReference(record: Pick<ProformaLogRecord, 'client_uuid'>): string {
  return record.client_uuid.slice(0, 6).toUpperCase();
}

/** A proforma as the server logged it. */
export interface LoggedProforma extends Partial<ProformaLogRecord> {
  id?: string | number;
  reference?: string;
  provisional_reference?: string;
  user_name?: string;
}

/** A logged record's reference: the server's, else the short form of its UUID. */
export function referenceOf(record: LoggedProforma): string {
  return record.reference || (record.client_uuid ? shortReference({ client_uuid: record.client_uuid }) : '');
}

function statusOf(error: unknown): number {
  if (error instanceof TimeoutError) return 0;
  return error instanceof HttpErrorResponse ? error.status : 0;
}

/** The log of printed proformas; records wait on the device until the server has them or refused them for good. */
@Injectable({ providedIn: 'root' })
export class ProformaPrintLog {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly reach = inject(ReachabilityService);
  private flushing: Promise<void> | null = null;

  constructor() {
    // Records printed offline go as soon as the browser or the server status says the shop is back.
    inject(DOCUMENT).defaultView?.addEventListener('online', () => void this.flush());
    let wasOnline = this.reach.isOnline();
    effect(() => {
      const online = this.reach.isOnline();
      if (online && !wasOnline) void this.flush();
      wasOnline = online;
    });
  }

  private queue(): ProformaLogRecord[] {
    const list = readJson<unknown>(this.store, PROFORMA_OUTBOX_KEY, []);
    return Array.isArray(list) ? (list as ProformaLogRecord[]) : [];
  }

  private save(list: ProformaLogRecord[]): void {
    this.store.set(PROFORMA_OUTBOX_KEY, JSON.stringify(list));
  }

  pendingCount(): number {
    return this.queue().length;
  }

  deviceId(): string {
    return kestoDeviceId(() => ({ getItem: (k: string) => this.store.get(k), setItem: (k: string, v: string) => this.store.set(k, v) }) as Storage);
  }

  private post(record: ProformaLogRecord): Promise<Record<string, unknown>> {
    return firstValueFrom(this.http.post<Record<string, unknown>>(apiUrl(API_PREFIX, PATH), record, { context: silent() }).pipe(timeout(POST_TIMEOUT_MS)));
  }

  /** Logs one printed or shared proforma; answers its reference. */
  async stamp(proforma: { client?: string | number | null; client_name?: string | null; total?: unknown }, draftId: string | number | null, event = 'printed'): Promise<string> {
    const record: ProformaLogRecord = {
      client_uuid: crypto.randomUUID(), event, draft: draftId ?? null,
      client: proforma.client ?? null, client_name: proforma.client_name ?? '',
      total: moneyToText(toThousandthsOr(proforma.total), 2), payload: proforma,
      device: this.deviceId(), printed_at: new Date().toISOString(),
    };
    if (!this.reach.isOnline()) {
      this.save([...this.queue(), record]);
      return shortReference(record);
    }
    await this.flush();
    try {
      const reply = await this.post(record);
      return typeof reply?.['reference'] === 'string' && reply['reference'] ? reply['reference'] : shortReference(record);
    } catch (error) {
      if (logOutcome(statusOf(error)) !== 'delivered') this.save([...this.queue(), record]);
      return shortReference(record);
    }
  }

  /** Records still waiting on the device. */
  pending(): ProformaLogRecord[] {
    return this.queue();
  }

  /** The printed proformas: the queue is flushed first; a search text goes as `q`. */
  async list(search = ''): Promise<LoggedProforma[]> {
    await this.flush();
    const q = search.trim();
    const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, PATH), { params: q ? { q } : {}, context: silent() }));
    const rows = Array.isArray(reply) ? reply : Array.isArray((reply as { results?: unknown })?.results) ? (reply as { results: unknown[] }).results : [];
    return rows.filter((r): r is LoggedProforma => !!r && typeof r === 'object');
  }

  get(id: string | number): Promise<LoggedProforma> {
    return firstValueFrom(this.http.get<LoggedProforma>(apiUrl(API_PREFIX, `${PATH}${encodeURIComponent(String(id))}/`), { context: silent() }));
  }

  /** The paper of a logged proforma as it first went out, with its reference. */
  paperOf(record: LoggedProforma): Record<string, unknown> {
    const payload = record.payload && typeof record.payload === 'object' ? (record.payload as Record<string, unknown>) : {};
    return { ...payload, proforma: true, proforma_ref: referenceOf(record) };
  }

  /** Posts the queued records in order, one flush at a time. */
  flush(): Promise<void> {
    this.flushing ??= this.run().finally(() => { this.flushing = null; });
    return this.flushing;
  }

  private async run(): Promise<void> {
    for (const record of this.queue()) {
      let outcome: LogOutcome;
      try {
        await this.post(record);
        outcome = 'delivered';
      } catch (error) {
        outcome = logOutcome(statusOf(error));
      }
      if (outcome === 'retry') return;
      this.save(this.queue().filter((r) => r.client_uuid !== record.client_uuid));
    }
  }
}
