import { DestroyRef, Injectable, computed, effect, inject, signal, untracked } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { aliasOf } from '../../offline/effects/aliases';
import { uuidV4 } from '../../offline/queue/uuid';
import { Doc } from '../../offline/store/collection';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { Draft } from '../drafts/draft';
import { DraftError } from '../drafts/draft-error';
import { DraftService } from '../drafts/draft.service';
import { HeldSnapshot } from '../drafts/held-snapshot';
import { snapshotSummary } from './held-snapshot';

export const HELD_TABLE = 'heldInvoices';
export const SOLD_REASON = 'اعتُمدت بيعة';

/** A held invoice kept on this device. */
export interface LocalHeldInvoice extends HeldSnapshot {
  id: number;
  kind: 'held' | 'draft';
  auto: boolean;
  server_id?: string | number | null;
  server_seen_at?: string | null;
  server_rev?: number | null;
}

/** Which held invoice or draft a till's cart belongs to. */
export interface HoldTarget {
  localId: number | null;
  serverId: string | number | null;
  serverSeenAt: string | null;
  serverRev: number | null;
  kind: 'held' | 'draft';
}

export const FRESH_TARGET: HoldTarget = { localId: null, serverId: null, serverSeenAt: null, serverRev: null, kind: 'held' };

export interface UploadResult {
  saved: boolean;
  localId: number | null;
  serverId: string | number | null;
  serverSeenAt: string | null;
  serverRev: number | null;
  kind: 'held' | 'draft';
  draft?: Draft;
  failure?: { message: string; offline: boolean; status: number };
}

interface ServerCopy {
  serverId: string | number;
  serverSeenAt: string | null;
  serverRev: number | null;
  kind: 'held' | 'draft';
  draft?: Draft;
}

const idText = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** A failed draft call as the held invoices read it: without connection, or refused. */
export function failureOf(error: unknown): { message: string; offline: boolean; status: number } {
  if (error instanceof DraftError) return { message: error.message, offline: error.offline, status: error.status };
  return { message: error instanceof Error ? error.message : String(error), offline: false, status: -1 };
}

/** Chooses the server identity to keep: the first candidate's id, and among those with that id the highest revision. */
export function chooseServerCopy(candidates: readonly (Partial<ServerCopy> | null | undefined)[]): ServerCopy | null {
  const known = candidates.filter((c): c is ServerCopy => !!c && c.serverId !== null && c.serverId !== undefined && c.serverId !== '');
  if (!known.length) return null;
  const same = known.filter((c) => idText(c.serverId) === idText(known[0].serverId));
  return same.reduce((best, c) => ((c.serverRev ?? -1) > (best.serverRev ?? -1) ? c : best));
}

/** "الآن", "منذ 5 دقيقة", "منذ 3 ساعة", "منذ 2 يوم". */
export function relativeTime(at: number | string | null | undefined, now: number): string {
  const t = typeof at === 'string' ? Date.parse(at) : Number(at);
  if (!Number.isFinite(t)) return '';
  const minutes = Math.floor(Math.max(0, now - t) / 60_000);
  if (minutes < 1) return 'الآن';
  if (minutes < 60) return `منذ ${minutes} دقيقة`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `منذ ${hours} ساعة`;
  return `منذ ${Math.floor(hours / 24)} يوم`;
}

function snapshotOf(record: LocalHeldInvoice): HeldSnapshot {
  const { id: _id, kind: _k, auto: _a, server_id: _s, server_seen_at: _t, server_rev: _r, ...snapshot } = record;
  return snapshot;
}

/**
 * Held invoices: staged on the device in one transaction, then uploaded as
 * shared drafts so any device can resume them. Stages run one after another;
 * uploads run one at a time per local id.
 */
@Injectable({ providedIn: 'root' })
export class HeldInvoiceService {
  private readonly db = inject(LOCAL_DATABASE);
  private readonly drafts = inject(DraftService);
  private readonly reach = inject(ReachabilityService);

