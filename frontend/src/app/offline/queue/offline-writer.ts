import { multipartBody } from '../effects/job-request';
import { MoneyDecimals } from '../../core/money';
import { OfflinePolicy, resolveOfflineMode, OfflineMode } from '../../core/settings/offline-policy';
import { EffectTargets, applyEffect } from '../effects/apply-effect';
import { Effect, combine, computeDocumentEditDeltas, documentEffect, emptyEffect, isEmptyEffect, negateEffect, parseStoredDelta, serialiseEffect } from '../effects/effect';
import { bytesToBase64 } from '../native/blob-bridge';
import { OfflineDatabase } from '../store/offline-database';
import { OutboxJob } from '../store/job-row';
import { applyEditFieldPatch, fieldDiff } from './edit-patch';
import {
  CREATOR_JOB_TYPES, LOCAL_ENTITY_ID_TYPES, OFFLINE_JOB_PERMISSIONS, PERIOD_CHECKED_TYPES, createJobTypeForCancel, createTypeForEdit,
  documentKindOf, isCancelJobType, isEditJobType, jobHttpMethodFor, normalizeOfflineJobType,
} from './job-types';
import { localIdForms, namesJob, referencedValues } from './local-ids';
import { AccountingPeriod, documentCalendarDate, periodRefusal } from './period-check';
import { uuidV4 } from './uuid';
import {
  ALREADY_CANCELLED_TEXT, EMPTY_ATTACHMENT_NAME_TEXT, FOLDED_CANCEL_TEXT, OfflineWriteError, QUEUED_CANCEL_TEXT, UNKNOWN_JOB_TYPE_TEXT,
  UNSUPPORTED_CANCEL_TEXT, dependentOperations, isQueueableFailure, onlineOnlyPolicy, permissionDenied,
} from './write-errors';

type Doc = Record<string, unknown>;

export interface Attachment {
  field: string;
  file: Blob | Uint8Array;
  filename?: string;
  type?: string;
}

export interface SendRequest {
  method: string;
  url: string;
  body: unknown;
  headers: Record<string, string>;
  timeoutMs?: number;
  /** The screen shows the refusal itself: no general notice. */
  silent?: boolean;
}

/** What the write path needs of the application around it. */
export interface WriterDeps {
  db: OfflineDatabase;
  isOnline(): boolean;
  policy(): OfflinePolicy | null;
  decimals(): MoneyDecimals;
  timeZone(): string;
  /** null when nobody is signed in (no local check then). */
  can(permission: string): boolean | null;
  userId(): string | undefined;
  /** Sends to the server; rejects with {status, error} or a time-out. */
  send(request: SendRequest): Promise<unknown>;
  /** Whether the mirror's accounting periods are there to check against (desktop after bootstrap). */
  mirrorBootstrapped?(): boolean;
  flush?(jobId: number): void;
  committed?(change: { jobType: string; entityId?: string }): void;
  now?(): number;
  uuid?(): string;
}

interface BaseRequest {
  url: string;
  payload: Doc;
  jobType: string;
  actionKey?: string;
  queuePayload?: Doc;
  headers?: Record<string, string>;
  attachments?: Attachment[];
  documentDate?: unknown;
  checkAccountingPeriod?: boolean;
  preferOnlineWhenConnected?: boolean;
  omitClientUuidInBody?: boolean;
  /**
   * A repeat of a save the server refused (a fund short of money): sent under
   * a new mutation id, the body's `client_uuid` kept, so that a server that
   * remembers the answer to a mutation id does not replay the refusal.
   */
  freshMutationId?: boolean;
  /** The screen shows a refusal itself (a form's error, the shortfall question): no general notice. */
  silent?: boolean;
  /**
   * The document names another that is still queued (a return of a sale not
   * sent yet): it waits in the outbox behind it, whatever the policy says
   * (but "online_only" refuses it), and is pushed at once when online.
   */
  queueOnly?: boolean;
}

export interface CreateRequest extends BaseRequest {
  localEntityId?: string;
  entityId?: string;
}

export interface EditRequest extends BaseRequest {
  entityId: string;
  beforeDoc?: Doc;
  afterDoc?: Doc;
  expectedUpdatedAt?: string;
  computeDiff?: boolean;
  ignoreKeys?: string[];
  onlineHttpMethod?: string;
  queueHttpMethod?: string;
}

