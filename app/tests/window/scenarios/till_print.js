// Signed in. With `phase` "prefs": the shop's network printer is the one on
// `port` (or, given `queue`, receipts go raw to that system printer, or with
// `pdf` as PDFs printed silently there; given neither, no receipt printer),
// and this device prints every sale (read at the next start).
// With `phase` "sale": sells a scanned product for cash, then another by
// card, each time waiting until the receipt's print command has ended.
// With `phase` "kitchen": sells a manufactured product for cash and waits
// until the print dialog of its receipt and kitchen slip has shown and closed,
// and tells where the focus is then.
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
const notice = (text) => [...document.querySelectorAll('[data-testid="notice"]')].some((n) => n.textContent.includes(text));
// Opens the till, scans `code` and pays the sale in cash.
async function sellForCashAtTheTill(code) {
  go('/');
  await step('the catalogue', () => byId('product-card'));
  await harness.openShiftIfAsked();
  scan(code);
  await step('the line', () => byId('posCartQty-0'));
  byId('pay-cash').click();
  await step('the cash dialog', () => byId('cash-confirm'));
  byId('cash-confirm').click();
}
const r = {};
try {
  await step('the signed-in frame', () => byId('frame-header'));
  if (phase === 'prefs') {
    // The printer is the shop's, set on the print settings; printing every sale is this device's.
    go('/settings/print');
    await step('the print settings', () => byId('print-settings'));
    const set = (id, value, event = 'input') => {
      if (byId(id).type === 'checkbox') byId(id).checked = value;
      else byId(id).value = value;
      byId(id).dispatchEvent(new Event(event, { bubbles: true }));
    };
    if (typeof queue === 'string') {
      await step('the spooler queue listed', () => [...byId('system-printer').options].some((o) => o.value === queue));
      set('system-printer', queue, 'change');
      // Raw receipts, or (given `pdf`) the sale's PDF printed silently.
      set(typeof pdf === 'string' ? 'silent-print' : 'direct-print', true, 'change');
    } else if (typeof port === 'string') {
      set('printer-host', '127.0.0.1');
      set('printer-port', port);
      byId('printer-port').dispatchEvent(new Event('blur'));
    }
    localStorage.setItem('autoPrintReceipt', 'true');
    r.prefs = 'set';
  } else if (phase === 'kitchen') {
    const dialogs = async () => (await harness.trace()).filter((line) => line.startsWith('print-dialog:')).length;
    await sellForCashAtTheTill('6251005');
    await step('the print dialog', async () => (await dialogs()) >= 1);
    // Once the dialog is closed the page goes on and removes its hidden frame.
    await step('the print frame removed', () => !document.querySelector('iframe'));
    // The frame gave the focus back: the next code goes to the till's search box, and into the cart.
    r.focused = document.activeElement?.id || document.activeElement?.tagName || null;
    r.cashNumber = byId('last-sale-number')?.textContent.trim();
    r.failedNotice = notice('تعذّرت طباعة الإيصال');
  } else {
    // Every print command the harness saw end, in order.
    const printed = async () => (await harness.trace()).filter((line) => line.startsWith('done:print_'));
    const answered = (n) => async () => (await printed()).length >= n;
    await sellForCashAtTheTill('6251001');
    await step('the cash receipt sent', answered(1));
    r.cashNumber = byId('last-sale-number')?.textContent.trim();

    scan('6251001');
    await step('the second line', () => byId('posCartQty-0'));
    byId('pay-card').click();
    await step('the card dialog', () => byId('bank-confirm') && !byId('bank-confirm').disabled);
    byId('bank-confirm').click();
    await step('the card receipt sent', answered(2));
    r.cardNumber = byId('last-sale-number')?.textContent.trim();
    r.failedNotice = notice('تعذّرت طباعة الإيصال');
    r.printed = await printed();
  }
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.lastSale = byId('last-sale')?.textContent.trim() ?? null;
  r.notices = [...document.querySelectorAll('[data-testid="notice"]')].map((n) => n.textContent.trim());
}
return JSON.stringify(r);
