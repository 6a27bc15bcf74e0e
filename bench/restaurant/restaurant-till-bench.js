#!/usr/bin/env node
'use strict';

// The restaurant till in chromium over 80 more tables and 40 open orders:
// a burst of 50 change notices with one real change among them, against a
// single notice for one change in the same run. For each: the floor reads
// the burst triggered (the ideal is one) and the time from the first
// notice to the frame after the changed table is drawn; p50 and p95 in
// milliseconds.
//   node bench/restaurant/restaurant-till-bench.js [out.json]
// Needs a build of the web application (npm run build in frontend/).

const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { launchBrowser, newContext } = require('../../testing/e2e/harness/browser');
const { WEB_ROOT, outPath, requireWebBuild, percentile, pause, writeFigures, signInAdmin } = require('../web-bench');

const OUT = outPath('web_restaurant_till');
const TABLES = 80;
const ORDERS = 40;
const BURST = 50;
const SAMPLES = 16;


async function api(shop, token, method, route, body) {
  const res = await fetch(`${shop.origin}/api/${route}`, {
    method, headers: { Authorization: `Bearer ${token}`, ...(body ? { 'Content-Type': 'application/json' } : {}) }, body: body ? JSON.stringify(body) : undefined,
  });
  return res.status === 204 ? null : res.json();
}

/** Arms a measure in the page: from now until two frames after table `label` shows `state`. */
function armed(page, label, state) {
  return page.evaluate(([l, s]) => new Promise((resolve) => {
    const t0 = performance.now();
    const done = () => {
      const card = [...document.querySelectorAll('[data-testid="till-table"]')].find((c) => c.getAttribute('data-table') === l);
      if (!card || !card.textContent.includes(s)) return false;
      observer.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
      return true;
    };
    const observer = new MutationObserver(done);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  }), [label, state]);
}

async function main() {
  requireWebBuild();
  const shop = await ShopProcess.start({ webRoot: WEB_ROOT });
  const browser = await launchBrowser();
  const results = [];
  try {
    const login = await (await fetch(`${shop.origin}/api/auth/login/`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }),
    })).json();
    const token = login.access;
    const area = await api(shop, token, 'POST', 'restaurant/areas/', { name: 'قاعة الحفلات', floor: 1 });
    const made = [];
    for (let i = 1; i <= TABLES; i++) made.push(await api(shop, token, 'POST', 'restaurant/tables/', { label: `ح${i}`, area: area.id, seats: 4 }));
    for (let i = 0; i < ORDERS; i++) await api(shop, token, 'POST', 'restaurant/orders/', { table: made[i].id, guests_count: 2 });
    const free = made.slice(ORDERS);

    const context = await newContext(browser, shop);
    const page = await context.newPage();
    await signInAdmin(page, shop.origin);
    await api(shop, token, 'POST', 'shifts/', { opening_float: '0' });
    await page.goto(`${shop.origin}/restaurant/pos`);
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="till-table"]').length >= n, TABLES);

    const reads = async () => (await shop.control('GET', 'requests?path=/api/restaurant/tables/&method=GET')).length;
    const run = async (label, notices) => {
      const times = [];
      const counts = [];
      for (let i = 0; i < SAMPLES; i++) {
        // Each table is reserved, then freed again by the next sample.
        const table = free[Math.floor(i / 2) % free.length];
        const state = i % 2 === 0 ? 'محجوزة' : 'متاحة';
        await pause(600);
        const before = await reads();
        const measured = armed(page, table.label, state);
        measured.catch(() => {});
        // One real change (its own notice) and the rest of the burst.
        await api(shop, token, 'POST', `restaurant/tables/${table.id}/state/`, { state: i % 2 === 0 ? 'reserved' : 'free' });
        for (let n = 1; n < notices; n++) await shop.control('POST', 'feed/push', { event: { type: 'sync', action: 'updated', model: 'TableOrderItem', id: String(n) } });
        times.push(await measured);
        await pause(600);
        counts.push((await reads()) - before);
      }
      results.push({ label, samples: SAMPLES, reads_per_burst: Math.max(...counts), p50_ms: percentile(times, 50), p95_ms: percentile(times, 95) });
    };
    await run('one change, one notice (baseline)', 1);
    await run(`one change in a burst of ${BURST} notices`, BURST);
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
  }
  writeFigures(OUT, { tables: TABLES + 9, open_orders: ORDERS + 1, results });
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
