// Signed in: the print settings send their test receipt to the network
// printer on `port`; then, with silent printing to the `queue` spooler queue
// and A4 vouchers, the sample voucher prints as a PDF through the native
// command. Each step waits for what a person would see.
const { sleep } = harness;
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
// Waits for `ready` as a person would, or ends the scenario naming the step.
const step = async (what, ready, ms = 20000) => {
  if (!(await harness.until(ready, ms))) throw new Error(`timed out waiting for ${what}`);
};
function set(id, value, event = 'input') {
  const field = byId(id);
  if (field.type === 'checkbox') field.checked = value;
  else field.value = value;
  field.dispatchEvent(new Event(event, { bubbles: true }));
}
const notice = (text) => [...document.querySelectorAll('[data-testid="notice"]')].some((n) => n.textContent.includes(text));
const r = {};
try {
  await step('the signed-in frame', () => byId('frame-header'));
  history.pushState(null, '', '/settings/print');
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
  await step('the print settings', () => byId('print-settings'));
  set('printer-host', '127.0.0.1');
  set('printer-port', port);
  byId('printer-port').dispatchEvent(new Event('blur'));
  byId('test-network').click();
  await step('the test receipt sent', () => notice('تم إرسال الاختبار'));
  r.testReceipt = 'sent';

  await step('the spooler queue listed', () => [...byId('system-printer').options].some((o) => o.value === queue));
  set('system-printer', queue, 'change');
  set('silent-print', true, 'change');
  set('invoice-printer', 'a4', 'change');
  // The button stays disabled until the spooler has taken the PDF.
  byId('print-sample-voucher').click();
  await harness.until(() => byId('print-sample-voucher').disabled, 5000);
  await step('the voucher printed', () => !byId('print-sample-voucher').disabled, 30000);
  r.voucher = notice('تعذّرت الطباعة') ? 'failed' : 'printed';
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.page = document.body.innerText.slice(0, 500);
}
return JSON.stringify(r);
