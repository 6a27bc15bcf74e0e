import { OutboxJob } from '../../offline/store/job-row';

type Row = Record<string, unknown>;

const sameLine = (a: Row, b: Row) => String(a['product']) === String(b['product']) && String(a['product_unit'] ?? null) === String(b['product_unit'] ?? null);

/** The id a pending set job gives its price: the payload's id, the job's client uuid, else "offline-cp-" + job id. */
export function pendingPriceId(job: OutboxJob): string {
  return String(job.payload?.['id'] ?? '') || String(job.client_uuid ?? '') || `offline-cp-${job.id}`;
}

/** A client's special prices as the device knows them: the stored rows with the pending set and delete jobs applied in order. */
export function pricesWithPending(rows: readonly Row[], jobs: readonly OutboxJob[], clientId: string): Row[] {
  let out = rows.filter((r) => r['is_deleted'] !== true && r['is_deleted'] !== 1).map((r) => ({ ...r }));
  const mine = jobs.filter((j) => (j.type === 'client_price_set' || j.type === 'client_price_delete') && String(j.entity_id ?? j.payload?.['client'] ?? '') === clientId)
    .sort((a, b) => (a.created_at ?? 0) - (b.created_at ?? 0));
  for (const j of mine) {
    if (j.type === 'client_price_set') {
      const row: Row = { ...j.payload, id: pendingPriceId(j), is_pending_sync: true };
      const at = out.findIndex((r) => sameLine(r, row));
      if (at >= 0) out[at] = { ...out[at], ...row, id: out[at]['id'] };
      else out.push(row);
    } else {
      const id = String(j.payload?.['id'] ?? '');
      out = out.filter((r) => String(r['id']) !== id);
    }
  }
  return out;
}

/**
 * What deleting a price offline does: the pending set jobs of its line are
 * removed, and a delete is queued as well whenever the server holds the
 * price (its id is one the server gave, seen in a stored row). Only a price
 * that exists nowhere but in its pending job is folded away entirely.
 */
export function priceDeletePlan(price: Row, stored: readonly Row[], jobs: readonly OutboxJob[], clientId: string): { dropJobIds: number[]; queueDeleteOf: string | null } {
  const sets = jobs.filter((j) => j.type === 'client_price_set' && j.status === 'pending' && String(j.entity_id ?? j.payload?.['client'] ?? '') === clientId && sameLine(j.payload ?? {}, price));
  const onServer = stored.find((r) => sameLine(r, price) && !String(r['id'] ?? '').startsWith('offline-') && r['is_pending_sync'] !== true);
  return { dropJobIds: sets.map((j) => j.id!).filter((id) => id !== undefined), queueDeleteOf: onServer ? String(onServer['id']) : null };
}
