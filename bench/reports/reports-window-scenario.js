// Run by the window harness inside the desktop window (the body of an async
// function, after the window scenarios' prelude), signed in at the shop at
// `control` (its host), whose trade holds many generated operations: once the
// device's mirror is loaded, takes the shop's API offline and times, each
// `samples` times, a plain SQLite page query of the same operations through
// `db_query` (the week's first 30 rows by date and their count and sum) and
// the native commands `local_operations` and `local_dashboard_summary` called
// bare, the operations log built by `local_operations` (first page and
// summary) and a search key in it, the dashboard by
// `local_dashboard_summary`, and a 366-day sales report built on the device. A screen
// is timed from its route's change, a key from its text input, each to the
// second animation frame after the screen drew its answer; in milliseconds.
const SAMPLES = Number(samples);
const sleep = harness.sleep;
const byId = harness.byId;
async function need(what, test, ms = 120000) {
  const value = await harness.until(test, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
const offline = (value) => fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: value }) });
const FLAG = 'kesto_mirror_bootstrapped::';
const tenant = () => Object.entries(localStorage).find(([k, v]) => k.startsWith(FLAG) && v === '1')?.[0].slice(FLAG.length);
const frames2 = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return Math.round(sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] * 100) / 100;
};
const summary = (label, times) => ({ label, samples: times.length, p50_ms: percentile(times, 50), p95_ms: percentile(times, 95) });

/** Milliseconds from a route's change to two frames after `ready()` holds, from another screen each time. */
async function routes(path, ready) {
  const times = [];
  for (let i = 0; i < SAMPLES; i++) {
    harness.go('/notifications');
    await need('the other screen', () => !byId('ops-list') && !byId('ds-count') && !byId('dash-sales-count'));
    await sleep(300);
    times.push(await new Promise((resolve) => {
      const t0 = performance.now();
      const observer = new MutationObserver(() => {
        if (!ready()) return;
        observer.disconnect();
        frames2().then(() => resolve(performance.now() - t0));
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      harness.go(path);
    }));
  }
  return times;
}

const logReady = () => byId('ops-list')?.getAttribute('aria-busy') === 'false' && byId('ops-row') && byId('ops-offline') && /\d/.test(byId('ops-count')?.textContent ?? '');
const idle = () => byId('ops-list')?.getAttribute('aria-busy') === 'false';

/** A letter added to "زبون " in the log's search: from its input to the drawn answer, and from the search sent. */
async function searches() {
  const keys = [];
  const sent = [];
  const field = byId('ops-search');
  const typeText = (text) => {
    field.value = text;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  for (let i = 0; i < SAMPLES; i++) {
    typeText('زبون ');
    await sleep(900);
    await need('the log idle', idle);
    const list = byId('ops-list');
    const m = await new Promise((resolve) => {
      let started = null;
      const observer = new MutationObserver(() => {
        const busy = list.getAttribute('aria-busy') === 'true';
        if (busy && started === null) started = performance.now();
        if (busy || started === null) return;
        observer.disconnect();
        frames2().then(() => resolve({ key: performance.now() - t0, sent: performance.now() - started }));
      });
      observer.observe(list, { attributes: true, attributeFilter: ['aria-busy'] });
      const t0 = performance.now();
      typeText(`زبون ${1 + i}`);
    });
    keys.push(m.key);
    sent.push(m.sent);
  }
  typeText('');
  await sleep(900);
  await need('the log idle', idle);
  return { keys, sent };
}

const r = { results: [] };
try {
  await need('the signed-in frame', () => byId('frame-header'));
  await need('the mirror on the device', tenant, 280000);
  const dbName = `sqlite:kesto_web_${tenant()}.db`;
  await offline('api');
  dispatchEvent(new Event('offline'));
  await need('the offline status', () => document.querySelector('[data-testid="connection-status"][data-status="offline"]'));

  // The baseline: the week's operations straight from the tables, one page and one summary.
  const ops = `SELECT id, 'sale' AS type, amount, sale_date AS at FROM sales WHERE COALESCE(is_deleted, 0) = 0
    UNION ALL SELECT id, 'payment', amount, payment_date FROM client_payments WHERE COALESCE(is_deleted, 0) = 0
    UNION ALL SELECT id, 'expense', amount, created_at FROM expenses WHERE COALESCE(is_deleted, 0) = 0`;
  const query = (sql, params) => window.__KESTO_IPC__.invoke('db_query', { dbName, sql, params });
  const plain = [];
  for (let i = 0; i < SAMPLES; i++) {
    const t0 = performance.now();
    const [page, totals] = await Promise.all([
      query(`SELECT * FROM (${ops}) WHERE at >= ? ORDER BY at DESC LIMIT 30`, [weekFrom]),
      query(`SELECT COUNT(*) AS n, SUM(amount) AS total FROM (${ops}) WHERE at >= ?`, [weekFrom]),
    ]);
    plain.push(performance.now() - t0);
    r.plain_rows = { page: page.length ?? page.rows?.length, totals };
  }
  r.results.push(summary('plain SQLite page query and its count and sum through db_query (baseline)', plain));

  // The native commands the log and the dashboard stand on, called bare from the page.
  const bare = async (command, args) => {
    const times = [];
    for (let i = 0; i < SAMPLES; i++) {
      const t0 = performance.now();
      await window.__KESTO_IPC__.invoke(command, { dbName, ...args });
      times.push(performance.now() - t0);
    }
    return times;
  };
  r.results.push(summary('local_operations alone: the first page of 30 (baseline of the log)',
    await bare('local_operations', { params: { page: 1, page_size: 30, search: '', today_iso: today } })));
  r.results.push(summary('local_dashboard_summary alone: the whole period (baseline of the dashboard)',
    await bare('local_dashboard_summary', { todayIso: today, baseIncludesPendingCreates: false })));

  r.results.push(summary('operations log by local_operations: first page and summary drawn', await routes('/operations', logReady)));
  r.log_count = byId('ops-count')?.textContent;
  const device = await searches();
  r.results.push(summary('operations log by local_operations: search key to drawn rows (the 400 ms typing pause included)', device.keys));
  r.results.push(summary('operations log by local_operations: search sent to drawn rows', device.sent));
  r.results.push(summary('dashboard by local_dashboard_summary: drawn', await routes('/dashboard', () => /\d/.test(byId('dash-sales-count')?.textContent ?? ''))));
  r.results.push(summary('sales report of 366 days built on the device: drawn',
    await routes(`/reports/daily-sales?period=custom&from=${yearFrom}&to=${today}`, () => Number(byId('ds-count')?.textContent) > 1000)));
  r.calls = [...new Set((await harness.trace()).filter((l) => l.startsWith('call:local_')).map((l) => l.slice(5).split(' ')[0]))].sort();
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
await offline(false);
return JSON.stringify(r);
