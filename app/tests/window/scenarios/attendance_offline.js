// Signed in at the shop at `control` (its host): with the shop's API offline
// checks employee 1 in on the attendance board, reading the outbox back
// through the database commands of `dbName` and the board's pending mark;
// then brings the API back and waits for the outbox to be pushed.
const byId = (id, root = document) => root.querySelector(`[data-testid="${id}"]`);
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
async function need(what, test, ms) {
  const value = await harness.until(test, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
const offline = (value) => fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: value }) });
const query = (sql) => window.__KESTO_IPC__.invoke('db_query', { dbName, sql, params: [] });
const jobs = () => query('SELECT id, type, status, payload_json FROM offline_queue ORDER BY id');
const row = () => byId('board-row-1');
const r = {};
try {
  await need('the signed-in frame', () => byId('frame-header'));
  go('/hr/attendance');
  await need('the board', () => row() && byId('check-in', row()));
  await offline('api');
  byId('check-in', row()).click();
  await need('the queued check-in', async () => (await jobs()).length === 1);
  r.queued = (await jobs()).map((j) => ({ type: j.type, status: j.status, payload: JSON.parse(j.payload_json) }));
  await need('the pending mark', () => row() && byId('board-pending', row()));
  r.pendingIn = byId('board-in', row()).textContent.trim();
  await offline(false);
  window.dispatchEvent(new Event('online'));
  r.drained = !!(await harness.until(async () => (await jobs()).length === 0, 40000));
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
