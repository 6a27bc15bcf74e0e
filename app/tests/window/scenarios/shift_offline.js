// Signed in at the shop at `control` (its host): with the shop's API offline
// opens a shift with a float, hands cash to the safe and closes the shift with
// a count, reading the outbox back through the database commands of `dbName`;
// then brings the API back and waits for the outbox to be pushed.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
function type(id, text) {
  const input = byId(id);
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
async function need(what, test, ms) {
  const value = await harness.until(test, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
const offline = (value) => fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: value }) });
const query = (sql) => window.__KESTO_IPC__.invoke('db_query', { dbName, sql, params: [] });
const jobs = () => query('SELECT id, type, status, payload_json FROM offline_queue ORDER BY id');
const r = {};
try {
  await need('the signed-in frame', () => byId('frame-header'));
  go('/shifts');
  await need('the shifts screen', () => byId('shift-open'));
  await offline('api');
  byId('shift-open').click();
  await need('the opening dialog', () => byId('open-float'));
  type('open-float', '100');
  byId('open-submit').click();
  await need('the local shift', () => byId('shift-movement'));
  byId('shift-movement').click();
  await need('the movement dialog', () => byId('movement-amount'));
  type('movement-amount', '30');
  byId('movement-submit').click();
  await need('the movement', async () => (await jobs()).length === 2);
  await need('the movement dialog closed', () => !byId('cash-movement-dialog'));
  byId('shift-close-mine').click();
  await need('the close dialog', () => byId('count-ILS'));
  type('count-ILS', '70');
  byId('close-submit').click();
  await need('the close', async () => (await jobs()).length === 3);
  r.queued = (await jobs()).map((j) => ({ type: j.type, status: j.status, payload: JSON.parse(j.payload_json) }));
  await offline(false);
  window.dispatchEvent(new Event('online'));
  r.drained = !!(await harness.until(async () => (await jobs()).length === 0, 40000));
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
