import { OutboxJob } from '../store/job-row';
import { isCancelJobType, isEditJobType, jobHttpMethodFor, resolveJobUrl } from '../queue/job-types';
import { applyAliases } from './aliases';

type Doc = Record<string, unknown>;

/** One queued job as the request that sends it; a null url when the job names no valid target. */
export interface JobRequest {
  url: string | null;
  method: string;
  headers: Record<string, string>;
  body: Doc;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/**
 * The request of a job: the aliases of ids the server has since replaced
 * applied to its payload and target, the outbox's headers, and the body its
 * endpoint expects.
 */
export function prepareJobRequest(job: OutboxJob, apiBase: string, aliases: Record<string, string> = {}): JobRequest {
  const base = apiBase.replace(/\/+$/, '');
  const payload = applyAliases(job.payload ?? {}, aliases);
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
