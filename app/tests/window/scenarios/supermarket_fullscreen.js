// Signed in at the demo shop: opens the supermarket till and switches it to
// full screen and back with its button, reading the window's state through
// the shell after each switch; then goes full screen again and scans a
// product, so the snapshot at the end shows the till as the cashier sees it.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
async function need(what, test, ms) {
  const value = await harness.until(test, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
const ipc = window.__KESTO_IPC__;
const fullscreen = () => ipc.invoke('plugin:window|is_fullscreen');
function scan(code) {
  const box = byId('sm-scan');
  box.focus();
  box.value = code;
  box.dispatchEvent(new Event('input', { bubbles: true }));
  box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
}
const r = {};
try {
  await need('the signed-in frame', () => byId('frame-header'));
  // The standard till the road lands on asks for the shop's shift first.
  await harness.openShiftIfAsked();
  go('/pos-supermarket');
  await need('the supermarket till', () => byId('sm-scan'));
  r.before = await fullscreen();
  byId('sm-fullscreen').click();
  r.on = !!(await harness.until(async () => (await fullscreen()) === true, 10000));
  r.buttonOn = byId('sm-fullscreen').textContent.trim();
  byId('sm-fullscreen').click();
  r.off = !!(await harness.until(async () => (await fullscreen()) === false, 10000));
  r.buttonOff = byId('sm-fullscreen').textContent.trim();
  // Left in full screen with a line, for the snapshot taken when the scenario ends.
  byId('sm-fullscreen').click();
  await need('full screen again', async () => (await fullscreen()) === true, 10000);
  scan('6251001');
  await need('the line', () => byId('sm-line-0'));
  r.total = byId('sm-total').textContent.trim();
  r.focused = document.activeElement?.getAttribute('data-testid') ?? null;
  await harness.sleep(500);
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
