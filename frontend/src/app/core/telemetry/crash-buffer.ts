import { KeyValueStore } from '../storage/web-storage';
import {
  enforceDetailsSizeLimit, normalizeTelemetryMessage, sanitizeRoutePath, scrubTelemetryString, scrubTelemetryValue,
} from './scrub';

export type Severity = 'info' | 'warning' | 'critical';
const SEVERITY_RANK: Record<Severity, number> = { info: 0, warning: 1, critical: 2 };

/** A failure as it is handed to the buffer. */
export interface CrashReport {
  errorType: string;
  severity?: Severity;
  message: string;
  details?: unknown;
  extra?: Record<string, unknown>;
  fallbackRoute?: string;
}

export interface ReportPayload {
  device_id: string;
  error_type: string;
  severity: Severity;
  message: string;
  details: Record<string, unknown>;
}

export interface BufferEntry {
  id: string;
  dedup_key: string;
  first_seen_at: number;
  last_seen_at: number;
  payload: ReportPayload;
}

export type EnqueueResult =
  | { action: 'ignored' }
  | { action: 'deduped'; entry: BufferEntry }
  | { action: 'suppressed'; key: string }
  | { action: 'enqueued'; entry: BufferEntry };

export interface CrashBufferOptions {
  store: KeyValueStore | null;
  deviceId: () => string;
  entriesKey?: string;
  sendsKey?: string;
  maxEntries?: number;
  maxBreadcrumbs?: number;
  mergeWindowMs?: number;
  rateWindowMs?: number;
  maxSendsPerWindow?: number;
}

export const PENDING_REPORTS_KEY = 'kesto_pending_error_reports';
export const OUTBOUND_TIMES_KEY = 'kesto_telemetry_outbound_timestamps';
const MESSAGE_LIMIT = 2_000;
const DEVICE_ID_LIMIT = 128;

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function randomSuffix(): string {
  return Math.random().toString(36).slice(2, 9).padEnd(7, '0');
}

/** An entry read back from storage, or null when it is not one. Older field names are accepted. */
export function reviveEntry(raw: unknown): BufferEntry | null {
  if (!isRecord(raw)) return null;
  const key = typeof raw['dedup_key'] === 'string' ? raw['dedup_key'] : raw['key'];
  const last = typeof raw['last_seen_at'] === 'number' ? raw['last_seen_at'] : raw['lastSeenAt'];
  const payload = raw['payload'];
  if (typeof raw['id'] !== 'string' || typeof key !== 'string' || typeof last !== 'number' || !isRecord(payload)) return null;
  if (typeof payload['message'] !== 'string' || typeof payload['error_type'] !== 'string'
    || typeof payload['severity'] !== 'string' || !isRecord(payload['details'])) return null;
  const first = [raw['first_seen_at'], raw['firstSeenAt'], raw['lastSeenAt']].find((v) => typeof v === 'number');
  return {
    id: raw['id'],
    dedup_key: key,
    first_seen_at: (first as number | undefined) ?? 0,
    last_seen_at: last,
    payload: payload as unknown as ReportPayload,
  };
}

/**
 * Stores error reports until they are sent: scrubbed, merged when they repeat
 * within five minutes, at most 30 kept, and at most 10 sent an hour.
 */
export class CrashBuffer {
  private readonly store: KeyValueStore | null;
  private readonly deviceId: () => string;
  private readonly entriesKey: string;
  private readonly sendsKey: string;
  private readonly maxEntries: number;
  private readonly maxBreadcrumbs: number;
  private readonly mergeWindowMs: number;
  private readonly rateWindowMs: number;
  private readonly maxSends: number;
  private memoryEntries: BufferEntry[] = [];
  private sends: number[] = [];
  private readonly recentlySent = new Map<string, number>();
  private breadcrumbs: string[] = [];
  private inFlight: string | null = null;

  constructor(options: CrashBufferOptions) {
    this.store = options.store;
    this.deviceId = options.deviceId;
    this.entriesKey = options.entriesKey ?? PENDING_REPORTS_KEY;
    this.sendsKey = options.sendsKey ?? OUTBOUND_TIMES_KEY;
    this.maxEntries = options.maxEntries ?? 30;
    this.maxBreadcrumbs = options.maxBreadcrumbs ?? 20;
    this.mergeWindowMs = options.mergeWindowMs ?? 300_000;
    this.rateWindowMs = options.rateWindowMs ?? 3_600_000;
    this.maxSends = options.maxSendsPerWindow ?? 10;
    this.sends = this.readSends();
  }

  // ---- breadcrumbs ----

  pushBreadcrumb(url: string): string {
    const route = sanitizeRoutePath(url);
    if (this.breadcrumbs[this.breadcrumbs.length - 1] !== route) {
      this.breadcrumbs = [...this.breadcrumbs, route].slice(-this.maxBreadcrumbs);
    }
    return route;
  }

  getBreadcrumbs(): string[] {
    return [...this.breadcrumbs];
  }

  currentRoute(fallback = '/'): string {
    return this.breadcrumbs[this.breadcrumbs.length - 1] ?? sanitizeRoutePath(fallback);
  }

  clearBreadcrumbs(): void {
    this.breadcrumbs = [];
  }

  // ---- entries ----