export interface CancelRequest extends Omit<BaseRequest, 'payload'> {
  payload?: Doc;
  entityId: string;
  beforeDoc?: Doc;
}

const timeoutOf = (policy: OfflinePolicy | null) => Math.min(30_000, Math.max(3_000, (policy?.onlineFirstTimeoutSec ?? 15) * 1000));

/**
 * The one write path of the screens: online when the shop's policy and the
 * connection allow, else a job in the outbox with its effect applied at once.
 */
/** A body sent at once with its attachments: one multipart form, each attachment a file part under its field. */
function withAttachments(body: Doc, attachments: readonly Attachment[]): FormData {
  const files: Doc = {};
  for (const a of attachments) {
    const blob = a.file instanceof Blob ? a.file : new Blob([a.file as BlobPart], { type: a.type || 'application/octet-stream' });
    files[a.field] = typeof File !== 'undefined' && !(blob instanceof File) ? new File([blob], a.filename || 'receipt', { type: blob.type }) : blob;
  }
  return multipartBody({ ...body, ...files }, []);
}

export class OfflineWriter {
  constructor(private readonly deps: WriterDeps) {}

  private now(): number {
    return this.deps.now?.() ?? Date.now();
  }

  private uuid(): string {
    return this.deps.uuid?.() ?? uuidV4();
  }

  private targets(): EffectTargets {
    const db = this.deps.db;
    return { clients: db.table('clients'), suppliers: db.table('suppliers'), funds: db.table('funds'), products: db.table('products') };
  }

  effectiveMode(actionKey: string): OfflineMode {
    return resolveOfflineMode(this.deps.policy(), actionKey);
  }

  private mode(req: Omit<BaseRequest, 'payload'>, type: string): OfflineMode {
    const mode = this.effectiveMode(req.actionKey ?? type);
    return mode === 'local_first' && req.preferOnlineWhenConnected && this.deps.isOnline() ? 'online_first' : mode;
  }

  private checkPermission(type: string): void {
    const permission = OFFLINE_JOB_PERMISSIONS[type];
    if (permission === undefined) throw new OfflineWriteError(400, 'UNKNOWN_JOB_TYPE', UNKNOWN_JOB_TYPE_TEXT + type);
    if (permission && this.deps.can(permission) === false) throw permissionDenied();
  }

