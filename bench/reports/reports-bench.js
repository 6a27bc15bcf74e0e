#!/usr/bin/env node
'use strict';

// The operations log and the sales report in chromium over a shop of 100,000
// operations on the fake shop server (its generated trade, in its documents
// and in the mirror the page bootstraps): the log's first page and summary
// online and built on the device offline, a search key to the painted rows
// both ways, and a 366-day sales report built on the device, against a plain
// IndexedDB cursor read of the same operations from the page's mirror in the
// same run. A screen is timed from its route's change, a key from its text
// input, each to the second animation frame after the screen has drawn its
// answer; p50 and p95 in milliseconds.
//   node bench/reports/reports-bench.js [out.json]
// Needs a build of the web application (npm run build in frontend/).

const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { launchBrowser, newContext } = require('../../testing/e2e/harness/browser');
const { connectionIs } = require('../../testing/e2e/harness/screens');
const { WEB_ROOT, outPath, requireWebBuild, summary, pause, writeFigures, signInAdmin } = require('../web-bench');

const OUT = outPath('web_reports_page');
const N = 100_000;
const SAMPLES = 5;
const TABLES = ['sales', 'client_payments', 'expenses'];

// In the page: `__route(path, ready)` goes to `path` in the application and
// answers the milliseconds until two frames after `ready()` holds;
// `__armLoad()` + `__measured` time a search key to the log's next drawn
// answer (`key` from the text, `search` from the search being sent).
function probe() {
  const frames2 = (f) => requestAnimationFrame(() => requestAnimationFrame(f));
  window.__route = (path, ready) => new Promise((resolve, reject) => {
    const test = new Function(`return (${ready})();`);
    const timer = setTimeout(() => reject(new Error(`${path} not drawn in 120 s`)), 120_000);
    const t0 = performance.now();
    const check = () => {
      if (!test()) return;
      observer.disconnect();
      clearTimeout(timer);
      frames2(() => resolve(performance.now() - t0));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    history.pushState(null, '', path);
    dispatchEvent(new PopStateEvent('popstate', { state: null }));
  });
  window.__armLoad = () => {
    window.__measured = new Promise((resolve, reject) => {
      let t0 = null;
      let sent = null;
      const timer = setTimeout(() => reject(new Error('no answer drawn after the key')), 120_000);
      const onInput = () => { if (t0 === null) t0 = performance.now(); };
      document.addEventListener('input', onInput, true);
      const list = document.querySelector('[data-testid="ops-list"]');
      const observer = new MutationObserver(() => {
        if (t0 === null) return;
        const busy = list.getAttribute('aria-busy') === 'true';
        if (busy && sent === null) sent = performance.now();
        if (busy || sent === null) return;
        observer.disconnect();
        clearTimeout(timer);
        document.removeEventListener('input', onInput, true);
        frames2(() => resolve({ key: performance.now() - t0, search: performance.now() - sent }));
      });
      observer.observe(list, { attributes: true, attributeFilter: ['aria-busy'] });
    });
  };
}

// The log is drawn once its list is not busy, its rows are there and its summary shows a count.
const LOG_READY = `() => document.querySelector('[data-testid="ops-list"]')?.getAttribute('aria-busy') === 'false'
  && document.querySelector('[data-testid="ops-row"]') && /\\d/.test(document.querySelector('[data-testid="ops-count"]')?.textContent ?? '')`;
const LOG_OFFLINE_READY = `() => (${LOG_READY})() && document.querySelector('[data-testid="ops-offline"]')`;
const REPORT_READY = `() => Number(document.querySelector('[data-testid="ds-count"]')?.textContent) > 1000`;

/** The route's time from another screen, `SAMPLES` times. */
async function routes(page, path, ready) {
  const times = [];
  for (let i = 0; i < SAMPLES; i++) {
    await page.evaluate(() => { history.pushState(null, '', '/notifications'); dispatchEvent(new PopStateEvent('popstate', { state: null })); });
    await page.locator('[data-testid="ops-list"], [data-testid="ds-count"]').first().waitFor({ state: 'detached' });
    await pause(300);
    times.push(await page.evaluate(([p, r]) => window.__route(p, r), [path, ready]));
  }
  return times;
}

/** Search keys in the log: the word typed, its last letter timed, the field emptied again. */
async function searches(page) {
  const field = page.locator('[data-testid="ops-search"]');
  const keys = [];
  const sent = [];
  for (let i = 0; i < SAMPLES; i++) {
    await field.fill('زبون ');
    await page.waitForFunction(() => document.querySelector('[data-testid="ops-list"]')?.getAttribute('aria-busy') === 'false');
    await pause(700);
    await page.waitForFunction(() => document.querySelector('[data-testid="ops-list"]')?.getAttribute('aria-busy') === 'false');
    await page.evaluate(() => window.__armLoad());
    await field.focus();
    await page.keyboard.insertText(String(1 + i));
    const m = await page.evaluate(() => window.__measured);
    keys.push(m.key);
    sent.push(m.search);
  }
  await field.fill('');
  await page.waitForFunction(() => document.querySelector('[data-testid="ops-list"]')?.getAttribute('aria-busy') === 'false');
  return { keys, sent };
}

/** The page's mirror read by a bare IndexedDB cursor over the operations' tables (or one getAll a table), by each table's key range as the page's store reads. */
function cursorRead([tables, all]) {
  return new Promise((resolve, reject) => {
    indexedDB.databases().then((dbs) => {
      const name = dbs.map((d) => d.name).find((n) => n.startsWith('kesto_mirror_'));
      const open = indexedDB.open(name);
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const db = open.result;
        try {
          const t0 = performance.now();
          const rows = db.transaction('rows', 'readonly').objectStore('rows');
          let count = 0;
          let left = tables.length;
          const done = () => {
            if (--left > 0) return;
            db.close();
            resolve({ ms: performance.now() - t0, count });
          };
          for (const table of tables) {
            const range = IDBKeyRange.bound([table], [table, []]);
            if (all) {
              const got = rows.getAll(range);
              got.onerror = () => reject(got.error);
              got.onsuccess = () => {
                count += got.result.filter((row) => row.amount).length;
                done();
              };
              continue;
            }
            const cursor = rows.openCursor(range);
            cursor.onerror = () => reject(cursor.error);
            cursor.onsuccess = () => {
              const c = cursor.result;
              if (!c) return done();
              count += c.value.amount ? 1 : 0;
              c.continue();
            };
          }
        } catch (error) {
          db.close();
          reject(error);
        }
      };
    }, reject);
  });
}