  readonly invoices = signal<LocalHeldInvoice[]>([]);
  readonly pendingCount = computed(() => this.invoices().length);
  readonly shadowedServerIds = computed(() => new Set(this.invoices().map((h) => idText(h.server_id)).filter((id) => id !== '')));
  /** Local uuids: a server row listed before its upload's answer was written on the device is the same invoice. */
  private readonly localUuids = computed(() => new Set(this.invoices().map((h) => h.client_uuid).filter((u) => !!u)));
  readonly serverDrafts = computed(() => this.drafts.drafts().filter((d) =>
    !this.shadowedServerIds().has(idText(d.id)) && !(d.payload?.client_uuid && this.localUuids().has(d.payload.client_uuid))));
  readonly count = computed(() => this.invoices().length + this.serverDrafts().length);
  /** The held invoice open on this device's till: never pushed in the background. */
  readonly activeLocalId = signal<number | null>(null);

  private stageChain: Promise<unknown> = Promise.resolve();
  private readonly pushChains = new Map<number, Promise<UploadResult | undefined>>();
  private readonly sold = new Map<number, string | number | null>();
  private readonly lastUploads = new Map<string, ServerCopy>();
  private round: Promise<void> | null = null;

  constructor() {
    void this.refresh().then(() => (this.reach.isOnline() ? this.pushPending() : undefined));
    let wasOnline = this.reach.isOnline();
    effect(() => {
      const online = this.reach.isOnline();
      if (online && !wasOnline) untracked(() => void this.pushPending());
      wasOnline = online;
    });
    const onOnline = () => void this.pushPending();
    const offChange = this.db.onCrossTabChange((c) => {
      if (c.table === HELD_TABLE) void this.refresh();
    });
    if (typeof window !== 'undefined') window.addEventListener('online', onOnline);
    inject(DestroyRef).onDestroy(() => {
      offChange();
      if (typeof window !== 'undefined') window.removeEventListener('online', onOnline);
    });
  }

  private table() {
    return this.db.table<LocalHeldInvoice & Doc>(HELD_TABLE);
  }

  async refresh(): Promise<void> {
    try {
      const rows = await this.table().toArray();
      this.invoices.set(rows.sort((a, b) => (b.updated_at ?? 0) - (a.updated_at ?? 0)));
    } catch (error) {
      console.warn('تعذّرت قراءة الفواتير المعلّقة', error);
    }
  }

  get(localId: number): Promise<LocalHeldInvoice | undefined> {
    return this.table().get(localId);
  }

  /** Inserts or replaces a held invoice by its `client_uuid`. */
  hold(snapshot: HeldSnapshot): Promise<number> {
    return this.stage(snapshot, FRESH_TARGET, false);
  }

  /** Writes the snapshot as the target's held invoice, in one transaction; stages run one after another. */
  stage(snapshot: HeldSnapshot, target: HoldTarget, auto: boolean): Promise<number> {
    const run = this.stageChain.then(() => this.stageOnce(snapshot, target, auto));
    this.stageChain = run.catch(() => undefined);
    return run;
  }

