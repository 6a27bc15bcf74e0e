#!/usr/bin/env node
'use strict';

// The return form over a sale of 200 lines, in chromium, against a bare
// keystroke echo in the same run: a key typed into line 200's quantity until
// the return's total is painted (two animation frames after it changes), and
// the same into line 1's. p50 and p95 in milliseconds.
//   node bench/returns/return-form-bench.js [out.json]
// Needs a build of the web application (npm run build in frontend/).

const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { launchBrowser, newContext } = require('../../testing/e2e/harness/browser');
const { WEB_ROOT, outPath, requireWebBuild, summary, pause, writeFigures, signInAdmin } = require('../web-bench');

const OUT = outPath('web_return_form');
const LINES = 200;
const SAMPLES = 25;

// In the page: arms a measure from the next key to two frames after the text
// of `selector` differs from what it was; `__measured` answers it.
function probe() {
  window.__arm = (selector) => {
    const before = document.querySelector(selector)?.textContent;
    window.__measured = new Promise((resolve, reject) => {
      let t0 = null;
      const timer = setTimeout(() => reject(new Error(`no change in ${selector} after the key`)), 10_000);
      const onKey = () => { if (t0 === null) t0 = performance.now(); };
      document.addEventListener('keydown', onKey, true);
      const observer = new MutationObserver(() => {
        if (t0 === null || document.querySelector(selector)?.textContent === before) return;
        observer.disconnect();
        clearTimeout(timer);
        document.removeEventListener('keydown', onKey, true);
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
  };
}


async function keystroke(page, selector, key) {
  await pause(60);
  await page.evaluate((sel) => window.__arm(sel), selector);
  await page.keyboard.press(key);
  return page.evaluate(() => window.__measured);
}

/** A sale of `LINES` generated products, 3 of each, made through the API as the manager. */
async function bigSale(shop) {
  const call = async (method, url, body, token) => {
    const res = await fetch(url, { method, headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) }, body: JSON.stringify(body) });
    if (!res.ok) throw new Error(`${url}: ${res.status} ${await res.text()}`);
    return res.json();
  };
  await shop.control('POST', 'products/generated', { count: LINES });
  const { access } = await call('POST', `${shop.origin}/api/auth/login/`, { username: 'admin', password: 'admin1234' });
  const items = Array.from({ length: LINES }, (_, i) => ({ product: 900_000 + i, product_name: `صنف ${i}`, quantity: '3', price: '2.00', total_price: '6.00' }));
  return call('POST', `${shop.origin}/api/sales/`, { amount: (LINES * 6).toFixed(2), payment_type: 'cash', fund: 1, items }, access);
}

async function main() {
  requireWebBuild();
  const shop = await ShopProcess.start({ webRoot: WEB_ROOT });
  const browser = await launchBrowser();
  const results = [];
  try {
    const sale = await bigSale(shop);
    const context = await newContext(browser, shop);
    await context.addInitScript(probe);

    // The baseline: a bare field that echoes each key, in the same browser.
    const bare = await context.newPage();
    await bare.setContent('<!doctype html><html dir="rtl"><body><input id="f"><p id="o"></p><script>f.oninput=()=>{o.textContent=f.value}</script></body></html>');
    await bare.evaluate(probe);
    await bare.focus('#f');
    const echo = [];
    for (let i = 0; i < SAMPLES; i++) echo.push(await keystroke(bare, '#o', String(i % 10)));
    results.push(summary('keystroke echo (baseline)', echo));
    await bare.close();

    const page = await context.newPage();
    await signInAdmin(page, shop.origin);
    await page.goto(`${shop.origin}/sales/returns/new?sale=${sale.id}`);
    await page.locator(`[data-testid="line-qty-${LINES - 1}"]`).waitFor({ timeout: 60_000 });

    for (const [label, index] of [['line 200', LINES - 1], ['line 1', 0]]) {
      const field = page.locator(`[data-testid="line-qty-${index}"]`);
      await field.scrollIntoViewIfNeeded();
      await field.focus();
      const times = [];
      for (let i = 0; i < SAMPLES; i++) {
        await field.selectText();
        // 1, 2, 3 in turn: each key a new quantity within what may come back.
        times.push(await keystroke(page, '[data-testid="return-total"]', String(1 + (i % 3))));
      }
      results.push(summary(`return form of ${LINES} lines: key in ${label}'s quantity to painted total`, times));
    }
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
  }
  writeFigures(OUT, { lines: LINES, results });
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
