// Signed in at the shop at `control` (its host) as the cashier: opens the
// till, takes the shop's API offline, scans a product and sells it for cash,
// reads the queued sale back through the database commands of `dbName`,
// brings the API back, and waits for the server's number on the till.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const { scan } = harness;
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function waitFor(what, ready, ms = 20000) {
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
const offline = (value) => fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: value }) });
const query = (sql) => window.__KESTO_IPC__.invoke('db_query', { dbName, sql, params: [] });
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  go('/');
  await waitFor('the catalogue', () => byId('product-card'));
  // A shop that requires shifts asks for one first.
  await harness.openShiftIfAsked();
  await offline('api');
  scan('6251001');
  await waitFor('the line', () => byId('posCartQty-0'));
  byId('pay-cash').click();
  await waitFor('the cash dialog', () => byId('cash-confirm'));
  byId('cash-confirm').click();
  await waitFor('the sale saved on the device', () => byId('last-sale-offline'));
  r.localNumber = byId('last-sale-number').textContent.trim();
  await waitFor('the queued sale', async () => (await query("SELECT id FROM offline_queue WHERE type = 'sale'")).length === 1);
  r.queue = await query("SELECT type, status, client_uuid, payload_json FROM offline_queue WHERE type = 'sale'");
  await offline(false);
  await waitFor('the server number', () => /^INV-\d{4}-\d{5}$/.test(byId('last-sale-number')?.textContent.trim() ?? ''), 60000);
  r.serverNumber = byId('last-sale-number').textContent.trim();
  r.left = (await query("SELECT count(*) AS n FROM offline_queue WHERE type = 'sale'"))[0].n;
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