  private async periods(): Promise<AccountingPeriod[]> {
    const mirror = await this.deps.db.mirrorRows('SELECT * FROM "accounting_periods" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []);
    if (mirror.length) return mirror as AccountingPeriod[];
    return (await this.deps.db.table('accountingPeriods').toArray()) as AccountingPeriod[];
  }

  private periodChecked(req: Omit<BaseRequest, 'payload'>, type: string): boolean {
    return req.checkAccountingPeriod ?? PERIOD_CHECKED_TYPES.has(type);
  }

  /** Refuses a document dated inside a closed or locked period. */
  async checkPeriod(req: Omit<BaseRequest, 'payload'>, type: string, payload: Doc): Promise<void> {
    if (!this.periodChecked(req, type)) return;
    const periods = await this.periods();
    if (!periods.length) return;
    const refusal = periodRefusal(periods, documentCalendarDate(payload, req.documentDate, this.deps.timeZone(), this.now()));
    if (refusal) throw refusal;
  }

  private hasPeriodSource(req: Omit<BaseRequest, 'payload'>, type: string): boolean {
    return this.periodChecked(req, type) && !!this.deps.mirrorBootstrapped?.();
  }

  private send(method: string, req: Omit<BaseRequest, 'payload'>, body: unknown, mutationId: string, mode: OfflineMode, extra: Record<string, string> = {}) {
    return this.deps.send({
      method, url: req.url, body: req.attachments?.length ? withAttachments(body as Doc, req.attachments) : body,
      headers: { ...req.headers, 'X-Offline-Mutation-Id': mutationId, ...extra },
      timeoutMs: mode === 'online_first' ? timeoutOf(this.deps.policy()) : undefined,
      silent: req.silent,
    });
  }

  /** Tries the server; answers null when the failure may wait in the outbox. */
  private async tryOnline(attempt: () => Promise<unknown>, mode: OfflineMode): Promise<{ record: unknown } | null> {
    try {
      return { record: await attempt() };
    } catch (error) {
      if (!isQueueableFailure(error)) throw error;
      if (mode === 'online_only') throw onlineOnlyPolicy();
      return null;
    }
  }

  private async jobs(): Promise<OutboxJob[]> {
    return (await this.deps.db.offlineQueue.toArray()) as OutboxJob[];
  }

  private async storeAttachments(mutationId: string, attachments: Attachment[] = []): Promise<void> {
    for (const a of attachments) {
      if (!a.field || !a.field.trim()) throw new OfflineWriteError(400, 'BAD_ATTACHMENT', EMPTY_ATTACHMENT_NAME_TEXT + JSON.stringify(a.field ?? ''));
      const bytes = a.file instanceof Uint8Array ? a.file : new Uint8Array(await a.file.arrayBuffer());
      const own = typeof File !== 'undefined' && a.file instanceof File ? a.file.name : '';
      await this.deps.db.putQueueFile({
        id: `${mutationId}::${a.field}`, job_client_uuid: mutationId, field_name: a.field,
        filename: a.filename || own || `${a.field}.bin`,
        mime_type: (a.file instanceof Blob && a.file.type) || a.type || 'application/octet-stream',
        data_base64: bytesToBase64(bytes), created_at: this.now(),
      });
    }
  }

  /** A new job, inserted complete in one write (with its journal on the desktop). */
  private async insertJob(job: Partial<OutboxJob> & Pick<OutboxJob, 'type' | 'payload'>): Promise<number> {
    const now = this.now();
    const full: OutboxJob = { ...job, created_at: now, status: 'pending', retry_count: 0, next_attempt_at: now, user_id: job.user_id ?? this.deps.userId() };
    const id = Number(await this.deps.db.offlineQueue.add(full as OutboxJob & Doc));
    this.deps.db.announceChange('offlineQueue');
    return id;
  }

  private async apply(effect: Effect, sign: 1 | -1 = 1): Promise<void> {
    if (isEmptyEffect(effect)) return;
    try {
      await applyEffect(this.targets(), effect, this.deps.decimals(), sign);
    } catch (error) {
      console.error('تعذّر تطبيق الأثر المحلي للعملية', error);
    }
  }

  // ---- create ----

  async executeCreate(req: CreateRequest): Promise<Doc> {
    const type = normalizeOfflineJobType(req.jobType);
    this.checkPermission(type);
    const clientUuid = String(req.payload['client_uuid'] ?? '') || this.uuid();
    const mutationId = req.freshMutationId ? this.uuid() : clientUuid;
    const mode = this.mode(req, type);
    const online = this.deps.isOnline();
    const body = req.omitClientUuidInBody ? req.payload : { ...req.payload, client_uuid: clientUuid };

    if (req.queueOnly) {
      if (mode === 'online_only') throw onlineOnlyPolicy();
      await this.checkPeriod(req, type, req.queuePayload ?? req.payload);
      return this.queueCreate(req, type, mutationId, clientUuid, 'local_first');
    }
    if (online && mode !== 'local_first' && !this.hasPeriodSource(req, type)) {
      const sent = await this.tryOnline(() => this.send('POST', req, body, mutationId, mode), mode);
      if (sent) return this.online(type, sent.record, req.entityId);
      return this.queueCreate(req, type, mutationId, clientUuid, mode);
    }
    await this.checkPeriod(req, type, req.queuePayload ?? req.payload);
    if (mode === 'local_first') return this.queueCreate(req, type, mutationId, clientUuid, mode);
    if (!online) {
      if (mode === 'online_only') throw onlineOnlyPolicy();
      return this.queueCreate(req, type, mutationId, clientUuid, mode);
    }
    const sent = await this.tryOnline(() => this.send('POST', req, body, mutationId, mode), mode);
    return sent ? this.online(type, sent.record, req.entityId) : this.queueCreate(req, type, mutationId, clientUuid, mode);
  }

  private online(type: string, record: unknown, entityId?: string): Doc {
    this.deps.committed?.({ jobType: type, entityId });
    return (record ?? {}) as Doc;
  }

  private async queueCreate(req: CreateRequest, type: string, mutationId: string, clientUuid: string, mode: OfflineMode): Promise<Doc> {
    const payload: Doc = { ...(req.queuePayload ?? req.payload), client_uuid: clientUuid };
    const given = req.localEntityId ?? (typeof payload['id'] === 'string' && payload['id'] ? payload['id'] : undefined);
    if (req.localEntityId || (LOCAL_ENTITY_ID_TYPES.has(type) && (payload['id'] === undefined || payload['id'] === null || payload['id'] === ''))) {
      payload['id'] = given ?? clientUuid;
    }
    for (const field of ['items', 'lines', 'payments']) {
      if (Array.isArray(payload[field]) && (['sale', 'purchase', 'payment_mixed', 'supplier_payment_mixed'].includes(type))) {
        payload[field] = (payload[field] as Doc[]).map((x) => (x && typeof x === 'object' && !x['id'] ? { ...x, id: this.uuid() } : x));
      }
    }
    await this.storeAttachments(mutationId, req.attachments);
    const effect = documentEffect(documentKindOf(type), payload);
    const id = await this.insertJob({
      type, payload, client_uuid: mutationId, entity_id: req.entityId, http_method: 'POST',
      optimistic_delta_json: serialiseEffect(effect, this.deps.decimals()) ?? undefined,
    });
    await this.apply(effect);
    this.deps.committed?.({ jobType: type, entityId: req.entityId });
    if (mode === 'local_first' && this.deps.isOnline()) this.deps.flush?.(id);
    return { ...payload, id: payload['id'] ?? id, client_uuid: clientUuid, created_at: new Date(this.now()).toISOString(), is_offline: true };
  }

  // ---- edit ----

  async executeEdit(req: EditRequest): Promise<Doc> {
    const type = normalizeOfflineJobType(req.jobType);
    this.checkPermission(type);
    const mutationId = this.uuid();
    const before = req.beforeDoc ?? {};
    const expected = (req.expectedUpdatedAt ?? String(before['updated_at'] ?? '')).trim() || undefined;
    const noDiff = ['sale_edit', 'sale_note_edit', 'payment_note_edit'].includes(type);
    const patch = req.queuePayload ?? (req.computeDiff !== false && req.beforeDoc && !noDiff ? fieldDiff(req.payload, before, req.ignoreKeys) : req.payload);
    const mode = this.mode(req, type);
    const headers: Record<string, string> = expected ? { 'X-Expected-Updated-At': expected } : {};
    const method = req.onlineHttpMethod ?? (noDiff ? 'POST' : 'PATCH');
    const body: Doc = type === 'sale_edit'
      ? { ...patch, edit_client_uuid: patch['edit_client_uuid'] ?? mutationId, expected_updated_at: patch['expected_updated_at'] ?? expected }
      : patch;
    const online = this.deps.isOnline();
    const attempt = () => this.send(method, req, body, mutationId, mode, headers);

    if (online && mode !== 'local_first' && !this.hasPeriodSource(req, type)) {
      const sent = await this.tryOnline(attempt, mode);
      if (sent) return this.online(type, sent.record, req.entityId);
    } else {
      await this.checkPeriod(req, type, { ...before, ...patch });
      if (mode !== 'local_first') {
        if (!online && mode === 'online_only') throw onlineOnlyPolicy();
        if (online) {
          const sent = await this.tryOnline(attempt, mode);
          if (sent) return this.online(type, sent.record, req.entityId);
        }
      }
    }
    return this.queueEdit(req, type, mutationId, patch, expected, mode);
  }

  private findCreateJob(jobs: OutboxJob[], createType: string | undefined, entityId: string, before: Doc): OutboxJob | undefined {
    if (!createType) return undefined;
    return jobs.find((j) => j.status === 'pending' && j.type === createType && (
      j.entity_id === entityId || String(j.payload['id'] ?? '') === entityId || `offline-${j.id}` === entityId
      || (!!before['client_uuid'] && j.payload['client_uuid'] === before['client_uuid'])));
  }

  private async queueEdit(req: EditRequest, type: string, mutationId: string, patch: Doc, expected: string | undefined, mode: OfflineMode): Promise<Doc> {
    const method = req.queueHttpMethod ?? jobHttpMethodFor(type);
    const before = req.beforeDoc ?? {};
    const payload: Doc = type === 'sale_edit'
      ? { ...patch, client_uuid: patch['client_uuid'] ?? this.uuid(), edit_client_uuid: mutationId, expected_updated_at: patch['expected_updated_at'] ?? expected }
      : patch;
    const kind = documentKindOf(type);
    const after = req.afterDoc ?? applyEditFieldPatch(before, type, patch, this.deps.decimals());
    let effect = computeDocumentEditDeltas(kind, before, after);
    const decimals = this.deps.decimals();
    const jobs = await this.jobs();
    let applied = false;

    if (req.computeDiff !== false || isEditJobType(type)) {
      const sameEdit = jobs.find((j) => j.status === 'pending' && j.type === type && j.entity_id === req.entityId);
      const create = this.findCreateJob(jobs, createTypeForEdit(type), req.entityId, before);
      if (sameEdit && sameEdit.http_method === 'PATCH' && method === 'PATCH') {
        const merged: OutboxJob = {
          ...sameEdit, payload: { ...sameEdit.payload, ...payload }, expected_updated_at: sameEdit.expected_updated_at ?? expected,
          optimistic_delta_json: serialiseEffect(combine(parseStoredDelta(sameEdit.optimistic_delta_json), effect), decimals) ?? undefined,
          updated_at: this.now(),
        };
        applied = await this.deps.db.updateJobIfPending(merged);
      } else if (create) {
        const folded = applyEditFieldPatch(create.payload, type, patch, decimals);
        for (const k of ['id', 'client_uuid', 'local_receipt_number']) if (create.payload[k] !== undefined) folded[k] = create.payload[k];
        for (const k of ['shift', 'sale_date']) if (patch[k] === undefined && create.payload[k] !== undefined) folded[k] = create.payload[k];
        for (const k of ['entity_id', 'edit_client_uuid', 'expected_updated_at', 'local_replacement_id']) delete folded[k];
        const newEffect = documentEffect(kind, folded);
        const foldedEffect = combine(newEffect, documentEffect(kind, create.payload), -1);
        applied = await this.deps.db.updateJobIfPending({ ...create, payload: folded, optimistic_delta_json: serialiseEffect(newEffect, decimals) ?? undefined, updated_at: this.now() });
        if (applied) effect = foldedEffect;
      }
    }
    if (!applied) {
      // Nothing to fold into, or the job was taken by a push meanwhile: the edit is its own job.
      await this.insertJob({
        type, payload, client_uuid: mutationId, entity_id: req.entityId, http_method: method, expected_updated_at: expected,
        optimistic_delta_json: serialiseEffect(effect, decimals) ?? undefined,
      });
    } else this.deps.db.announceChange('offlineQueue');
    await this.apply(effect);
    this.deps.committed?.({ jobType: type, entityId: req.entityId });
    if (mode === 'local_first' && this.deps.isOnline()) this.deps.flush?.(0);
    return { ...after, updated_at: new Date(this.now()).toISOString(), is_offline: true };
  }

  // ---- cancel ----

  async executeCancel(req: CancelRequest): Promise<Doc> {
    const type = normalizeOfflineJobType(req.jobType);
    const createType = createJobTypeForCancel(type);
    if (!createType) throw new OfflineWriteError(400, 'UNSUPPORTED_CANCEL', UNSUPPORTED_CANCEL_TEXT + type);
    this.checkPermission(type);
    // One mutation id for every attempt of this cancel and for its queued job.
    const mutationId = this.uuid();
    const mode = this.mode(req, type);
    const jobs = await this.jobs();
    const refers = jobs.some((j) => namesJob(j, req.entityId) || referencedValues(j.payload).has(req.entityId));
    const attempt = () => this.send('POST', req, { ...(req.payload ?? {}), client_uuid: mutationId }, mutationId, mode);
    if (this.deps.isOnline() && mode !== 'local_first' && !refers && !req.entityId.startsWith('offline-') && !this.hasPeriodSource(req, type)) {
      const sent = await this.tryOnline(attempt, mode);
      if (sent) return this.online(type, sent.record, req.entityId);
    }
    return this.queueCancel(req, type, createType, mutationId, mode, jobs, attempt);
  }

  private async queueCancel(req: CancelRequest, type: string, createType: string, mutationId: string, mode: OfflineMode, jobs: OutboxJob[], attempt: () => Promise<unknown>): Promise<Doc> {
    const before = req.beforeDoc ?? {};
    const create = jobs.find((j) => j.type === createType && (namesJob(j, req.entityId) || j.entity_id === req.entityId));
    const id = String(create?.payload['id'] ?? req.entityId);
    const editType = `${createType}_edit`;
    const isOwn = (j: OutboxJob) => j === create || ((j.type === editType || createTypeForEdit(j.type) === createType) && (j.entity_id === id || j.entity_id === req.entityId));
    const own = jobs.filter((j) => j !== create && isOwn(j));

    if (jobs.some((j) => j.type === type && (j.entity_id === id || j.entity_id === req.entityId))) {
      return { ...before, is_cancelled: true, already_cancelled: true, message: ALREADY_CANCELLED_TEXT };
    }
    const created = new Set([id, req.entityId, ...(create ? localIdForms(create) : [])]);
    const dependent = jobs.find((j) => {
      if (isOwn(j) || isCancelJobType(j.type)) return false;
      if (CREATOR_JOB_TYPES.has(j.type) && jobs.some((c) => isCancelJobType(c.type) && namesJob(j, c.entity_id))) return false;
      const refs = referencedValues(j.payload);
      if (j.entity_id) refs.add(j.entity_id);
      return [...created].some((c) => refs.has(c));
    });
    if (dependent) throw dependentOperations();

    if (create && create.status === 'pending' && !create.printed_locally) {
      return (await this.foldCancel(req, type, create, own, id)) ?? this.cancelJob(req, type, mutationId, mode, id, create, own, attempt);
    }
    return this.cancelJob(req, type, mutationId, mode, id, create, own, attempt);
  }

  /** Removes a local document's jobs and reverts their effect; null when a push took the create meanwhile. */
  private async foldCancel(req: CancelRequest, type: string, create: OutboxJob, own: OutboxJob[], id: string): Promise<Doc | null> {
    if (!(await this.deps.db.deleteJobIfPending(create.id!))) return null;
    let revert = parseStoredDelta(create.optimistic_delta_json);
    let anyDelta = !!create.optimistic_delta_json;
    for (const j of own) {
      if (await this.deps.db.deleteJobIfPending(j.id!)) {
        revert = combine(revert, parseStoredDelta(j.optimistic_delta_json));
        anyDelta ||= !!j.optimistic_delta_json;
        if (j.client_uuid) await this.deps.db.deleteQueueFiles(j.client_uuid);
      }
    }
    if (create.client_uuid) await this.deps.db.deleteQueueFiles(create.client_uuid);
    await this.apply(anyDelta ? revert : documentEffect(create.type, create.payload), -1);
    if (type === 'purchase_cancel') {
      const purchases = this.deps.db.table('purchases');
      await purchases.bulkDelete([req.entityId, id, `offline-p-${create.client_uuid}`, `offline-p-${create.id}`]);
    }
    this.deps.db.announceChange('offlineQueue');
    this.deps.committed?.({ jobType: type, entityId: req.entityId });
    return { status: 'success', id, is_cancelled: true, folded_locally: true, message: FOLDED_CANCEL_TEXT };
  }

  private async cancelJob(req: CancelRequest, type: string, mutationId: string, mode: OfflineMode, id: string, create: OutboxJob | undefined, own: OutboxJob[], attempt: () => Promise<unknown>): Promise<Doc> {
    await this.checkPeriod(req, type, req.beforeDoc ?? create?.payload ?? {});
    const obsolete = create ? [] : own;
    if (!create && !this.deps.isOnline() && mode === 'online_only') throw onlineOnlyPolicy();
    if (!create && this.deps.isOnline() && mode !== 'local_first') {
      const sent = await this.tryOnline(attempt, mode);
      if (sent) {
        for (const j of obsolete) await this.deps.db.deleteJobIfPending(j.id!);
        return this.online(type, sent.record, req.entityId);
      }
    }
    let revertEdits: Effect = emptyEffect();
    for (const j of obsolete) if (await this.deps.db.deleteJobIfPending(j.id!)) revertEdits = combine(revertEdits, parseStoredDelta(j.optimistic_delta_json));
    await this.apply(revertEdits, -1);
    const kind = documentKindOf(type);
    const effect = negateEffect(documentEffect(kind, req.beforeDoc ?? create?.payload));
    const jobId = await this.insertJob({
      type, payload: { ...(req.payload ?? {}), client_uuid: mutationId }, client_uuid: mutationId, entity_id: id, http_method: 'POST',
      optimistic_delta_json: serialiseEffect(effect, this.deps.decimals()) ?? undefined,
    });
    await this.apply(effect);
    this.deps.committed?.({ jobType: type, entityId: req.entityId });
    if ((mode === 'local_first' || create) && this.deps.isOnline()) this.deps.flush?.(jobId);
    return { status: 'success', id, is_cancelled: true, is_offline: true, is_pending_sync: true, message: QUEUED_CANCEL_TEXT };
  }
}
