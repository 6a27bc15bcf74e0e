// Signed in. With `phase` "prefs": this device prints every sale
// automatically to the network printer on `port` (read at the next start).
// With `phase` "sale": sells a scanned product for cash, then another by
// card, and waits for each receipt's command to answer.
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
const r = {};
try {
  await step('the signed-in frame', () => byId('frame-header'));
  if (phase === 'prefs') {
    localStorage.setItem('networkPrinterHost', '127.0.0.1');
    localStorage.setItem('networkPrinterPort', port);
    localStorage.setItem('autoPrintReceipt', 'true');
    r.prefs = 'set';
  } else {
    // Every printer command and how it ended, in order.
    const ipc = window.__KESTO_IPC__;
    const invoke = ipc.invoke.bind(ipc);
    r.prints = [];
    ipc.invoke = (cmd, args) => {
      const sent = invoke(cmd, args);
      if (cmd.startsWith('print_')) {
        const entry = { cmd, bytes: Array.isArray(args?.data) ? args.data.length : 0 };
        r.prints.push(entry);
        sent.then(() => { entry.ok = true; }, (e) => { entry.error = String(e); });
      }
      return sent;
    };
    const answered = (n) => () => r.prints.length >= n && r.prints.slice(0, n).every((p) => p.ok || p.error);
    go('/');
    await step('the catalogue', () => byId('product-card'));
    await harness.sleep(1500);
    if (byId('open-float')) {
      const float = byId('open-float');
      float.value = '100';
      float.dispatchEvent(new Event('input', { bubbles: true }));
      byId('open-submit').click();
      await step('the opened shift', () => !byId('open-float'));
    }
    scan('6251001');
    await step('the line', () => byId('posCartQty-0'));
    byId('pay-cash').click();
    await step('the cash dialog', () => byId('cash-confirm'));
    byId('cash-confirm').click();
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
  }
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.page = document.body.innerText.slice(0, 500);
}
return JSON.stringify(r);
