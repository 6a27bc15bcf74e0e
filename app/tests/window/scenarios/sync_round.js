// Signed in at the shop: the page's own mirror sync loads the mirror through
// the native bootstrap until the readiness badge says "ready"; then a client
// and two sales to it are queued in the shop's database (`dbName`), and the
// header's manual sync sends them through the native outbox push.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function waitFor(what, ready, ms = 20000) {
  const deadline = Date.now() + ms;
  while (!(await ready())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
const ipc = window.__KESTO_IPC__;
const query = (sql) => ipc.invoke('db_query', { dbName, sql, params: [] });
const CLIENT = '5b2c3d4e-6f70-4a81-9b2c-3d4e5f6a7b8c';
const today = new Date().toISOString().slice(0, 10);
const job = (id, type, payload) => {
  const uuid = `${id}0000000-aaaa-4bbb-8ccc-dddddddddddd`.slice(-36);
  const now = Date.now() - 60000 + id;
  return {
    sql: 'INSERT INTO offline_queue (id, client_uuid, type, status, payload_json, retry_count, next_attempt_at, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
    params: [id, uuid, type, 'pending', JSON.stringify({ ...payload, client_uuid: uuid }), 0, now, now],
  };
};
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  const badge = () => byId('readiness-badge');
  await waitFor('a ready mirror', () => badge()?.getAttribute('data-level') === 'ready', 30000);
  r.level = badge().getAttribute('data-level');
  r.percent = badge().getAttribute('data-percent');
  r.mirroredClients = (await query('SELECT COUNT(*) AS n FROM clients'))[0].n;
  await ipc.invoke('execute_sqlite_batch_tx', { dbName, statements: [
    job(901, 'client', { id: CLIENT, client_name: 'زبون من سطح المكتب' }),
    job(902, 'sale', { client: CLIENT, amount: '7.00', payment_type: 'credit', sale_date: today, items: [{ product: 1, quantity: 1, price: '7.00' }] }),
    job(903, 'sale', { client: CLIENT, amount: '8.00', payment_type: 'credit', sale_date: today, items: [{ product: 1, quantity: 1, price: '8.00' }] }),
  ] });
  byId('manual-sync').click();
  await waitFor('the outbox sent', async () => (await query('SELECT id FROM offline_queue')).length === 0, 30000);
  r.journal = await query('SELECT job_id, status FROM offline_queue_journal ORDER BY job_id');
} catch (error) {
  r.failed = String(error.message ?? error);
}
return JSON.stringify(r);
