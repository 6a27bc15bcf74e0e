// Signed in at the shop at `control` (its host) as the manager, with
// clearing and receipt pictures allowed: takes the shop's API offline, sells
// a product by clearing to the first supplier with a picture attached, reads
// the queued sale and its file back through the commands of `dbName`, brings
// the API back and waits for the server's number on the till.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function waitFor(what, ready, ms = 20000) {
  if (!(await harness.until(ready, ms))) throw new Error(`timed out waiting for ${what}`);
}
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
function scan(code) {
  for (const key of [...code, 'Enter']) document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}
function choose(select, value) {
  select.value = value;
  select.dispatchEvent(new Event('change', { bubbles: true }));
}
const offline = (value) => fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: value }) });
const invoke = (command, args) => window.__KESTO_IPC__.invoke(command, args);
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  go('/');
  await waitFor('the catalogue', () => byId('product-card'));
  // A shop that requires shifts asks for one first; a clearing sale needs none.
  await harness.sleep(1500);
  if (byId('open-float')) {
    document.querySelector('[data-testid="open-shift-dialog"] [data-testid="dialog-close"]')?.click();
    await waitFor('the gate put aside', () => !byId('open-float'));
  }
  // The clearing suppliers kept for offline use.
  const kept = () => Object.keys(localStorage).some((k) => k.includes('kesto_clearing_targets') && (localStorage.getItem(k) ?? '').includes('supplier_name'));
  await harness.until(kept, 10000);
  await offline('api');
  scan('6251001');
  await waitFor('the line', () => byId('posCartQty-0'));
  byId('pay-clearing').click();
  await waitFor('the clearing dialog', () => byId('clearing-supplier')?.options.length > 1);
  choose(byId('clearing-supplier'), byId('clearing-supplier').options[1].value);
  const picture = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])], 'notice.png', { type: 'image/png' });
  const files = new DataTransfer();
  files.items.add(picture);
  byId('clearing-image').files = files.files;
  byId('clearing-image').dispatchEvent(new Event('change', { bubbles: true }));
  await waitFor('the dialog ready', () => !byId('clearing-confirm').disabled);
  byId('clearing-confirm').click();
  await waitFor('the sale saved on the device', () => byId('last-sale-offline'));
  const [job] = await invoke('db_query', { dbName, sql: "SELECT client_uuid, payload_json FROM offline_queue WHERE type = 'sale'", params: [] });
  r.job = job;
  r.files = await invoke('blob_list_for_job', { dbName, jobClientUuid: job.client_uuid });

  await offline(false);
  await waitFor('the server number', () => /^INV-\d{4}-\d{5}$/.test(byId('last-sale-number')?.textContent.trim() ?? ''), 60000);
  r.serverNumber = byId('last-sale-number').textContent.trim();
  r.filesLeft = await invoke('blob_list_for_job', { dbName, jobClientUuid: job.client_uuid });
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
