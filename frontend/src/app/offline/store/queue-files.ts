import { NativeBlobBridge, QueuedFile, base64ToBytes, bytesToBase64 } from '../native/blob-bridge';
import { SqlStatement } from '../native/native-bridge';

/** A queued attachment as the store takes it. */
export interface QueueFileRecord {
  id: string;
  job_client_uuid: string;
  field_name: string;
  filename?: string;
  mime_type?: string;
  data_base64: string;
  created_at?: number;
}

export const QUEUE_FILE_UPSERT = 'INSERT INTO "queue_files" (id, job_client_uuid, field, filename, mime_type, data_base64, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7) '
  + 'ON CONFLICT(id) DO UPDATE SET job_client_uuid = excluded.job_client_uuid, field = excluded.field, filename = excluded.filename, '
  + 'mime_type = excluded.mime_type, data_base64 = excluded.data_base64, created_at = excluded.created_at';

export function queueFileStatement(record: QueueFileRecord): SqlStatement {
  return {
    sql: QUEUE_FILE_UPSERT,
    params: [record.id, record.job_client_uuid, record.field_name, record.filename ?? null, record.mime_type ?? null, record.data_base64, record.created_at ?? Date.now()],
  };
}

export function queueFileFromRow(row: Record<string, unknown>): QueueFileRecord {
  return {
    id: String(row['id'] ?? ''),
    job_client_uuid: String(row['job_client_uuid'] ?? ''),
    field_name: String(row['field'] ?? ''),
    filename: String(row['filename'] ?? ''),
    mime_type: row['mime_type'] ? String(row['mime_type']) : 'application/octet-stream',
    data_base64: String(row['data_base64'] ?? ''),
    created_at: Number(row['created_at'] ?? 0) || 0,
  };
}

export function queueFileFromBlob(blob: QueuedFile): QueueFileRecord {
  return {
    id: blob.id, job_client_uuid: blob.job_client_uuid, field_name: blob.field, filename: blob.filename,
    mime_type: blob.mime_type, data_base64: blob.data_base64 || bytesToBase64(blob.data), created_at: blob.created_at,
  };
}

export function blobFromQueueFile(record: QueueFileRecord) {
  return {
    id: record.id, job_client_uuid: record.job_client_uuid, field: record.field_name, filename: record.filename,
    mime_type: record.mime_type, data: base64ToBytes(record.data_base64), data_base64: record.data_base64, created_at: record.created_at,
  };
}

export type { NativeBlobBridge };