  private async stageOnce(snapshot: HeldSnapshot, target: HoldTarget, auto: boolean): Promise<number> {
    const id = await this.db.transaction(async (tx) => {
      const t = tx.table<LocalHeldInvoice & Doc>(HELD_TABLE);
      // A handful of rows: one read, then found here (the browser database ends a transaction that awaits other promises).
      const rows = await t.toArray();
      const existing = (target.localId !== null ? rows.find((h) => h.id === target.localId) : undefined)
        ?? (snapshot.client_uuid ? rows.find((h) => h.client_uuid === snapshot.client_uuid) : undefined)
        ?? (target.serverId !== null ? rows.find((h) => idText(h.server_id) === idText(target.serverId)) : undefined);
      const copy = chooseServerCopy([
        target.serverId !== null ? { serverId: target.serverId, serverSeenAt: target.serverSeenAt, serverRev: target.serverRev, kind: target.kind } : null,
        existing?.server_id ? { serverId: existing.server_id, serverSeenAt: existing.server_seen_at ?? null, serverRev: existing.server_rev ?? null, kind: existing.kind } : null,
        this.lastUploadFor(existing?.id ?? target.localId, existing?.client_uuid ?? snapshot.client_uuid, target.serverId ?? existing?.server_id ?? null),
      ]);
      const now = Date.now();
      const record: Omit<LocalHeldInvoice, 'id'> & { id?: number } = {
        ...snapshot,
        client_uuid: existing?.client_uuid || snapshot.client_uuid || uuidV4(),
        kind: target.kind, auto,
        server_id: copy?.serverId ?? null, server_seen_at: copy?.serverSeenAt ?? null, server_rev: copy?.serverRev ?? null,
        created_at: existing ? existing.created_at : now,
        updated_at: existing ? Math.max(now, (existing.updated_at ?? 0) + 1) : now,
      };
      if (existing) record.id = existing.id;
      return Number(await t.put(record as LocalHeldInvoice & Doc));
    });
    this.db.announceChange(HELD_TABLE);
    await this.refresh();
    return id;
  }

  private lastUploadFor(localId: number | null, clientUuid: string | null, serverId: string | number | null): ServerCopy | null {
    for (const key of [localId !== null ? `l:${localId}` : '', clientUuid ? `u:${clientUuid}` : '', serverId !== null ? `s:${serverId}` : '']) {
      const hit = key ? this.lastUploads.get(key) : undefined;
      if (hit) return hit;
    }
    return null;
  }

  /** Uploads a held invoice as a shared draft; uploads of one local id run one at a time. */
  upload(localId: number, target: HoldTarget = FRESH_TARGET): Promise<UploadResult> {
    const previous = this.pushChains.get(localId) ?? Promise.resolve(undefined);
    const run = previous.then((before) => this.pushOnce(localId, target, before));
    const tail = run.catch(() => undefined);
    this.pushChains.set(localId, tail);
    void tail.then(() => {
      if (this.pushChains.get(localId) === tail) this.pushChains.delete(localId);
    });
    return run;
  }

  /** Stages, then uploads. */
  async holdShared(snapshot: HeldSnapshot, target: HoldTarget, auto: boolean): Promise<UploadResult & { stagedId: number }> {
    const stagedId = await this.stage(snapshot, target, auto);
    return { ...(await this.upload(stagedId, target)), stagedId };
  }

  /** The server copy known for a local id, after the upload in flight unless told not to wait. */
  async serverCopyOf(localId: number, wait = true): Promise<ServerCopy | null> {
    if (wait) await this.pushChains.get(localId);
    const record = await this.get(localId);
    return chooseServerCopy([
      record?.server_id ? { serverId: record.server_id, serverSeenAt: record.server_seen_at ?? null, serverRev: record.server_rev ?? null, kind: record.kind } : null,
      this.lastUploadFor(localId, record?.client_uuid ?? null, record?.server_id ?? null),
    ]);
  }

  /** The held invoice became a sale: it goes from the device, and an upload in flight removes its server copy. */
  async markSold(localId: number, serverId: string | number | null): Promise<void> {
    this.sold.set(localId, serverId);
    if (!this.pushChains.has(localId)) await this.remove(localId);
  }

  async remove(localId: number): Promise<void> {
    await this.table().delete(localId);
    this.db.announceChange(HELD_TABLE);
    await this.refresh();
  }