async function main() {
  requireWebBuild();
  const shop = await ShopProcess.start({ webRoot: WEB_ROOT });
  const browser = await launchBrowser();
  const results = [];
  let rows = 0;
  try {
    await shop.control('POST', 'operations/generated', { count: N });
    const zone = (await shop.control('GET', 'state')).settings?.timezone ?? 'Asia/Hebron';
    const context = await newContext(browser, shop);
    await context.addInitScript(probe);
    const page = await context.newPage();
    // A reload of the page in the middle of a measure is told, not hidden.
    page.on('framenavigated', (frame) => { if (frame === page.mainFrame()) console.error(`page at ${frame.url()}`); });
    await signInAdmin(page, shop.origin);
    await page.waitForFunction(() => Object.entries(localStorage).some(([k, v]) => k.startsWith('kesto_mirror_bootstrapped::') && v === '1'), null, { timeout: 280_000, polling: 500 });

    for (const all of [false, true]) {
      const bare = [];
      for (let i = 0; i < SAMPLES; i++) {
        const read = await page.evaluate(cursorRead, [TABLES, all]);
        bare.push(read.ms);
        rows = read.count;
      }
      results.push(summary(`plain IndexedDB ${all ? 'getAll of each table' : 'cursor read'} of the ${rows} operations in the page's mirror (baseline)`, bare));
    }

    results.push(summary('operations log online: first page and summary drawn', await routes(page, '/operations', LOG_READY)));
    const online = await searches(page);
    results.push(summary('operations log online: search key to drawn rows (the 400 ms typing pause included)', online.keys));
    results.push(summary('operations log online: search sent to drawn rows', online.sent));

    // The server's API gone: the page reads its mirror and queue.
    await shop.setOffline('api');
    await page.evaluate(() => window.dispatchEvent(new Event('offline')));
    await connectionIs(page, 'offline');
    results.push(summary('operations log built on the device: first page and summary drawn', await routes(page, '/operations', LOG_OFFLINE_READY)));
    const device = await searches(page);
    results.push(summary('operations log built on the device: search key to drawn rows (the 400 ms typing pause included)', device.keys));
    results.push(summary('operations log built on the device: search sent to drawn rows', device.sent));

    const day = (ms) => new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(ms);
    const today = day(Date.now());
    const from = day(Date.parse(`${today}T12:00:00Z`) - 365 * 86_400_000);
    results.push(summary(`sales report of 366 days (${from} to ${today}) built on the device: drawn`,
      await routes(page, `/reports/daily-sales?period=custom&from=${from}&to=${today}`, REPORT_READY)));
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
  }
  writeFigures(OUT, { operations: N, mirror_rows_read: rows, results });
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
