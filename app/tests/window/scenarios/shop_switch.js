// Signed in at the first shop: reads its currencies on the settings screen,
// switches to the shop at `other` (signing in as `user`/`password`), and
// reads the currencies there.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const text = (el) => (el?.textContent ?? '').trim();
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
// Moves the page's router, as a link would.
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
async function currencies() {
  go('/settings?tab=regional&sub=currencies');
  await waitFor('the currencies panel', () => byId('currencies-panel') && document.querySelector('[data-currency]'));
  await sleep(500);
  return {
    rates: Object.fromEntries([...document.querySelectorAll('[data-currency]')]
      .map((row) => [row.dataset.currency, text(row.querySelector('[data-testid="currency-rate"]'))])),
    calculator: text(byId('calc-result')),
  };
}
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  r.first = await currencies();
  go('/select-shop');
  await waitFor('the shop chooser', () => byId('select-shop-page'));
  byId('mode-address').click();
  await waitFor('the address field', () => byId('shop-address'));
  type('shop-address', other);
  byId('shop-connect').click();
  await waitFor('the other shop\'s sign-in', () => byId('login-page') && text(byId('login-shop-host')) === other);
  type('login-username', user);
  type('login-password', password);
  byId('login-submit').click();
  await waitFor('the signed-in frame', () => byId('frame-header') && location.pathname !== '/login');
  // The header names the shop once the new shop's settings are read.
  await waitFor("the new shop's name", () => text(byId('shop-name')) !== '');
  r.shopName = text(byId('shop-name'));
  r.second = await currencies();
  r.cache = localStorage.getItem(`store_exchange_rates_cache_v1::${other.replace(/[^A-Za-z0-9]+/g, '_')}`) !== null;
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.page = document.body.innerText.slice(0, 400);
}
return JSON.stringify(r);
