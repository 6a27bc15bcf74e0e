#!/usr/bin/env node
'use strict';

// The chart of accounts' filter over 2,000 accounts and the audit log grown
// to 5,000 rows, in chromium, against bare pages of the same run: a field
// that echoes each key, and a plain table of 5,000 rows scrolled the same way.
// A keystroke ends at the frame after the page changed for it (two animation
// frames); a scroll step at the second frame after the scroll position was
// set. p50 and p95 in milliseconds.
//   node bench/accounting/accounting-bench.js [out.json]
// Needs a build of the web application (npm run build in frontend/).

const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { launchBrowser, newContext } = require('../../testing/e2e/harness/browser');
const { WEB_ROOT, outPath, requireWebBuild, summary, pause, writeFigures, signInAdmin } = require('../web-bench');

const OUT = outPath('web_accounting');
const ACCOUNTS = 2_000;
const AUDIT_ROWS = 5_000;
const SAMPLES = 25;

/** Five roots, each with summary accounts of 20 detail accounts: 2,000 accounts in all. */
function chart() {
  const types = ['asset', 'liability', 'equity', 'revenue', 'expense'];
  const flat = [];
  const roots = types.map((type, r) => {
    const root = { id: r + 1, code: String(r + 1), name: `مجموعة ${r + 1}`, account_type: type, parent: null, is_postable: false, is_active: true, children: [] };
    flat.push(root);
    for (let s = 0; flat.length < ((r + 1) * ACCOUNTS) / types.length; s++) {
      const summary = { id: 1000 * (r + 1) + s, code: `${r + 1}${String(s).padStart(2, '0')}`, name: `حسابات ${r + 1}-${s}`, account_type: type, parent: root.id, is_postable: false, is_active: true, children: [] };
      root.children.push(summary);
      flat.push(summary);
      for (let d = 0; d < 19 && flat.length < ((r + 1) * ACCOUNTS) / types.length; d++) {
        const detail = { id: 100_000 * (r + 1) + s * 100 + d, code: `${summary.code}${String(d).padStart(2, '0')}`, name: `حساب تفصيلي ${summary.code}-${d}`, account_type: type,
          parent: summary.id, is_postable: true, is_active: true, current_balance: `${(d * 17.25).toFixed(2)}`, children: [] };
        summary.children.push(detail);
        flat.push(detail);
      }
    }
    return root;
  });
  return { roots, flat: flat.map(({ children, ...a }) => a) };
}

const ACTIONS = [['invoice_cancel', 'إلغاء فاتورة', 'high'], ['price_change', 'تعديل سعر', 'medium'], ['login', 'تسجيل دخول', 'low']];
const auditRows = Array.from({ length: AUDIT_ROWS }, (_, i) => {
  const [action, label, risk] = ACTIONS[i % ACTIONS.length];
  return { id: AUDIT_ROWS - i, action, action_label: label, risk, user_name: i % 7 ? 'admin' : null, entity_type: 'sale', entity_id: i,
    description: `عملية رقم ${AUDIT_ROWS - i} على المستند INV-${String(i).padStart(5, '0')}`, created_at: new Date(Date.UTC(2026, 2, 10) - i * 600_000).toISOString() };
});

