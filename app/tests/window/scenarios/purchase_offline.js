// Signed in at the shop at `control` (its host) as the manager: with the
// shop's API offline saves a purchase invoice with a photo, reads the queued
// job and its file back through the commands of `dbName`, brings the API back
// and waits for the outbox to be pushed.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function need(what, test, ms = 20000) {
  const value = await harness.until(test, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
function choose(select, value) {
  select.value = value;
  select.dispatchEvent(new Event('change', { bubbles: true }));
}
const offline = (value) => fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: value }) });
const invoke = (command, args) => window.__KESTO_IPC__.invoke(command, args);
const purchaseJobs = () => invoke('db_query', { dbName, sql: "SELECT client_uuid, payload_json FROM offline_queue WHERE type = 'purchase'", params: [] });
const r = {};
try {
  await need('the signed-in frame', () => byId('frame-header'));
  harness.go('/purchases/new');
  await need('the suppliers', () => byId('purchase-supplier')?.options.length > 1);
  await offline('api');
  choose(byId('purchase-supplier'), byId('purchase-supplier').options[1].value);
  const scan = byId('purchase-scan');
  scan.value = '6251001';
  scan.dispatchEvent(new Event('input', { bubbles: true }));
  scan.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  await need('the line', () => byId('purchase-line'));
  const number = byId('purchase-invoice-number');
  number.value = 'WIN-77';
  number.dispatchEvent(new Event('input', { bubbles: true }));
  const files = new DataTransfer();
  files.items.add(new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0])], 'paper.png', { type: 'image/png' }));
  byId('purchase-photo').files = files.files;
  byId('purchase-photo').dispatchEvent(new Event('change', { bubbles: true }));
  await need('the photo', () => byId('photo-ready'));
  byId('purchase-save').click();
  // The shop asks to confirm a purchase before it is saved.
  const accept = await harness.until(() => byId('confirm-accept') || byId('saved-banner'), 10000);
  if (accept && accept.dataset.testid === 'confirm-accept') accept.click();
  await need('the invoice saved on the device', () => byId('saved-banner'));
  r.path = location.pathname;
  r.jobs = await purchaseJobs();
  r.files = r.jobs.length ? await invoke('blob_list_for_job', { dbName, jobClientUuid: r.jobs[0].client_uuid }) : [];

  await offline(false);
  dispatchEvent(new Event('online'));
  r.drained = Boolean(await harness.until(async () => (await purchaseJobs()).length === 0, 60000));
  r.filesLeft = r.jobs.length ? await invoke('blob_list_for_job', { dbName, jobClientUuid: r.jobs[0].client_uuid }) : [];
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
