// Signed in at the shop at `control` (its host): opens the notes, takes the
// shop's API offline through the server's control, removes a note, and reads
// the outbox and its journal back through the database commands of `dbName`.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function waitFor(what, ready, ms = 15000) {
  const deadline = Date.now() + ms;
  while (!(await ready())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
const query = (sql) => window.__KESTO_IPC__.invoke('db_query', { dbName, sql, params: [] });
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  go('/hub');
  byId('notes-button').click();
  await waitFor('the notes', () => byId('note-delete'));
  // A simple request (no preflight): the control call is made even though its answer is opaque.
  await fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: 'api' }) });
  byId('note-delete').click();
  await waitFor('the unlocked confirmation', () => byId('confirm-dialog') && !byId('confirm-countdown'), 10000);
  byId('confirm-accept').click();
  await waitFor('the queued job', async () => (await query('SELECT id FROM offline_queue')).length === 1);
  r.queue = await query('SELECT id, type, status, client_uuid, entity_id, http_method, payload_json FROM offline_queue');
  r.journal = await query('SELECT job_id, client_uuid, type, status, payload_json FROM offline_queue_journal');
  r.version = (await query('PRAGMA user_version'))[0];
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
