import { base64ToBytes } from '../native/blob-bridge';
import { OutboxJob } from '../store/job-row';
import { QueueFileRecord } from '../store/queue-files';
import { isCancelJobType, isEditJobType, jobHttpMethodFor, resolveJobUrl } from '../queue/job-types';
import { applyAliases } from './aliases';
import { sanitizeOfflineJobPayload } from './decimal-sanitiser';

type Doc = Record<string, unknown>;

/** One queued job as the request that sends it; a null url when the job names no valid target. */
export interface JobRequest {
  url: string | null;
  method: string;
  headers: Record<string, string>;
  /** The fields sent. */
  body: Doc;
  /** The multipart form that carries them when the job has attachments or a file value; null for a JSON body. */
  form: FormData | null;
}

export interface JobRequestOptions {
  /** The shop's money decimals: amounts with more are cut to them (left as they are without). */
  decimals?: number;
  /** The shop's currencies' decimals by code. */
  currencyDecimals?: Record<string, number>;
  /** The job's stored attachments. */
  attachments?: readonly QueueFileRecord[];
}

const isFile = (v: unknown): v is Blob => typeof Blob !== 'undefined' && v instanceof Blob;
const fileName = (v: Blob) => (typeof File !== 'undefined' && v instanceof File && v.name ? v.name : 'receipt');

/** The fields as a multipart form: files by their name, objects as JSON text, then each attachment under its field. */
export function multipartBody(body: Doc, attachments: readonly QueueFileRecord[]): FormData {
  const form = new FormData();
  for (const [k, v] of Object.entries(body)) {
    if (v === null || v === undefined) continue;
    if (isFile(v)) form.append(k, v, fileName(v));
    else form.append(k, typeof v === 'object' ? JSON.stringify(v) : String(v));
  }
  for (const a of attachments) {
    const blob = new Blob([base64ToBytes(a.data_base64) as BlobPart], { type: a.mime_type || 'application/octet-stream' });
    form.append(a.field_name, blob, a.filename || 'receipt');
  }
  return form;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/**
 * The request of a job: the aliases of ids the server has since replaced
 * applied to its payload and target, the outbox's headers, and the body its
 * endpoint expects.
 */
export function prepareJobRequest(job: OutboxJob, apiBase: string, aliases: Record<string, string> = {}, options: JobRequestOptions = {}): JobRequest {
  const request = buildRequest(job, apiBase, aliases, options);
  const attachments = options.attachments ?? [];
  const needsForm = attachments.length > 0 || Object.values(request.body).some(isFile);
  return { ...request, form: needsForm ? multipartBody(request.body, attachments) : null };
}

function buildRequest(job: OutboxJob, apiBase: string, aliases: Record<string, string>, options: JobRequestOptions): Omit<JobRequest, 'form'> {
  const base = apiBase.replace(/\/+$/, '');
  const aliased = applyAliases(job.payload ?? {}, aliases);
  const payload = options.decimals === undefined ? aliased : sanitizeOfflineJobPayload(job.type, aliased, options.decimals, options.currencyDecimals);
  const entity = job.entity_id ? aliases[job.entity_id] ?? job.entity_id : undefined;
  const mutationId = text(job.client_uuid ?? payload['client_uuid']);
  const headers: Record<string, string> = { 'X-Offline-Queue': '1' };
  if (mutationId) headers['X-Offline-Mutation-Id'] = mutationId;
  const expected = text(job.expected_updated_at ?? payload['expected_updated_at']).trim();
  if (expected) headers['X-Expected-Updated-At'] = expected;
  const method = job.http_method || jobHttpMethodFor(job.type);

  switch (job.type) {
    case 'shift_open':
      return { url: `${base}/shifts/`, method: 'POST', headers, body: { ...payload, recorded_on_device: true } };
    case 'shift_close': {
      const shift = text(payload['shift_id'] ?? payload['shift']);
      const body: Doc = { counted_cash: payload['counted_cash'], close_note: payload['close_note'] ?? '', held_ack: payload['held_ack'] ?? true, recorded_on_device: true };
      const uuid = payload['close_client_uuid'] ?? payload['client_uuid'];
      if (uuid !== undefined) body['client_uuid'] = uuid;
      if (payload['closed_at'] !== undefined) body['closed_at'] = payload['closed_at'];
      return { url: shift ? `${base}/shifts/${encodeURIComponent(shift)}/close/` : null, method: 'POST', headers, body };
    }
    case 'cash_movement': {
      const shift = text(payload['shift'] ?? payload['shift_id']);
      const body: Doc = { movement_type: payload['movement_type'], amount: payload['amount'], note: payload['note'] ?? '' };
      for (const k of ['client_uuid', 'created_at']) if (payload[k] !== undefined) body[k] = payload[k];
      return { url: shift ? `${base}/shifts/${encodeURIComponent(shift)}/cash-movements/` : null, method: 'POST', headers, body };
    }
  }
  const body: Doc = { ...payload };
  if (job.type === 'sale_edit') {
    delete body['local_replacement_id'];
    body['edit_client_uuid'] ??= mutationId;
  }
  if (isEditJobType(job.type) || isCancelJobType(job.type) || /^(cheque|client_price)_/.test(job.type)) delete body['entity_id'];
  return { url: resolveJobUrl(job.type, entity, base), method, headers, body };
}