  enqueue(report: CrashReport, now = Date.now()): EnqueueResult {
    const message = scrubTelemetryString(report.message ?? '', MESSAGE_LIMIT).trim();
    if (!message) return { action: 'ignored' };
    const severity: Severity = report.severity ?? (report.errorType === 'crash' ? 'critical' : 'warning');
    const key = `${report.errorType}:${normalizeTelemetryMessage(message)}`;

    for (const [k, at] of this.recentlySent) if (now - at >= this.mergeWindowMs) this.recentlySent.delete(k);

    const entries = this.listPending();
    const twin = entries.find((e) => e.dedup_key === key && e.id !== this.inFlight && now - e.last_seen_at < this.mergeWindowMs);
    if (twin) {
      const d = twin.payload.details;
      d['occurrences'] = (typeof d['occurrences'] === 'number' ? d['occurrences'] : 1) + 1;
      d['last_seen_at'] = new Date(now).toISOString();
      if (this.breadcrumbs.length) d['breadcrumbs'] = this.getBreadcrumbs();
      if (SEVERITY_RANK[severity] > SEVERITY_RANK[twin.payload.severity]) twin.payload.severity = severity;
      twin.last_seen_at = now;
      twin.payload.details = enforceDetailsSizeLimit(d);
      this.write(entries);
      return { action: 'deduped', entry: twin };
    }
    if (this.recentlySent.has(key)) return { action: 'suppressed', key };

    const own = report.details;
    const details: Record<string, unknown> = own === undefined || own === null
      ? {}
      : isRecord(own) ? (scrubTelemetryValue(own) as Record<string, unknown>) : { raw: scrubTelemetryValue(own) };
    const route = this.currentRoute(report.fallbackRoute ?? '/');
    const iso = new Date(now).toISOString();
    Object.assign(details, scrubTelemetryValue(report.extra ?? {}) as Record<string, unknown>, {
      occurrences: typeof details['occurrences'] === 'number' ? details['occurrences'] : 1,
      route,
      current_route: route,
      first_seen_at: iso,
      last_seen_at: iso,
    });
    if (this.breadcrumbs.length) details['breadcrumbs'] = this.getBreadcrumbs();

    const entry: BufferEntry = {
      id: `${now}-${randomSuffix()}`,
      dedup_key: key,
      first_seen_at: now,
      last_seen_at: now,
      payload: {
        device_id: this.safeDeviceId(),
        error_type: report.errorType,
        severity,
        message,
        details: enforceDetailsSizeLimit(details),
      },
    };
    if (entries.length >= this.maxEntries) this.dropOneFor(entries);
    entries.push(entry);
    this.write(entries.slice(-this.maxEntries));
    return { action: 'enqueued', entry };
  }

  /** Makes room: the oldest entry neither in flight nor critical, else the oldest not in flight. */
  private dropOneFor(entries: BufferEntry[]): void {
    let index = entries.findIndex((e) => e.id !== this.inFlight && e.payload.severity !== 'critical');
    if (index < 0) index = entries.findIndex((e) => e.id !== this.inFlight);
    if (index >= 0) entries.splice(index, 1);
  }

  listPending(): BufferEntry[] {
    if (!this.store) return this.memoryEntries.map((e) => structuredClone(e));
    const raw = this.store.get(this.entriesKey);
    if (raw === null) return [];
    try {
      const parsed: unknown = JSON.parse(raw);
      return Array.isArray(parsed) ? parsed.map(reviveEntry).filter((e): e is BufferEntry => e !== null) : [];
    } catch {
      return [];
    }
  }

  peekNext(): BufferEntry | null {
    return this.listPending()[0] ?? null;
  }

  dropEntry(id: string): void {
    this.write(this.listPending().filter((e) => e.id !== id));
  }

  clear(): void {
    this.write([]);
    this.inFlight = null;
  }

  markInFlight(id: string | null): void {
    this.inFlight = id;
  }

  /** Forgets a sent entry; its key is not reported again for the merge window. */
  acknowledgeSent(id: string, dedupKey: string, now = Date.now(), countAsSend = true): void {
    this.dropEntry(id);
    if (this.inFlight === id) this.inFlight = null;
    this.recentlySent.set(dedupKey, now);
    if (countAsSend) this.recordRateHit(now);
  }

  // ---- rate ----

  private liveSends(now: number): number[] {
    this.sends = this.sends.filter((t) => now - t < this.rateWindowMs);
    return this.sends;
  }

  canSendNow(now = Date.now()): boolean {
    return this.liveSends(now).length < this.maxSends;
  }

  remainingHourlyQuota(now = Date.now()): number {
    return Math.max(0, this.maxSends - this.liveSends(now).length);
  }

  /** When the next send may go, or null when one may go now. */
  nextAllowedSendAt(now = Date.now()): number | null {
    const sends = this.liveSends(now);
    if (sends.length < this.maxSends) return null;
    return Math.min(...sends) + this.rateWindowMs;
  }

  recordRateHit(now = Date.now()): void {
    this.sends = [...this.liveSends(now), now];
    this.store?.set(this.sendsKey, JSON.stringify(this.sends));
  }

  private readSends(): number[] {
    if (!this.store) return [];
    try {
      const parsed: unknown = JSON.parse(this.store.get(this.sendsKey) ?? '[]');
      return Array.isArray(parsed) ? parsed.filter((t): t is number => typeof t === 'number') : [];
    } catch {
      return [];
    }
  }

  private write(entries: BufferEntry[]): void {
    if (!this.store) {
      this.memoryEntries = entries;
      return;
    }
    this.store.set(this.entriesKey, JSON.stringify(entries));
  }

  private safeDeviceId(): string {
    try { return (this.deviceId() ?? '').slice(0, DEVICE_ID_LIMIT); } catch { return ''; }
  }
}
