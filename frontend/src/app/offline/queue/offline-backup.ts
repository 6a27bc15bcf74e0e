import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { Doc } from '../store/collection';

export const BACKUP_NOT_JSON = 'ملف النسخة الاحتياطية غير صالح (تعذّر تحليل JSON).';
export const BACKUP_NOT_OBJECT = 'ملف النسخة الاحتياطية غير صالح (ليس كائن JSON).';
export const BACKUP_NO_QUEUE = 'الملف لا يحتوي على طابور عمليات محلي صالح';
export const BACKUP_OTHER_SYSTEM = 'تنبيه: الملف يبدو صادراً عن نظام مختلف';
export const BACKUP_OTHER_SHOP = 'هذا الملف صادر عن محل آخر. أكّد الاستعادة مرة ثانية لإضافة عملياته إلى هذا المحل.';
const KNOWN_APPS = ['KestoPOS', 'KestoWebApp', 'KestoPosMobile'];

export class BackupError extends Error {
  override readonly name = 'BackupError';
  constructor(message: string, readonly code: 'INVALID' | 'OTHER_SHOP' = 'INVALID') {
    super(message);
  }
}

/** The queue and its companions as one file. */
export async function exportOfflineBackup(db: OfflineDatabase | null, now = Date.now()): Promise<Doc> {
  const all = async (name: string) => (db ? db.table(name).toArray() : []);
  const queue = db ? await db.offlineQueue.toArray() : [];
  return {
    version: 2, exported_at: new Date(now).toISOString(), app_name: 'KestoWebApp', tenant_key: db?.tenantKey ?? '',
    total_jobs: queue.length, queue, held_invoices: await all('heldInvoices'), cheques: await all('cheques'),
    stocktakes: await all('stocktakes'), transfers: await all('inventoryTransfers'),
    queue_files: db ? await db.getAllQueueFiles() : [],
  };
}

export interface ImportOptions {
  /** Given when the user confirmed a second time that another shop's file goes into this one. */
  confirmOtherShop?: boolean;
  now?: number;
}

const list = (file: Doc, ...keys: string[]) => {
  for (const k of keys) if (Array.isArray(file[k])) return file[k] as Doc[];
  return [];
};

/**
 * Adds a backup's jobs to the queue, each with its target, method, expected
 * stamp and delta kept; a job whose mutation id (or type and payload) is
 * already queued is skipped, so a second import adds nothing.
 */
export async function importOfflineBackup(db: OfflineDatabase, text: string, options: ImportOptions = {}): Promise<{ importedJobs: number; errors: string[] }> {
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    throw new BackupError(BACKUP_NOT_JSON);
  }
  if (!file || typeof file !== 'object' || Array.isArray(file)) throw new BackupError(BACKUP_NOT_OBJECT);
  const f = file as Doc;
  const queue = Array.isArray(f['queue']) ? f['queue'] as Doc[] : Array.isArray(f['offlineQueue']) ? f['offlineQueue'] as Doc[] : null;
  if (!queue) throw new BackupError(BACKUP_NO_QUEUE);
  const tenant = typeof f['tenant_key'] === 'string' ? f['tenant_key'] : '';
  if (tenant && tenant !== db.tenantKey && !options.confirmOtherShop) throw new BackupError(BACKUP_OTHER_SHOP, 'OTHER_SHOP');

  const errors: string[] = [];
  if (typeof f['app_name'] === 'string' && !KNOWN_APPS.includes(f['app_name'])) errors.push(BACKUP_OTHER_SYSTEM);
  const conflicts = queue.filter((j) => j['status'] === 'failed' && j['failure_kind'] === 'conflict').length + list(f, 'conflicts').length;
  if (conflicts) errors.push(`تنبيه: يحتوي الطابور على ${conflicts} عملية متعارضة تحتاج مراجعة بعد الاستعادة`);
  const now = options.now ?? Date.now();

  let importedJobs = 0;
  await db.transaction(async (tx) => {
    const q = tx.table<OutboxJob & Doc>('offlineQueue');
    const existing = await q.toArray();
    const uuids = new Set(existing.map((j) => j.client_uuid).filter(Boolean));
    const bodies = new Set(existing.map((j) => `${j.type}\u0000${JSON.stringify(j.payload)}`));
    for (const j of queue) {
      if (typeof j['type'] !== 'string' || !j['payload'] || typeof j['payload'] !== 'object') continue;
      const uuid = (j['client_uuid'] ?? (j['payload'] as Doc)['client_uuid']) as string | undefined;
      const body = `${j['type']}\u0000${JSON.stringify(j['payload'])}`;
      if ((uuid && uuids.has(uuid)) || bodies.has(body)) continue;
      const job: Partial<OutboxJob> = {
        type: j['type'], payload: j['payload'] as Doc, user_id: j['user_id'] as string, client_uuid: uuid,
        entity_id: j['entity_id'] as string, http_method: j['http_method'] as string, expected_updated_at: j['expected_updated_at'] as string,
        optimistic_delta_json: j['optimistic_delta_json'] as string, created_at: Number(j['created_at']) || now,
        status: 'pending', retry_count: 0, next_attempt_at: now,
      };
      for (const k of Object.keys(job) as (keyof OutboxJob)[]) if (job[k] === undefined || job[k] === null) delete job[k];
      await q.add(job as OutboxJob & Doc);
      if (uuid) uuids.add(uuid);
      bodies.add(body);
      importedJobs++;
    }
    const held = tx.table('heldInvoices');
    const heldAt = new Set((await held.toArray()).map((h) => String(h['created_at'])));
    for (const h of list(f, 'held_invoices', 'heldInvoices')) {
      if (!h['client_id'] && !Array.isArray(h['lines'])) continue;
      if (heldAt.has(String(h['created_at']))) continue;
      const { id: _drop, ...rest } = h;
      void _drop;
      await held.add({
        client_id: '', client_name: '', notes: '', recipient: '', lines: [], discount: '0.00', additional_amount: null, direct_amount: null,
        fund_id: null, payment_type: 'cash', total: '0.00', created_at: now, updated_at: now, ...rest,
      });
    }
    for (const [key, name] of [['cheques', 'cheques'], ['stocktakes', 'stocktakes'], ['transfers', 'inventoryTransfers']] as const) {
      const table = tx.table(name);
      for (const d of list(f, key)) if (d['id'] !== undefined && !(await table.get(d['id'] as string))) await table.put(d);
    }
  });
  // Attachments go through the store's own path (the blob store on the desktop), where readers look for them.
  for (const a of list(f, 'queue_files', 'queueFiles')) {
    const field = String(a['field_name'] ?? a['field'] ?? '');
    if (!a['id'] || !a['job_client_uuid'] || !field || !a['data_base64']) continue;
    if ((await db.getQueueFiles(String(a['job_client_uuid']))).some((x) => x.id === a['id'])) continue;
    await db.putQueueFile({
      id: String(a['id']), job_client_uuid: String(a['job_client_uuid']), field_name: field, filename: String(a['filename'] || `${field}.bin`),
      mime_type: String(a['mime_type'] || 'application/octet-stream'), data_base64: String(a['data_base64']), created_at: Number(a['created_at']) || now,
    });
  }
  db.announceChange('offlineQueue');
  return { importedJobs, errors };
}
