import { DbHandle, SqlStatement } from '../native/native-bridge';
import { OUTBOX_COLUMNS, jobToRow } from './job-row';
import { QueueFileRecord, queueFileStatement } from './queue-files';
import { upsertSql } from './sqlite-table-adapter';

/** The indexed fields of the old document tables whose names the mirror now uses. */
const LEGACY_INDEXES: Record<string, string[]> = {
  products: ['barcode', 'category_id', 'name'],
  clients: ['name', 'phone'],
  suppliers: ['name', 'phone'],
  funds: ['name'],
  purchases: ['supplier', 'purchase_date', 'created_at'],
  cheques: ['type', 'cheque_number', 'status', 'due_date'],
};

async function swallow(work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch {
    // Old layouts are upgraded best-effort: the open goes on.
  }
}

async function hasTable(handle: DbHandle, name: string): Promise<boolean> {
  const rows = await handle.select('SELECT name FROM sqlite_master WHERE type = \'table\' AND name = $1', [name]);
  return rows.length > 0;
}

/**
 * Old document tables named like mirror tables move to "web_cache_<name>",
 * after one backup of the whole file.
 */
export async function upgradeLegacyDocumentTables(handle: DbHandle, backup: (name: string) => Promise<unknown>, now = Date.now()): Promise<string[]> {
  const found: string[] = [];
  try {
    for (const name of Object.keys(LEGACY_INDEXES)) {
      const columns = await handle.select<{ name: string }>(`PRAGMA table_info("${name}");`);
      if (columns.some((c) => c.name === 'doc_json')) found.push(name);
    }
  } catch {
    return [];
  }
  if (!found.length) return found;
  await swallow(() => backup(`pre_unified_${now}.db`));
  for (const name of found) {
    for (const field of LEGACY_INDEXES[name]) await swallow(() => handle.execute(`DROP INDEX IF EXISTS "idx_${name}_${field}";`));
    if (await hasTable(handle, `web_cache_${name}`).catch(() => false)) {
      await swallow(() => handle.execute(`INSERT OR IGNORE INTO "web_cache_${name}" SELECT * FROM "${name}";`));
      await swallow(() => handle.execute(`DROP TABLE IF EXISTS "${name}";`));
    } else {
      await swallow(() => handle.execute(`ALTER TABLE "${name}" RENAME TO "web_cache_${name}";`));
    }
  }
  return found;
}

/** The outbox and attachments of the old document layout move to their tables. */
export async function moveLegacyOutbox(handle: DbHandle, putBlob: ((record: QueueFileRecord) => Promise<unknown>) | null): Promise<void> {
  await swallow(async () => {
    const rows = await handle.select<{ doc_json: string }>('SELECT doc_json FROM "offlineQueue"');
    const insert = upsertSql('offline_queue', OUTBOX_COLUMNS, 1, 'id').replace(/ ON CONFLICT.*$/, '').replace('INSERT INTO', 'INSERT OR IGNORE INTO');
    for (const row of rows) {
      await swallow(async () => {
        const doc = JSON.parse(row.doc_json);
        if (Number(doc?.id) > 0) await handle.execute(insert, jobToRow({ ...doc, id: Number(doc.id) }));
      });
    }
    await handle.execute('DROP TABLE IF EXISTS "offlineQueue";');
  });
  await swallow(async () => {
    const rows = await handle.select<Record<string, unknown>>('SELECT id, job_client_uuid, field_name, filename, mime_type, data_base64, created_at FROM "queueFiles"');
    for (const row of rows) {
      if (!row['id'] || !row['job_client_uuid']) continue;
      const record: QueueFileRecord = {
        id: String(row['id']), job_client_uuid: String(row['job_client_uuid']), field_name: String(row['field_name'] ?? ''),
        filename: row['filename'] as string, mime_type: row['mime_type'] as string, data_base64: String(row['data_base64'] ?? ''),
        created_at: Number(row['created_at'] ?? 0) || Date.now(),
      };
      await swallow(async () => {
        if (putBlob) await putBlob(record);
        else {
          const s: SqlStatement = queueFileStatement(record);
          await handle.execute(s.sql.replace(/ ON CONFLICT.*$/, '').replace('INSERT INTO', 'INSERT OR IGNORE INTO'), s.params);
        }
      });
    }
    await handle.execute('DROP TABLE IF EXISTS "queueFiles";');
  });
}

/**
 * Jobs whose journal row is not marked "synced" but whose outbox row is gone
 * come back (a job caught "syncing" comes back "pending"); synced journal rows
 * are then dropped.
 */
export async function recoverFromJournal(handle: DbHandle): Promise<number> {
  const rows = await handle.select<Record<string, unknown>>(
    'SELECT job_id, type, created_at, payload_json FROM "offline_queue_journal" WHERE (status IS NULL OR status <> \'synced\') '
    + 'AND job_id NOT IN (SELECT id FROM "offline_queue")');
  let recovered = 0;
  for (const row of rows) {
    let job: Record<string, unknown>;
    try {
      job = JSON.parse(String(row['payload_json']));
    } catch {
      continue;
    }
    if (!job || typeof job !== 'object') continue;
    job['id'] = Number(row['job_id']);
    job['type'] ??= row['type'];
    job['created_at'] ??= Number(row['created_at']);
    if (job['status'] === 'syncing') {
      job['status'] = 'pending';
      delete job['syncing_since'];
    }
    await handle.execute(upsertSql('offline_queue', OUTBOX_COLUMNS, 1, 'id'), jobToRow(job));
    recovered++;
  }
  await handle.execute('DELETE FROM "offline_queue_journal" WHERE status = \'synced\'');
  return recovered;
}
