// Signed in at the shop. With `mode=start`: a client and ten sales to it are
// queued in the shop's database (`dbName`) and the header's manual sync sends
// them through the native outbox push; the test kills the program while the
// push runs. With `mode=resume` (the program started again): the manual sync
// sends what is left, and the outbox and its journal are read back.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function waitFor(what, ready, ms = 20000) {
  if (!(await harness.until(ready, ms))) throw new Error(`timed out waiting for ${what}`);
}
const ipc = window.__KESTO_IPC__;
const query = (sql) => ipc.invoke('db_query', { dbName, sql, params: [] });
const CLIENT = '6c3d4e5f-7a81-4b92-8c3d-4e5f6a7b8c9d';
const today = new Date().toISOString().slice(0, 10);
const job = (id, type, payload) => {
  const uuid = `${String(id).padStart(8, '0')}-bbbb-4ccc-8ddd-eeeeeeeeeeee`;
  const now = Date.now() - 60000 + id;
  return {
    sql: 'INSERT INTO offline_queue (id, client_uuid, type, status, payload_json, retry_count, next_attempt_at, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
    params: [id, uuid, type, 'pending', JSON.stringify({ ...payload, client_uuid: uuid }), 0, now, now],
  };
};
const sale = (id) => job(id, 'sale', { client: CLIENT, amount: '6.00', payment_type: 'credit', sale_date: today, items: [{ product: 1, quantity: 1, price: '6.00' }] });
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('manual-sync'));
  if (mode === 'start') {
    await ipc.invoke('execute_sqlite_batch_tx', { dbName, statements: [
      job(801, 'client', { id: CLIENT, client_name: 'زبون قبل الانقطاع' }),
      ...Array.from({ length: 10 }, (_, i) => sale(802 + i)),
    ] });
    byId('manual-sync').click();
    // Killed while this waits.
    await harness.sleep(60000);
  } else {
    await waitFor('the outbox sent', async () => {
      if ((await query('SELECT id FROM offline_queue')).length === 0) return true;
      if (!byId('manual-sync').disabled) byId('manual-sync').click();
      await harness.sleep(400);
      return false;
    }, 40000);
    r.journal = await query('SELECT job_id, status FROM offline_queue_journal WHERE job_id BETWEEN 801 AND 811 ORDER BY job_id');
  }
} catch (error) {
  r.failed = String(error.message ?? error);
  r.left = await query('SELECT id, status, failure_kind, error, syncing_since FROM offline_queue').catch(() => null);
}
return JSON.stringify(r);
