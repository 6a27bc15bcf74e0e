// The desktop road against a shop server: choose the shop by its address
// (`shop`), sign in as the admin, then hide and show the window twice.
// `shopName` is the name the sign-in screen should come to show.
// Every step waits for the page as a person would; a step that never comes
// ends the scenario with `failed` naming it.
const ipc = window.__KESTO_IPC__;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const text = (id) => (byId(id)?.textContent ?? '').trim();
async function waitFor(what, ready, ms = 15000) {
  const deadline = Date.now() + ms;
  while (!ready()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
function type(id, value) {
  const input = byId(id);
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
const r = { lang: document.documentElement.lang, dir: document.documentElement.dir };

try {
  await waitFor('the shop chooser', () => byId('select-shop-page'));
  r.startPath = location.pathname;

  byId('mode-address').click();
  await waitFor('the address field', () => byId('shop-address'));
  type('shop-address', shop);
  byId('shop-connect').click();
  await waitFor('the sign-in screen', () => byId('login-page') && text('login-shop-host'));
  // The shop's name arrives with its settings; a wrong one is told by the result.
  await waitFor('the shop\'s name', () => text('login-shop-name') === shopName, 5000).catch(() => undefined);
  r.login = { path: location.pathname, shopName: text('login-shop-name'), shopHost: text('login-shop-host') };
  r.storedHost = localStorage.getItem('kesto_desktop_tenant_host');

  type('login-username', 'admin');
  type('login-password', 'admin1234');
  byId('login-submit').click();
  await waitFor('the signed-in frame', () => byId('current-user') && location.pathname !== '/login');
  await sleep(300);
  const user = byId('current-user');
  r.landed = { path: location.pathname, role: user.dataset.role, user: user.querySelector('strong')?.textContent.trim(),
               shopName: text('shop-name') };

  const seen = [];
  document.addEventListener('visibilitychange', () => seen.push(document.visibilityState));
  // Each change waits for its event, not only the state: on a busy machine
  // the event can come after the state, and a window shown again by then
  // would have its hidden event read "visible".
  for (let i = 0; i < 2; i++) {
    await ipc.invoke('harness_window_visible', { visible: false });
    await waitFor('the page to be hidden', () => seen.length === 2 * i + 1);
    await ipc.invoke('harness_window_visible', { visible: true });
    await waitFor('the page to be visible again', () => seen.length === 2 * i + 2);
  }
  r.visibility = seen;
  // Let the window settle before the harness photographs it.
  await sleep(500);
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.page = document.body.innerText.slice(0, 500);
}
return JSON.stringify(r);
