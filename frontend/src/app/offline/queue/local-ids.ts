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

/** Every text and number in a payload down to depth 6, outside the top-level id and client_uuid. */
export function referencedValues(payload: unknown): Set<string> {
  const out = new Set<string>();
  const walk = (v: unknown, depth: number, top: boolean) => {
    if (depth > 6 || v === null || v === undefined) return;
    if (typeof v === 'string' || typeof v === 'number') {
      out.add(String(v));
      return;
    }
    if (Array.isArray(v)) v.forEach((x) => walk(x, depth + 1, false));
    else if (typeof v === 'object') {
      for (const [k, x] of Object.entries(v)) if (!(top && (k === 'id' || k === 'client_uuid'))) walk(x, depth + 1, false);
    }
  };
  walk(payload, 0, true);
  return out;
}
