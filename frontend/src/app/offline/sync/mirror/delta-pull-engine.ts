import { knownColumns, mirrorTableForLabel } from '../../layout';
import { MirrorDriver, MirrorRow, MirrorWriteOperation } from '../../mirror-driver/mirror-driver';
import { ALL_LABELS, MIRROR_MASTER_LABELS, displayNameOf, isMasterLabel } from './sync-labels';
import { Cursor, META, SyncProgress, SyncResult } from './sync-types';
import { SyncHttpError, SyncTransport } from './sync-transport';
import { nextTask } from '../../store/next-task';

type Doc = Record<string, unknown>;

export const DEFAULT_SYNC_PAGE_SIZE = 1000;
export const DEFAULT_MAX_PAGES_PER_ROUND = 40;
export const DEFAULT_MAX_PAGES_PER_LABEL = 200;
export const ROWS_FETCH_BATCH_SIZE = 200;
export const ANCHORS_BATCH_SIZE = 200;
export const ANCHORS_EVERY_MS = 86_400_000;
export const UNKNOWN_LABEL_TEXT = 'مصدرٌ غير معروف في سجلّ المزامنة: ';
export const ANCHORS_DISPLAY_NAME = 'مراسي الأرصدة';

export interface EngineOptions {
  driver: MirrorDriver;
  transport: SyncTransport;
  labels?: readonly string[];
  anchors?: boolean;
  pageSize?: number;
  maxPagesPerRound?: number;
  maxPagesPerLabel?: number;
  now?: () => number;
  onProgress?: (p: SyncProgress) => void;
}

const isDoc = (v: unknown): v is Doc => !!v && typeof v === 'object' && !Array.isArray(v);
const isTombstone = (v: unknown) => v === true || v === 1 || v === '1';

/** A cursor is a pair of non-empty texts; anything else is no cursor. */
export function validCursor(v: unknown): Cursor | null {
  return Array.isArray(v) && v.length === 2 && v.every((x) => typeof x === 'string' && x !== '') ? [v[0], v[1]] : null;
}

/** Compares two server timestamps: as dates when both read as dates, else as text. */
export function compareStamps(a: string, b: string): number {
  const da = Date.parse(a);
  const db = Date.parse(b);
  if (Number.isFinite(da) && Number.isFinite(db)) return da - db;
  return a < b ? -1 : a > b ? 1 : 0;
}

class Tally {
  rowsFetched = 0;
  rowsUpserted = 0;
  rowsDeleted = 0;
  skippedPending = 0;
  applied = new Set<string>();
  changedIds: Record<string, string[]> = {};
  deletedIds: Record<string, string[]> = {};
  serverTime: string | null = null;
  minValidCursor: string | null = null;
  windowStart: string | null = null;

  note(answer: Doc): void {
    const text = (k: string) => (typeof answer[k] === 'string' && answer[k] !== '' ? (answer[k] as string) : null);
    const time = text('server_time');
    if (time && Number.isFinite(Date.parse(time))) this.serverTime = time;
    this.minValidCursor = text('min_valid_cursor') ?? this.minValidCursor;
    this.windowStart = text('window_start') ?? this.windowStart;
  }
}

/**
 * The mirror's web-mode sync: a first load (masters together, then each
 * ledger label on its own), then incremental pulls from each label's cursor,
 * tombstones, a rebuild when the server no longer continues from the local
 * state, and the balance anchors of clients and suppliers once a day. Rows
 * with local changes not yet sent (`local_pending`) are never overwritten by
 * a tombstone or a rebuild. Runs are serialised.
 */
export class DeltaPullEngine {
  private chain: Promise<unknown> = Promise.resolve();
  private readonly driver: MirrorDriver;
  private readonly transport: SyncTransport;
  private readonly targets: string[];

  constructor(private readonly o: EngineOptions) {
    this.driver = o.driver;
    this.transport = o.transport;
    this.targets = targetLabels(o.labels);
  }

