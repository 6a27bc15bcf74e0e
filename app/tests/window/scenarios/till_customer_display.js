// Signed in at the demo shop: the till opens the customer display from its
// header as the application's second window, and a cash sale of two products
// is followed there: the cart, the paid sale with the change, then the
// welcome again. The display's page is read through its window; the
// snapshots are of both windows while the cart is shown.
const { sleep, until, windows, started, byId, go, scan } = harness;
async function waitFor(what, ready, ms = 20000) {
  const value = await until(ready, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  go('/');
  await waitFor('the catalogue', () => byId('product-card'));
  await harness.openShiftIfAsked();
  r.titleBefore = byId('open-customer-display').title;
  byId('open-customer-display').click();
  await waitFor('the second window', async () => (await windows()).length === 2 && (await windows())[1].visible);
  // The window the till opened, found by its name without navigating it.
  const display = window.open('', 'kesto_customer_display');
  await waitFor('the display started', () => started(display));
  const mode = () => display.document.querySelector('[data-testid="customer-display"]')?.dataset.mode;
  const text = (id) => display.document.querySelector(`[data-testid="${id}"]`)?.textContent.trim();
  await waitFor('the welcome', () => mode() === 'idle');
  await waitFor('the till seeing its display', () => byId('open-customer-display').title !== r.titleBefore);
  r.titleConnected = byId('open-customer-display').title;

  scan('6251001');
  await waitFor('the first line', () => byId('posCartQty-0'));
  scan('6251001');
  await waitFor('the cart on the display', () => mode() === 'cart' && text('cd-grand') === '25.00');
  r.cart = { rows: display.document.querySelectorAll('[data-testid="cd-row"]').length, grand: text('cd-grand'), count: text('cd-count') };
  await ipc().invoke('harness_snapshot_windows', {});
  await sleep(1500);

  byId('pay-cash').click();
  const received = await waitFor('the cash dialog', () => byId('cash-received'));
  received.value = '30';
  received.dispatchEvent(new Event('input', { bubbles: true }));
  await sleep(200);
  byId('cash-confirm').click();
  await waitFor('the paid sale on the display', () => mode() === 'completed', 30000);
  const paidAt = Date.now();
  r.paid = { total: text('cd-done-total'), change: text('cd-done-change') };
  await waitFor('the welcome after the sale', () => mode() === 'idle', 15000);
  r.completedShownMs = Date.now() - paidAt;
  // The till shows the server's number once the sale is there.
  const serverNumber = () => /^INV-\d{4}-\d{5}$/.test(byId('last-sale-number')?.textContent.trim() ?? '');
  await waitFor('the server number', serverNumber, 30000);
  r.saleNumber = byId('last-sale-number').textContent.trim();
  r.windows = (await windows()).length;
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
function ipc() {
  return window.__KESTO_IPC__;
}
return JSON.stringify(r);