  private async pushOnce(localId: number, target: HoldTarget, before: UploadResult | undefined): Promise<UploadResult> {
    const keep = (record: LocalHeldInvoice | undefined, failure?: UploadResult['failure']): UploadResult => {
      const copy = record?.server_id
        ? { serverId: record.server_id, serverSeenAt: record.server_seen_at ?? null, serverRev: record.server_rev ?? null, kind: record.kind }
        : this.lastUploadFor(localId, record?.client_uuid ?? null, target.serverId);
      return {
        saved: false, localId: record ? localId : null, serverId: copy?.serverId ?? target.serverId, serverSeenAt: copy?.serverSeenAt ?? target.serverSeenAt,
        serverRev: copy?.serverRev ?? target.serverRev, kind: copy?.kind ?? record?.kind ?? target.kind, ...(failure ? { failure } : {}),
      };
    };
    if (this.sold.has(localId)) {
      await this.remove(localId);
      return keep(undefined);
    }
    const record = await this.get(localId);
    // The upload queued before this one (a background round) took it to the server and off the device.
    if (!record) return before?.saved && before.localId === null ? before : keep(undefined);
    let snapshot = snapshotOf(record);
    const clientId = await aliasOf(this.db, String(snapshot.client_id ?? '')).catch(() => null);
    if (clientId) snapshot = { ...snapshot, client_id: clientId };
    const save = (id: string | null, baseRev: number | null) =>
      this.drafts.save({ id, kind: record.kind, snapshot: { ...snapshot, client_uuid: record.client_uuid }, baseRev, auto: record.auto });
    let draft: Draft;
    try {
      try {
        draft = await save(record.server_id ? String(record.server_id) : null, record.server_rev ?? null);
      } catch (error) {
        // The server forgot the draft: it is saved again as a new one.
        if (!record.server_id || failureOf(error).status !== 404) throw error;
        draft = await save(null, null);
      }
    } catch (error) {
      return keep(await this.get(localId), failureOf(error));
    }
    const copy: ServerCopy = { serverId: draft.id, serverSeenAt: draft.updated_at ?? null, serverRev: draft.head_rev ?? null, kind: draft.kind ?? record.kind, draft };
    for (const key of [`l:${localId}`, `u:${record.client_uuid}`, `s:${draft.id}`]) this.lastUploads.set(key, copy);
    if (this.sold.has(localId)) {
      const soldId = this.sold.get(localId);
      this.sold.delete(localId);
      await this.remove(localId);
      if (idText(soldId) !== idText(draft.id) && !draft.approved_at) await this.drafts.remove(String(draft.id), SOLD_REASON).catch(() => undefined);
      return { saved: true, localId: null, ...copy };
    }
    const stillLocal = await this.db.transaction(async (tx) => {
      const t = tx.table<LocalHeldInvoice & Doc>(HELD_TABLE);
      const now = await t.get(localId);
      if (!now) return false;
      if (now.updated_at !== record.updated_at) {
        // Changed while it was on its way: it stays, now knowing its server copy.
        await t.update(localId, { server_id: draft.id, server_seen_at: copy.serverSeenAt, server_rev: copy.serverRev });
        return true;
      }
      await t.delete(localId);
      return false;
    });
    this.db.announceChange(HELD_TABLE);
    await this.refresh();
    return { saved: true, localId: stillLocal ? localId : null, ...copy };
  }

  /** Uploads every held invoice but the one open here, in turn; a round stops at the first failure for lack of connection. */
  pushPending(): Promise<void> {
    if (this.round) return this.round;
    this.round = (async () => {
      try {
        await this.refresh();
        for (const h of this.invoices()) {
          if (h.id === this.activeLocalId()) continue;
          const r = await this.upload(h.id);
          if (!r.saved && r.failure?.offline) break;
        }
      } finally {
        this.round = null;
      }
    })();
    return this.round;
  }

  itemCount(snapshot: Pick<HeldSnapshot, 'lines'>): number {
    return snapshotSummary(snapshot).lines;
  }

  relativeTime(at: number | string | null | undefined, now = Date.now()): string {
    return relativeTime(at, now);
  }
}
