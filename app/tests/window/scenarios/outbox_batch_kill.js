// Writes outbox jobs into `dbName` the way the page's store does, each with
// its journal row, `size` jobs to one native transaction, batch after batch
// until the program is killed.
const ipc = window.__KESTO_IPC__;
const INSERT_JOB = 'INSERT INTO "offline_queue" (id, client_uuid, type, status, payload_json, http_method, retry_count, next_attempt_at, created_at) '
  + 'VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)';
const INSERT_JOURNAL = 'INSERT INTO "offline_queue_journal" (job_id, client_uuid, type, status, created_at, payload_json) VALUES ($1, $2, $3, $4, $5, $6) '
  + 'ON CONFLICT(job_id) DO UPDATE SET client_uuid = excluded.client_uuid, status = excluded.status, payload_json = excluded.payload_json';
const per = Number(size);
const start = Date.now();
for (let batch = 0; ; batch++) {
  const statements = [];
  for (let i = 1; i <= per; i++) {
    const id = 1_000_000 + batch * per + i;  // clear of the jobs the page queued
    const uuid = `kill-probe-${id}`;
    const payload = { client_uuid: uuid, amount: '5.00', fund: 'cash', notes: 'ملاحظة '.repeat(20) };
    const job = { id, type: 'expense', status: 'pending', client_uuid: uuid, payload, http_method: 'POST', retry_count: 0, next_attempt_at: start, created_at: start };
    statements.push({ sql: INSERT_JOB, params: [id, uuid, 'expense', 'pending', JSON.stringify(payload), 'POST', 0, start, start] });
    statements.push({ sql: INSERT_JOURNAL, params: [id, uuid, 'expense', 'pending', String(start), JSON.stringify(job)] });
  }
  await ipc.invoke('execute_sqlite_batch_tx', { dbName, statements });
}
