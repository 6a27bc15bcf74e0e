// Signed in. With `phase` "prefs": this device prints every sale, with no
// receipt printer set (read at the next start). With `phase` "sale": sells a
// manufactured product for cash and waits until the print dialog of its
// receipt and kitchen slip has shown and been closed.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const step = async (what, ready, ms = 20000) => {
  if (!(await harness.until(ready, ms))) throw new Error(`timed out waiting for ${what}`);
};
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
function scan(code) {
  for (const key of [...code, 'Enter']) document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}
const r = {};
try {
  await step('the signed-in frame', () => byId('frame-header'));
  if (phase === 'prefs') {
    localStorage.setItem('autoPrintReceipt', 'true');
    r.prefs = 'set';
  } else {
    const dialogs = async () => (await harness.trace()).filter((line) => line.startsWith('print-dialog:')).length;
    go('/');
    await step('the catalogue', () => byId('product-card'));
    await harness.openShiftIfAsked();
    scan('6251005');
    await step('the line', () => byId('posCartQty-0'));
    byId('pay-cash').click();
    await step('the cash dialog', () => byId('cash-confirm'));
    byId('cash-confirm').click();
    await step('the print dialog', async () => (await dialogs()) >= 1);
    // The page goes on once the dialog is closed: the hidden frame is removed.
    await step('the print frame removed', () => !document.querySelector('iframe'));
    r.saleNumber = byId('last-sale-number')?.textContent.trim();
    r.failedNotice = [...document.querySelectorAll('[data-testid="notice"]')].some((n) => n.textContent.includes('تعذّرت طباعة الإيصال'));
  }
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.notices = [...document.querySelectorAll('[data-testid="notice"]')].map((n) => n.textContent.trim());
}
return JSON.stringify(r);
