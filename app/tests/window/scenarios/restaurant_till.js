// Signed in, the shop's network printer set and every sale printed: at the
// restaurant till opens table 3's order, prints its pre-bill (F8) and settles
// it in cash (F12) with a double press, each time waiting until the print
// command has ended; then reads the table QR link on the floor, which must
// name the shop the desktop talks to rather than the page's own origin.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const step = async (what, ready, ms = 20000) => {
  if (!(await harness.until(ready, ms))) throw new Error(`timed out waiting for ${what}`);
};
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
const notice = (text) => [...document.querySelectorAll('[data-testid="notice"]')].some((n) => n.textContent.includes(text));
const printed = async () => (await harness.trace()).filter((line) => line.startsWith('done:print_')).length;
const table = (label) => [...document.querySelectorAll('[data-testid="till-table"]')].find((b) => b.getAttribute('data-table') === label);
const r = {};
try {
  await step('the signed-in frame', () => byId('frame-header'));
  go('/restaurant/pos');
  await step('the floor', () => table('3'));
  // The shop asks for a shift before selling: the till opens its dialog by itself.
  await step('the shift dialog', () => byId('open-float') && byId('open-submit') && !byId('open-submit').disabled);
  byId('open-float').value = '100';
  byId('open-float').dispatchEvent(new Event('input', { bubbles: true }));
  byId('open-submit').click();
  await step('the opened shift', () => !byId('open-float'), 30000);
  table('3').click();
  await step('the order', () => byId('till-net')?.textContent.trim() === '86.35');
  r.net = byId('till-net').textContent.trim();

  const before = await printed();
  key('F8');
  await step('the pre-bill printed', async () => (await printed()) > before);
  await step('the bill requested', () => notice('طُبع الحساب المبدئي'));

  const afterBill = await printed();
  key('F12');
  await step('the cash dialog', () => byId('cash-confirm'));
  byId('cash-confirm').click();
  byId('cash-confirm')?.click();
  await step('the bill settled', () => notice('أُقفل الحساب وحُفظت الفاتورة'));
  await step('the receipt printed', async () => (await printed()) > afterBill);
  r.failedNotice = notice('تعذّرت طباعة الإيصال');
  await step('the table freed for cleaning', () => table('3')?.textContent.includes('تحتاج تنظيف'));

  go('/restaurant/tables');
  const floorTable = () => [...document.querySelectorAll('[data-testid="floor-table"]')].find((b) => b.querySelector('.r-table__label')?.textContent.trim() === '2');
  await step('the floor screen', floorTable);
  floorTable().click();
  await step('the table sheet', () => byId('sheet-qr'));
  byId('sheet-qr').click();
  await step('the QR dialog', () => byId('table-qr-link') && byId('table-qr-image'));
  r.qrLink = byId('table-qr-link').textContent.trim();
  r.qrLocal = !!byId('table-qr-local');
  r.pageOrigin = location.origin;
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.page = document.body.innerText.slice(0, 600);
  r.overlay = document.querySelector('.cdk-overlay-container')?.innerText.slice(0, 600);
}
return JSON.stringify(r);
