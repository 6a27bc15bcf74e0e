#!/usr/bin/env node
'use strict';

// The till in chromium at 50,000 products, against a bare keystroke echo in
// the same run: scan to painted line with an empty cart and with 200 lines
// (from the scanner's Enter, which completes the code), and typing into line
// 200's quantity (from the key). Each figure ends at the frame after the page
// shows its result (two animation frames); p50 and p95 in milliseconds. The
// supermarket till's scan to painted line runs last, on the same catalogue.
//   node bench/till/till-bench.js [out.json]
// Needs a build of the web application (npm run build in frontend/).

const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { launchBrowser, newContext } = require('../../testing/e2e/harness/browser');
const { fillLogin } = require('../../testing/e2e/harness/screens');
const { scan } = require('../../testing/e2e/harness/scanner');
const { generatedCatalogue, generatedCode } = require('../../testing/shop-server/generated-catalogue');
const { WEB_ROOT, outPath, requireWebBuild, summary, pause, writeFigures } = require('../web-bench');

const OUT = outPath('web_till');
const N = 50_000;
const SAMPLES = 25;

const code = generatedCode;
const catalogue = JSON.stringify(generatedCatalogue(N));

// In the page: arms a measure from the next key (or the next `key`) to two
// frames after the text of `selector` differs from `before`; `__measured`
// answers it. The key is seen on the window, before any of the page's own
// listeners (the till's are on the document) can act on it.
function probe() {
  window.__arm = (selector, before, key) => {
    window.__measured = new Promise((resolve) => {
      let t0 = null;
      const onKey = (e) => {
        if (t0 === null && (!key || e.key === key)) t0 = performance.now();
      };
      window.addEventListener('keydown', onKey, true);
      const check = () => {
        if (t0 === null || document.querySelector(selector)?.textContent === before) return;
        observer.disconnect();
        requestAnimationFrame(() => requestAnimationFrame(() => {
          window.removeEventListener('keydown', onKey, true);
          resolve(performance.now() - t0);
        }));
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
  };
}


/** Runs `act` while the page measures from its first key (or `key`) until the text of `selector` changes. */
async function measure(page, selector, act, key = null) {
  const before = await page.locator(selector).textContent();
  await pause(100);
  await page.evaluate(([sel, text, k]) => window.__arm(sel, text, k), [selector, before, key]);
  await act();
  return page.evaluate(() => window.__measured);
}

const SUBTOTAL = '[data-testid="till-subtotal"]';

async function main() {
  requireWebBuild();
  const shop = await ShopProcess.start({ webRoot: WEB_ROOT });
  const browser = await launchBrowser();
  const results = [];
  try {
    const context = await newContext(browser, shop);
    await context.addInitScript(probe);
    await context.route((url) => url.pathname === '/api/products/' && url.searchParams.get('pagination') === 'false',
      (route) => route.fulfill({ status: 200, contentType: 'application/json', body: catalogue }));

    // The baseline: a bare field that echoes each key, in the same browser.
    const bare = await context.newPage();
    await bare.setContent('<!doctype html><html dir="rtl"><body><input id="f"><p id="o"></p><script>f.oninput=()=>{o.textContent=f.value}</script></body></html>');
    await bare.evaluate(probe);
    await bare.focus('#f');
    const echo = [];
    for (let i = 0; i < SAMPLES * 2; i++) echo.push(await measure(bare, '#o', () => bare.keyboard.press(String(i % 10))));
    results.push(summary('keystroke echo (baseline)', echo));
    await bare.close();

    const page = await context.newPage();
    await page.setViewportSize({ width: 1366, height: 900 });
    await page.goto(`${shop.origin}/login`);
    await page.locator('[data-testid="login-username"]').waitFor();
    await fillLogin(page, 'cashier', 'cashier1234');
    await page.waitForURL((url) => url.pathname !== '/login');
    await page.goto(`${shop.origin}/`);
    await page.locator('[data-testid="till"]').waitFor();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="product-card"]').length > 0);
    // The catalogue of 50,000 is in once the last product's code is known.
    await page.locator('[data-testid="till-total"]').click();
    await scan(page, code(N - 1));
    await page.locator('[data-testid="posCartQty-0"]').waitFor({ timeout: 60_000 });
    await page.locator('[data-testid="remove-line-0"]').click();

    const scanEmpty = [];
    for (let i = 0; i < SAMPLES; i++) {
      scanEmpty.push(await measure(page, SUBTOTAL, () => scan(page, code(i)), 'Enter'));
      await page.locator('[data-testid="remove-line-0"]').click();
      await page.locator('[data-testid="posCartQty-0"]').waitFor({ state: 'detached' });
    }
    results.push(summary('scan to painted line, empty cart', scanEmpty));

    for (let i = 0; i < 200; i++) {
      await pause(80);
      await scan(page, code(1000 + i));
    }
    await page.waitForFunction(() => document.querySelector('[data-testid="till-subtotal"]')?.textContent !== '0.00');
    const scanFull = [];
    for (let i = 0; i < SAMPLES; i++) {
      scanFull.push(await measure(page, SUBTOTAL, () => scan(page, code(5000 + i)), 'Enter'));
    }
    results.push(summary('scan to painted line, 200 lines in the cart', scanFull));

    // Line 200's quantity field: scrolled into view, each key a new quantity.
    await page.evaluate(() => {
      const viewport = document.querySelector('[data-testid="cart-lines"] cdk-virtual-scroll-viewport, [data-testid="cart-lines"] .cdk-virtual-scroll-viewport');
      // The rows' pitch as drawn (it follows the till's settings): two neighbouring lines' quantity fields.
      const [a, b] = viewport ? viewport.querySelectorAll('[data-testid^="posCartQty-"]') : [];
      if (a && b) viewport.scrollTop = 199 * (b.getBoundingClientRect().top - a.getBoundingClientRect().top);
    });
    const field = page.locator('[data-testid="posCartQty-199"]');
    await field.waitFor();
    await field.focus();
    const typing = [];
    for (let i = 0; i < SAMPLES; i++) {
      await field.selectText();
      typing.push(await measure(page, SUBTOTAL, () => page.keyboard.press(String(2 + (i % 8)))));
    }
    results.push(summary('typing into line 200\'s quantity', typing));

    // The supermarket till on the same catalogue and browser: its scan to painted line against the standard till's above.
    await page.goto(`${shop.origin}/pos-supermarket`);
    await page.locator('[data-testid="sm-scan"]').waitFor();
    const SM_TOTAL = '[data-testid="sm-total"]';
    if (await page.locator('[data-testid="sm-line-0"]').count()) {
      await page.keyboard.press('Control+Delete');
      await page.locator('[data-testid="confirm-accept"]').click();
    }
    await page.locator('[data-testid="sm-line-0"]').waitFor({ state: 'detached' });
    // The page was loaded afresh: its catalogue of 50,000 is in once the last product's code is
    // known. Until then the code is unknown, and Escape closes that notice.
    const lastKnown = async () => {
      await scan(page, code(N - 1));
      return page.locator('[data-testid="sm-line-0"]').waitFor({ timeout: 2_000 })
        .then(() => true, async () => { await page.keyboard.press('Escape'); return false; });
    };
    for (let tries = 1; !(await lastKnown()); tries++) {
      if (tries === 30) throw new Error('the supermarket till never knew the last product\'s code');
    }
    const smEmpty = [];
    for (let i = 0; i < SAMPLES; i++) {
      // Delete with the box empty takes the active line out.
      await page.keyboard.press('Delete');
      await page.locator('[data-testid="sm-line-0"]').waitFor({ state: 'detached' });
      smEmpty.push(await measure(page, SM_TOTAL, () => scan(page, code(i)), 'Enter'));
    }
    results.push(summary('supermarket: scan to painted line, one line in the cart', smEmpty));
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
  }
  writeFigures(OUT, { products: N, results });
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