// In the page: arms a measure from the next key to two frames after the first
// change inside `selector`; `__measured` answers it. `__scrollStep` times one
// scroll of an element to its second frame.
function probe() {
  const settle = (t0, resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
  // `mutation`: the first change inside `selector` after the key; `input`: the field's own input event.
  window.__arm = (selector, until) => {
    window.__measured = new Promise((resolve, reject) => {
      let t0 = null;
      const timer = setTimeout(() => reject(new Error(`no change in ${selector} after the key`)), 10_000);
      const done = () => {
        clearTimeout(timer);
        document.removeEventListener('keydown', onKey, true);
        settle(t0, resolve);
      };
      const onKey = () => { if (t0 === null) t0 = performance.now(); };
      document.addEventListener('keydown', onKey, true);
      if (until === 'input') {
        document.querySelector(selector).addEventListener('input', () => t0 !== null && done(), { once: true });
        return;
      }
      const observer = new MutationObserver(() => {
        if (t0 === null) return;
        observer.disconnect();
        done();
      });
      observer.observe(document.querySelector(selector), { subtree: true, childList: true, characterData: true, attributes: true });
    });
  };
  // One scroll step of the element (or of the page, when the element does not scroll itself).
  window.__scrollStep = (selector, by) => new Promise((resolve) => {
    const own = document.querySelector(selector);
    const el = own && own.scrollHeight > own.clientHeight + 1 ? own : document.scrollingElement;
    const t0 = performance.now();
    el.scrollTop = el.scrollTop + by > el.scrollHeight - el.clientHeight ? 0 : el.scrollTop + by;
    settle(t0, resolve);
  });
}


async function keystroke(page, selector, key, until = 'mutation') {
  await pause(60);
  await page.evaluate(([sel, u]) => window.__arm(sel, u), [selector, until]);
  await page.keyboard.press(key);
  return page.evaluate(() => window.__measured);
}

async function scrolls(page, selector, n) {
  const times = [];
  for (let i = 0; i < n; i++) {
    await pause(60);
    times.push(await page.evaluate(([sel]) => window.__scrollStep(sel, 700), [selector]));
  }
  return times;
}

async function main() {
  requireWebBuild();
  const { roots, flat } = chart();
  const shop = await ShopProcess.start({ webRoot: WEB_ROOT });
  const browser = await launchBrowser();
  const results = [];
  try {
    const context = await newContext(browser, shop);
    await context.addInitScript(probe);
    await context.route((url) => url.pathname === '/api/accounting/accounts/tree/', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(roots) }));
    await context.route((url) => url.pathname === '/api/accounting/accounts/', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(flat) }));
    await context.route((url) => url.pathname === '/api/activity/log/', (route) => {
      const q = new URL(route.request().url()).searchParams;
      const page = Math.max(1, Number(q.get('page')) || 1);
      const rows = q.get('search') ? auditRows.filter((r) => r.description.includes(q.get('search'))) : auditRows;
      const next = page * 50 < rows.length ? `?page=${page + 1}` : null;
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ count: rows.length, next, results: rows.slice((page - 1) * 50, page * 50) }) });
    });

    // The baselines: a bare field that echoes each key, and a bare table of as many rows.
    const bare = await context.newPage();
    await bare.setViewportSize({ width: 1366, height: 900 });
    await bare.setContent(`<!doctype html><html dir="rtl"><body style="margin:0"><input id="f"><p id="o"></p>
      <div id="s" style="height:700px;overflow:auto"><table>${auditRows.map((r) => `<tr><td>${r.created_at}</td><td>${r.user_name ?? 'النظام'}</td><td>${r.action_label}</td><td>${r.description}</td></tr>`).join('')}</table></div>
      <script>f.oninput=()=>{o.textContent=f.value}</script></body></html>`);
    await bare.evaluate(probe);
    await bare.focus('#f');
    const echo = [];
    for (let i = 0; i < SAMPLES * 2; i++) echo.push(await keystroke(bare, '#o', String(i % 10)));
    results.push(summary('keystroke echo (baseline)', echo));
    const bareInput = [];
    for (let i = 0; i < SAMPLES; i++) bareInput.push(await keystroke(bare, '#f', 'a', 'input'));
    results.push(summary('key to its input event in a bare field (baseline)', bareInput));
    results.push(summary(`scroll step of 700 px, bare table of ${AUDIT_ROWS} rows (baseline)`, await scrolls(bare, '#s', SAMPLES * 2)));
    await bare.close();

    const page = await context.newPage();
    await signInAdmin(page, shop.origin);

    await page.goto(`${shop.origin}/accounting/accounts`);
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="chart-row"]:not([hidden])').length === n, ACCOUNTS, { timeout: 60_000 });
    const search = page.locator('[data-testid="chart-search"]');
    await search.focus();
    const narrow = [];
    const widen = [];
    // "x" matches no account (the tree empties), Backspace brings all 2,000 back.
    for (let i = 0; i < SAMPLES; i++) {
      narrow.push(await keystroke(page, '[data-testid="chart-tree"]', 'x'));
      widen.push(await keystroke(page, '[data-testid="chart-tree"]', 'Backspace'));
    }
    results.push(summary(`account filter over ${ACCOUNTS} accounts, a key that hides them all`, narrow));
    results.push(summary(`account filter over ${ACCOUNTS} accounts, a key that shows them all again`, widen));
    const refine = [];
    for (let i = 0; i < SAMPLES; i++) {
      await search.fill('');
      await page.waitForFunction((n) => document.querySelectorAll('[data-testid="chart-row"]:not([hidden])').length === n, ACCOUNTS);
      refine.push(await keystroke(page, '[data-testid="chart-tree"]', String(1 + (i % 5))));
    }
    results.push(summary(`account filter over ${ACCOUNTS} accounts, the first digit of a code`, refine));

    await page.goto(`${shop.origin}/audit-log`);
    await page.locator('[data-testid="audit-row"]').first().waitFor();
    for (let shown = 50; shown < AUDIT_ROWS; shown += 50) {
      await page.getByRole('button', { name: 'المزيد' }).click();
      await page.waitForFunction((n) => document.querySelectorAll('[data-testid="audit-row"]').length >= n, shown + 50, { timeout: 60_000 });
    }
    results.push(summary(`audit log of ${AUDIT_ROWS} rows, scroll step of 700 px`, await scrolls(page, 'main.content', SAMPLES * 2)));
    // Keys inside the search's 350 ms pause, so the 5,000 rows stay while they are typed.
    const field = page.locator('[data-testid="audit-search"]');
    await field.focus();
    const typed = [];
    for (let i = 0; i < SAMPLES; i++) typed.push(await keystroke(page, '[data-testid="audit-search"]', 'a', 'input'));
    results.push(summary(`audit log of ${AUDIT_ROWS} rows, a key in the search field`, typed));
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
  }
  writeFigures(OUT, { accounts: ACCOUNTS, audit_rows: AUDIT_ROWS, results });
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
