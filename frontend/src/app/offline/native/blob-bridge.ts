import { NATIVE_OFFLINE_COMMANDS } from '../../core/platform/native-commands';
import { NativeInvoke } from '../../core/platform/native-invoke';

/** A file attached to an outbox job. */
export interface QueuedFileRecord {
  id: string;
  job_client_uuid: string;
  field: string;
  filename?: string;
  mime_type?: string;
  data?: Uint8Array | null;
  data_base64?: string | null;
  created_at?: number;
}

export interface QueuedFile {
  id: string;
  job_client_uuid: string;
  field: string;
  filename: string;
  mime_type: string;
  data: Uint8Array;
  data_base64: string;
  created_at: number;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  if (!text) return new Uint8Array();
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

/** A queued file as the page uses it, from the native answer. */
export function toQueuedFile(raw: unknown): QueuedFile {
  const r = (raw ?? {}) as Record<string, unknown>;
  const field = String(r['field'] ?? '');
  const b64 = typeof r['data_base64'] === 'string' ? r['data_base64'] : '';
  return {
    id: String(r['id'] ?? ''),
    job_client_uuid: String(r['job_client_uuid'] ?? ''),
    field,
    filename: typeof r['filename'] === 'string' && r['filename'] ? r['filename'] : field,
    mime_type: typeof r['mime_type'] === 'string' && r['mime_type'] ? r['mime_type'] : 'application/octet-stream',
    data: base64ToBytes(b64),
    data_base64: b64,
    created_at: Number(r['created_at'] ?? 0) || 0,
  };
}

export interface NativeBlobBridge {
  putBlob(record: QueuedFileRecord): Promise<unknown>;
  getBlob(id: string): Promise<QueuedFile | undefined>;
  getBlobsForJob(jobClientUuid: string): Promise<QueuedFile[]>;
  deleteBlob(id: string): Promise<unknown>;
  deleteBlobsForJob(jobClientUuid: string): Promise<number>;
}

/** The attachment store of one shop's database, through the native blob commands. */
export function createNativeBlobBridge(dbName: string, tenantKey: string, invoke: NativeInvoke): NativeBlobBridge {
  return {
    putBlob: (record) => invoke(NATIVE_OFFLINE_COMMANDS.blobPut, {
      dbName,
      tenantKey,
      blob: {
        id: record.id,
        job_client_uuid: record.job_client_uuid,
        field: record.field,
        filename: record.filename,
        mime_type: record.mime_type,
        data_base64: record.data_base64 || bytesToBase64(record.data ?? new Uint8Array()),
        created_at: record.created_at,
      },
    }),
    getBlob: async (id) => {
      const answer = await invoke(NATIVE_OFFLINE_COMMANDS.blobGet, { dbName, id });
      return answer === null || answer === undefined ? undefined : toQueuedFile(answer);
    },
    getBlobsForJob: async (jobClientUuid) => {
      const answer = await invoke(NATIVE_OFFLINE_COMMANDS.blobListForJob, { dbName, jobClientUuid });
      return Array.isArray(answer) ? answer.map(toQueuedFile) : [];
    },
    deleteBlob: (id) => invoke(NATIVE_OFFLINE_COMMANDS.blobDelete, { dbName, id }),
    deleteBlobsForJob: async (jobClientUuid) => Number((await invoke(NATIVE_OFFLINE_COMMANDS.blobDeleteForJob, { dbName, jobClientUuid })) ?? 0),
  };
}
