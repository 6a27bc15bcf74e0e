import { OutboxJob } from '../store/job-row';

/** Every id the queue knows a queued document by, before the server gives its own. */
export function localIdForms(job: OutboxJob): string[] {
  const forms = [job.payload?.['id'], job.client_uuid];
  if (job.id !== undefined) forms.push(`offline-${job.id}`, `offline-p-${job.id}`, `offline-ret-${job.id}`, `offline-pr-${job.id}`);
  if (job.client_uuid) forms.push(`offline-p-${job.client_uuid}`);
  return forms.filter((f): f is string => typeof f === 'string' && f.length > 0).concat(
    typeof job.payload?.['id'] === 'number' ? [String(job.payload['id'])] : []);
}

export function namesJob(job: OutboxJob, id: unknown): boolean {
  const text = id === null || id === undefined ? '' : String(id);
  return !!text && localIdForms(job).includes(text);
}

/**
 * Visits every text and number in a payload down to depth 6, outside the
 * top-level id and client_uuid, until `visit` answers true. Answers whether it did.
 */
export function someReferencedValue(payload: unknown, visit: (value: string) => boolean): boolean {
  const walk = (v: unknown, depth: number, top: boolean): boolean => {
    if (depth > 6 || v === null || v === undefined) return false;
    if (typeof v === 'string' || typeof v === 'number') return visit(String(v));
    if (Array.isArray(v)) return v.some((x) => walk(x, depth + 1, false));
    if (typeof v === 'object') {
      const doc = v as Record<string, unknown>;
      for (const k in doc) if (Object.hasOwn(doc, k) && !(top && (k === 'id' || k === 'client_uuid')) && walk(doc[k], depth + 1, false)) return true;
    }
    return false;
  };
  return walk(payload, 0, true);
}

/** Every text and number in a payload down to depth 6, outside the top-level id and client_uuid. */
export function referencedValues(payload: unknown): Set<string> {
  const out = new Set<string>();
  someReferencedValue(payload, (v) => {
    out.add(v);
    return false;
  });
  return out;
}

/** Every id a job names: the texts and numbers of its payload (outside its own id and client_uuid) and its target. */
export function namedIdsOf(job: OutboxJob): Set<string> {
  const names = referencedValues(job.payload);
  if (job.entity_id) names.add(job.entity_id);
  return names;
}

/** A job the server refused for good: only such a job goes back to "pending" when an id it names is known. */
export const failedForGood = (job: OutboxJob): boolean => job.status === 'failed' && job.failure_kind === 'permanent';