  private now(): number {
    return this.o.now?.() ?? Date.now();
  }

  private serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = this.chain.then(fn, fn);
    this.chain = run.catch(() => undefined);
    return run;
  }

  // ---- state ----

  async isBootstrapped(): Promise<boolean> {
    return (await this.driver.getMeta(META.bootstrapped)) === '1';
  }

  async lastSyncAt(): Promise<number | null> {
    const n = Number(await this.driver.getMeta(META.lastSyncAt));
    return Number.isFinite(n) && n > 0 ? n : null;
  }

  async bootstrapDone(): Promise<string[]> {
    return this.jsonMeta<string[]>(META.bootstrapDone, [], Array.isArray);
  }

  private async jsonMeta<T>(key: string, fallback: T, ok: (v: unknown) => boolean): Promise<T> {
    try {
      const v = JSON.parse((await this.driver.getMeta(key)) ?? 'null');
      return ok(v) ? (v as T) : fallback;
    } catch {
      return fallback;
    }
  }

  private async cursors(): Promise<Record<string, Cursor>> {
    const raw = await this.jsonMeta<Doc>(META.cursors, {}, isDoc);
    const out: Record<string, Cursor> = {};
    for (const [label, c] of Object.entries(raw)) {
      const v = validCursor(c);
      if (v) out[label] = v;
    }
    return out;
  }

  private saveCursors(c: Record<string, Cursor>): Promise<void> {
    return this.driver.setMeta(META.cursors, JSON.stringify(c));
  }

  /** The sync state back to "never loaded" (the rows stay unless `wipe`). */
  async resetState(): Promise<void> {
    await this.driver.setMeta(META.cursors, '{}');
    await this.driver.setMeta(META.bootstrapped, '0');
    await this.driver.setMeta(META.bootstrapDone, '[]');
    await this.driver.setMeta(META.anchorsAt, '0');
    for (const k of [META.bootstrappedAt, META.lastSyncAt, META.lastServerTime, META.minValidCursor, META.windowStart]) await this.driver.setMeta(k, '');
  }

  /** Every mirror table and the sync state emptied (a wipe keeps nothing). */
  reset(): Promise<void> {
    return this.serial(async () => {
      await this.driver.wipeAll();
      await this.resetState();
    });
  }

  // ---- rounds ----

  sync(): Promise<SyncResult> {
    return this.serial(async () => ((await this.isBootstrapped()) ? this.runPull() : this.runBootstrap('bootstrap')));
  }

  bootstrap(): Promise<SyncResult> {
    return this.serial(() => this.runBootstrap('bootstrap'));
  }

  pull(): Promise<SyncResult> {
    return this.serial(() => this.runPull());
  }

  private progress(p: Omit<SyncProgress, 'percent'> & { percent?: number }): void {
    const percent = p.percent ?? (p.totalLabels ? Math.round((p.completedLabels / p.totalLabels) * 100) : 100);
    this.o.onProgress?.({ ...p, percent });
  }

  private pageSize() {
    return this.o.pageSize ?? DEFAULT_SYNC_PAGE_SIZE;
  }

  private async runBootstrap(mode: 'bootstrap' | 'rebootstrap'): Promise<SyncResult> {
    const tally = new Tally();
    const done = new Set(await this.bootstrapDone());
    const cursors = await this.cursors();
    const total = this.targets.length;
    const report = (label: string | null) => this.progress({ phase: 'bootstrapping', label, displayName: label ? displayNameOf(label) : null, rowsFetched: tally.rowsFetched, completedLabels: done.size, totalLabels: total });
    report(null);
    const saveDone = () => this.driver.setMeta(META.bootstrapDone, JSON.stringify([...done]));
    const perLabel = this.o.maxPagesPerLabel ?? DEFAULT_MAX_PAGES_PER_LABEL;

    let masters = this.targets.filter((l) => isMasterLabel(l) && !done.has(l));
    // Each next page is asked for while the one before it is written.
    let ahead = masters.length ? this.page('bootstrap', masters, cursors) : null;
    for (let round = 0; ahead && round < perLabel; round++) {
      const answer = await ahead;
      ahead = null;
      if (!answer) break;
      tally.note(answer);
      const results = isDoc(answer['results']) ? answer['results'] : {};
      const moved = { ...cursors };
      const left: string[] = [];
      for (const label of masters) {
        const entry = isDoc(results[label]) ? results[label] : null;
        const next = entry ? validCursor(entry['next_cursor']) : null;
        if (next && !sameCursor(next, cursors[label])) {
          moved[label] = next;
          left.push(label);
          continue;
        }
        const resume = entry ? validCursor(entry['resume_cursor']) : null;
        if (resume) moved[label] = resume;
      }
      if (left.length && round + 1 < perLabel) ahead = this.pageAhead('bootstrap', left, moved);
      for (const label of masters) {
        const entry = isDoc(results[label]) ? results[label] : null;
        if (entry) await this.applyLabel(label, entry['rows'], tally);
        if (!left.includes(label)) done.add(label);
      }
      Object.assign(cursors, moved);
      masters = left;
      await this.saveCursors(cursors);
      await saveDone();
      report(masters[0] ?? null);
      if (ahead) await nextTask();
    }
    for (const label of [...masters, ...this.targets.filter((l) => !isMasterLabel(l) && !done.has(l))]) {
      report(label);
      await this.pageLabel('bootstrap', label, cursors, tally, perLabel);
      done.add(label);
      await this.saveCursors(cursors);
      await saveDone();
    }
    if (tally.serverTime) await this.driver.setMeta(META.lastServerTime, tally.serverTime);
    if (tally.minValidCursor) await this.driver.setMeta(META.minValidCursor, tally.minValidCursor);
    if (tally.windowStart) await this.driver.setMeta(META.windowStart, tally.windowStart);
    const now = this.now();
    await this.driver.setMeta(META.bootstrapped, '1');
    await this.driver.setMeta(META.bootstrappedAt, String(now));
    await this.driver.setMeta(META.lastSyncAt, String(now));
    const anchors = await this.anchorsIfDue(now, done.size, total);
    this.progress({ phase: 'ready', label: null, displayName: null, rowsFetched: tally.rowsFetched, completedLabels: total, totalLabels: total, percent: 100 });
    return this.result(mode, tally, anchors, now);
  }

  /** Pages of one label until it has no next cursor (or the page budget is spent, or the server answers 400). */
  private async pageLabel(kind: 'bootstrap' | 'pull', label: string, cursors: Record<string, Cursor>, tally: Tally, budget: number): Promise<void> {
    let ahead = budget > 0 ? this.page(kind, [label], cursors) : null;
    for (let page = 0; ahead && page < budget; page++) {
      const answer = await ahead;
      ahead = null;
      if (!answer) return;
      tally.note(answer);
      const entry = isDoc(answer['results']) && isDoc(answer['results'][label]) ? (answer['results'][label] as Doc) : null;
      if (!entry) return;
      const next = validCursor(entry['next_cursor']);
      const more = !!next && !sameCursor(next, cursors[label]);
      if (more && page + 1 < budget) ahead = this.pageAhead(kind, [label], { ...cursors, [label]: next });
      await this.applyLabel(label, entry['rows'], tally);
      if (more) {
        cursors[label] = next;
        await this.saveCursors(cursors);
        if (ahead) await nextTask();
        continue;
      }
      const resume = validCursor(entry['resume_cursor']);
      if (resume) cursors[label] = resume;
      return;
    }
  }

  /** A page asked for before the one in hand is written; its failure is seen when it is awaited, not before. */
  private pageAhead(kind: 'bootstrap' | 'pull', labels: readonly string[], cursors: Record<string, Cursor>): Promise<Doc | null> {
    const answer = this.page(kind, labels, cursors);
    answer.catch(() => undefined);
    return answer;
  }

  /** One page; null when the server refused the request (400), which ends that paging. */
  private async page(kind: 'bootstrap' | 'pull', labels: readonly string[], cursors: Record<string, Cursor>): Promise<Doc | null> {
    const asked: Record<string, Cursor> = {};
    for (const l of labels) if (cursors[l]) asked[l] = cursors[l];
    try {
      return await this.transport[kind]({ cursors: asked, page_size: this.pageSize(), labels });
    } catch (error) {
      if (error instanceof SyncHttpError && error.status === 400) return null;
      throw error;
    }
  }

  private async runPull(): Promise<SyncResult> {
    const tally = new Tally();
    const cursors = await this.cursors();
    const lastServerTime = (await this.driver.getMeta(META.lastServerTime)) || '';
    const total = this.targets.length;
    this.progress({ phase: 'pulling', label: null, displayName: null, rowsFetched: 0, completedLabels: 0, totalLabels: total });
    let open = [...this.targets];
    const maxPages = this.o.maxPagesPerRound ?? DEFAULT_MAX_PAGES_PER_ROUND;
    let ahead = open.length && maxPages > 0 ? this.page('pull', open, cursors) : null;
    for (let page = 0; ahead && page < maxPages; page++) {
      const answer = await ahead;
      ahead = null;
      if (!answer) break;
      if (page === 0 && this.isStale(answer, lastServerTime, cursors, open)) {
        await this.wipeKeepingPending();
        await this.resetState();
        return this.runBootstrap('rebootstrap');
      }
      tally.note(answer);
      const results = isDoc(answer['results']) ? answer['results'] : {};
      const moved = { ...cursors };
      const left: string[] = [];
      for (const label of open) {
        const entry = isDoc(results[label]) ? results[label] : null;
        if (!entry) continue;
        const next = validCursor(entry['next_cursor']);
        const resume = validCursor(entry['resume_cursor']);
        if (next && !sameCursor(next, cursors[label])) {
          moved[label] = next;
          left.push(label);
        } else if (resume) moved[label] = resume;
      }
      if (left.length && page + 1 < maxPages) ahead = this.pageAhead('pull', left, moved);
      for (const label of open) {
        const entry = isDoc(results[label]) ? results[label] : null;
        if (entry) await this.applyLabel(label, entry['rows'], tally);
      }
      Object.assign(cursors, moved);
      await this.saveCursors(cursors);
      open = left;
      this.progress({ phase: 'pulling', label: open[0] ?? null, displayName: open[0] ? displayNameOf(open[0]) : null, rowsFetched: tally.rowsFetched, completedLabels: total - open.length, totalLabels: total });
      if (ahead) await nextTask();
    }
    if (tally.serverTime) await this.driver.setMeta(META.lastServerTime, tally.serverTime);
    if (tally.minValidCursor) await this.driver.setMeta(META.minValidCursor, tally.minValidCursor);
    const now = this.now();
    await this.driver.setMeta(META.lastSyncAt, String(now));
    const anchors = await this.anchorsIfDue(now, total, total);
    this.progress({ phase: 'ready', label: null, displayName: null, rowsFetched: tally.rowsFetched, completedLabels: total, totalLabels: total, percent: 100 });
    return this.result('pull', tally, anchors, now);
  }

  /** Whether the server no longer continues from the local state. */
  private isStale(answer: Doc, lastServerTime: string, cursors: Record<string, Cursor>, labels: readonly string[]): boolean {
    const mvc = typeof answer['min_valid_cursor'] === 'string' ? answer['min_valid_cursor'] : '';
    if (!mvc) return false;
    if (lastServerTime) return compareStamps(lastServerTime, mvc) < 0;
    return labels.some((l) => cursors[l] && compareStamps(cursors[l][0], mvc) < 0);
  }

  private async wipeKeepingPending(): Promise<void> {
    for (const label of this.targets) {
      const table = mirrorTableForLabel(label)!.table;
      if (knownColumns(table).includes('local_pending')) {
        for (const row of await this.driver.query(table, { orderBy: 'id' })) {
          if (!isTombstone(row['local_pending']) && row['local_pending'] !== true) await this.driver.deleteWhere(table, { id: row['id'] });
        }
      } else await this.driver.deleteWhere(table, {});
    }
  }

  /**
   * Writes one label's rows in one batch: tombstones delete (unless the local
   * row is pending), the rest are upserted together after them.
   */
  private async applyLabel(label: string, rows: unknown, tally: Tally): Promise<void> {
    const def = mirrorTableForLabel(label);
    if (!def || !Array.isArray(rows) || !rows.length) return;
    const columns = knownColumns(def.table);
    const hasPending = columns.includes('local_pending');
    const upserts: MirrorRow[] = [];
    const tombstones: string[] = [];
    for (const raw of rows) {
      if (!isDoc(raw) || raw['id'] === undefined || raw['id'] === null || raw['id'] === '') continue;
      tally.rowsFetched++;
      const id = String(raw['id']);
      if (isTombstone(raw['is_deleted'])) {
        tombstones.push(id);
        continue;
      }
      const row: MirrorRow = {};
      for (const c of columns) {
        if (c === 'id') row[c] = id;
        else if (c === 'is_deleted') row[c] = false;
        else if (c === 'local_pending') row[c] = 0;
        else row[c] = raw[c] === undefined ? null : raw[c];
      }
      upserts.push(row);
    }
    // The local rows the tombstones name, read together; a repeated tombstone finds its row gone.
    const ids = [...new Set(tombstones)];
    const locals = new Map(await Promise.all(ids.map(async (id) => [id, await this.driver.get(def.table, id)] as const)));
    const doomed = new Set<string>();
    for (const id of tombstones) {
      const local = locals.get(id);
      if (local && hasPending && isTombstone(local['local_pending'])) tally.skippedPending++;
      else if (local) doomed.add(id);
    }
    if (!doomed.size && !upserts.length) return;
    if (doomed.size) {
      const deletes = [...doomed].map((id): MirrorWriteOperation => ({ type: 'deleteWhere', table: def.table, where: { id } }));
      await this.driver.runWriteBatch(upserts.length ? [...deletes, { type: 'upsertMany', table: def.table, rows: upserts }] : deletes);
      tally.rowsDeleted += doomed.size;
      (tally.deletedIds[label] ??= []).push(...doomed);
    } else await this.driver.upsertMany(def.table, upserts);
    tally.applied.add(label);
    if (!upserts.length) return;
    tally.rowsUpserted += upserts.length;
    (tally.changedIds[label] ??= []).push(...upserts.map((r) => String(r['id'])));
  }

  private async anchorsIfDue(now: number, completed: number, total: number): Promise<number> {
    if (this.o.anchors === false) return 0;
    if (!this.targets.includes('clients.Client') && !this.targets.includes('suppliers.Supplier')) return 0;
    const last = Number(await this.driver.getMeta(META.anchorsAt)) || 0;
    if (now - last < ANCHORS_EVERY_MS) return 0;
    this.progress({ phase: 'anchors', label: null, displayName: ANCHORS_DISPLAY_NAME, rowsFetched: 0, completedLabels: completed, totalLabels: total, percent: 99 });
    let refreshed = 0;
    try {
      for (const [label, table] of [['clients.Client', 'clients'], ['suppliers.Supplier', 'suppliers']] as const) {
        if (!this.targets.includes(label)) continue;
        const ids = (await this.driver.query(table, { orderBy: 'id' })).filter((r) => !isTombstone(r['is_deleted']) && !isTombstone(r['local_pending'])).map((r) => String(r['id']));
        for (let i = 0; i < ids.length; i += ANCHORS_BATCH_SIZE) {
          const answer = await this.transport.anchors(label, ids.slice(i, i + ANCHORS_BATCH_SIZE));
          const asOf = typeof answer['as_of'] === 'string' ? answer['as_of'] : new Date(now).toISOString();
          const anchors = isDoc(answer['anchors']) ? answer['anchors'] : {};
          for (const [id, value] of Object.entries(anchors)) {
            await this.driver.updateColumns(table, id, { balance_anchor: value, balance_anchor_as_of: asOf });
            refreshed++;
          }
        }
      }
    } catch (error) {
      if (!(error instanceof SyncHttpError && error.status === 403)) throw error;
    }
    await this.driver.setMeta(META.anchorsAt, String(now));
    return refreshed;
  }

  /** Rows of one label by id (the live feed's changes), in batches of 200. */
  fetchMissingRows(label: string, ids: readonly unknown[]): Promise<SyncResult> {
    return this.serial(async () => {
      if (!mirrorTableForLabel(label)) throw new Error(UNKNOWN_LABEL_TEXT + label);
      const wanted = [...new Set(ids.map((i) => String(i ?? '').trim()).filter(Boolean))];
      const tally = new Tally();
      for (let i = 0; i < wanted.length; i += ROWS_FETCH_BATCH_SIZE) {
        const answer = await this.transport.rows(label, wanted.slice(i, i + ROWS_FETCH_BATCH_SIZE));
        tally.note(answer);
        const rows = Array.isArray(answer['rows']) ? answer['rows'] : isDoc(answer['results']) && isDoc(answer['results'][label]) ? (answer['results'][label] as Doc)['rows'] : [];
        await this.applyLabel(label, rows, tally);
      }
      return this.result('realtime', tally, 0, this.now());
    });
  }

  /** A pull of one label without anchors (the live feed's fall-back). */
  pullLabel(label: string): Promise<SyncResult> {
    return this.serial(async () => {
      if (!mirrorTableForLabel(label)) throw new Error(UNKNOWN_LABEL_TEXT + label);
      const tally = new Tally();
      const cursors = await this.cursors();
      await this.pageLabel('pull', label, cursors, tally, this.o.maxPagesPerRound ?? DEFAULT_MAX_PAGES_PER_ROUND);
      await this.saveCursors(cursors);
      return this.result('realtime', tally, 0, this.now());
    });
  }

  /** Deletes local rows the feed said were deleted (never a pending one); answers the ids removed. */
  deleteRows(label: string, ids: readonly string[]): Promise<string[]> {
    return this.serial(async () => {
      const def = mirrorTableForLabel(label);
      if (!def) return [];
      const removed: string[] = [];
      for (const id of ids) {
        const local = await this.driver.get(def.table, id);
        if (!local || isTombstone(local['local_pending'])) continue;
        await this.driver.deleteWhere(def.table, { id });
        removed.push(id);
      }
      return removed;
    });
  }

  private result(mode: SyncResult['mode'], t: Tally, anchors: number, now: number): SyncResult {
    return {
      mode, changed: t.applied.size > 0 || anchors > 0, appliedLabels: [...t.applied], rowsFetched: t.rowsFetched, rowsUpserted: t.rowsUpserted,
      rowsDeleted: t.rowsDeleted, skippedPending: t.skippedPending, anchorsRefreshed: anchors, serverTime: t.serverTime, minValidCursor: t.minValidCursor,
      lastSyncAt: now, changedIds: t.changedIds, deletedIds: t.deletedIds,
    };
  }
}

const sameCursor = (a: Cursor, b: Cursor | undefined) => !!b && a[0] === b[0] && a[1] === b[1];

/** The labels asked for, without repeats, masters first; unknown ones skipped; none means all 39. */
export function targetLabels(asked?: readonly string[]): string[] {
  const known = [...new Set(asked?.length ? asked : ALL_LABELS)].filter((l) => !!mirrorTableForLabel(l));
  return [...known.filter((l) => MIRROR_MASTER_LABELS.includes(l) || isMasterLabel(l)), ...known.filter((l) => !(MIRROR_MASTER_LABELS.includes(l) || isMasterLabel(l)))];
}
