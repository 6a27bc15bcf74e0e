// Signed in at the shop at `control` (its host) as the manager, with the
// device's mirror loaded: reads the dashboard (today and the whole trade) and
// the operations log (its rows and summary) from the server, takes the shop's
// API offline and reads them again, now built on the device, with the
// statements of the `client`, `supplier` and `fund` named, and answers the figures shown
// with the native commands the page called meanwhile.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const text = (id) => (byId(id)?.textContent ?? '').trim();
async function need(what, test, ms = 20000) {
  const value = await harness.until(test, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
const offline = (value) => fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: value }) });
const mirrorLoaded = () => Object.entries(localStorage).some(([k, v]) => k.startsWith('kesto_mirror_bootstrapped::') && v === '1');

const calls = async () => (await window.__KESTO_IPC__.invoke('harness_trace', {})).filter((l) => l.startsWith('call:local_')).map((l) => l.slice(5).split(' ')[0]);

const DASHBOARD = { title: 'dash-sales-title', sales: 'dash-sales-total', count: 'dash-sales-count', cash: 'dash-sales-cash', credit: 'dash-sales-credit',
  purchases: 'dash-purchases', funds: 'dash-cash', debts: 'dash-client-debts' };
const dashboard = () => Object.fromEntries(Object.entries(DASHBOARD).map(([k, id]) => [k, text(id)]));
// The log's rows as shown, and its summary cards.
const operations = () => ({
  rows: [...document.querySelectorAll('[data-testid="ops-row"]')].map((r) => [r.dataset.type, r.dataset.id,
    ...['ops-serial', 'ops-party', 'ops-amount'].map((id) => (r.querySelector(`[data-testid="${id}"]`)?.textContent ?? '').trim())]),
  in: text('ops-in'), out: text('ops-out'), count: text('ops-count'),
});

// Each screen's figures once they are shown; `device` waits for the banner of a reading built on the device.
async function read(device) {
  const banner = () => !device || byId('offline-snapshot-banner');
  const cards = (period) => banner() && byId('dash-cards')?.dataset.loaded === (device ? 'device' : 'server') && period(byId('dash-cards').dataset.period ?? '');
  const out = {};
  harness.go('/dashboard');
  // Today first (the screen opens on it), then the whole trade.
  await need('today on the dashboard', () => cards((p) => /^(\d{4}-\d{2}-\d{2})\.\.\1$/.test(p)));
  out.today = { ...dashboard(), period: byId('dash-cards').dataset.period };
  byId('dash-preset-all').click();
  await need('the whole trade on the dashboard', () => cards((p) => p === '..'));
  out.dashboard = dashboard();
  if (device) {
    harness.go(`/clients-page/${client}/statement`);
    await need('the client statement', () => banner() && text('statement-balance'));
    out.client = text('statement-balance');
    harness.go(`/suppliers/${supplier}/statement`);
    await need('the supplier statement', () => banner() && text('statement-closing'));
    out.supplier = text('statement-closing');
    harness.go(`/funds/${fund}/statement`);
    await need('the fund statement', () => banner() && text('statement-balance'));
    out.fund = text('statement-balance');
  }
  harness.go('/operations');
  await need('the operations log', () => (!device || byId('ops-offline')) && byId('ops-period-all'));
  byId('ops-period-all').click();
  await need('every operation of the shop', () => byId('ops-period-all').getAttribute('aria-pressed') === 'true'
    && byId('ops-list').getAttribute('aria-busy') !== 'true' && document.querySelectorAll('[data-testid="ops-row"]').length > 0);
  // The summary comes with the page; a count that never matches the rows is left for the caller to see.
  await harness.until(() => text('ops-count') === String(document.querySelectorAll('[data-testid="ops-row"]').length), 5000);
  out.operations = operations();
  return out;
}

const r = {};
try {
  await need('the signed-in frame', () => byId('frame-header'));
  await need('the mirror on the device', mirrorLoaded, 60000);
  r.online = await read(false);
  await offline('api');
  dispatchEvent(new Event('offline'));
  await need('the offline status', () => document.querySelector('[data-testid="connection-status"][data-status="offline"]'));
  r.offline = await read(true);
  r.calls = [...new Set(await calls())].sort();
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
await offline(false);
return JSON.stringify(r);
