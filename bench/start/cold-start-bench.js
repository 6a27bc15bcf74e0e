#!/usr/bin/env node
'use strict';

// Cold starts in chromium, each in a fresh profile (a new context: no cache,
// no storage) against the fake shop server on loopback, median of 7, against
// a bare page served by the same server in the same run:
// - the sign-in form usable (its user name field drawn and the boot screen
//   out of the way), from navigation, against a bare form of the same fields;
// - the till usable after sign-in (the till and its first product cards
//   drawn, its search box holding the focus so that a scan goes in), from the
//   sign-in button, against a bare page that sends the same sign-in, fetches
//   the same product list, draws its first cards and focuses its search box.
// Each figure ends two animation frames after its state holds. Chromium is
// told to resolve no host but loopback, so that nothing leaves the machine
// and no request waits on the harness.
//   node bench/start/cold-start-bench.js [out.json]
// Needs a build of the web application (npm run build in frontend/).

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { launchBrowser } = require('../../testing/e2e/harness/browser');
const { WEB_ROOT, outPath, requireWebBuild, summary, writeFigures } = require('../web-bench');

const OUT = outPath('web_cold_start');
const SAMPLES = 7;
const FORM = '[data-testid="login-username"]';

// The bare pages: the same fields and test ids as the application's, nothing else.
const BARE_FORM = `<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>bare</title></head><body>
<form id="f"><input data-testid="login-username" name="username"><input data-testid="login-password" name="password" type="password">
<button data-testid="login-submit">دخول</button></form><div id="t"></div>
<script>
f.onsubmit = async (e) => {
  e.preventDefault();
  const login = await fetch('/api/auth/login/', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: f.username.value, password: f.password.value }) }).then((r) => r.json());
  const products = await fetch('/api/products/?pagination=false', { headers: { Authorization: 'Bearer ' + login.access } }).then((r) => r.json());
  const list = Array.isArray(products) ? products : products.results ?? [];
  f.remove();
  t.setAttribute('data-testid', 'till');
  t.innerHTML = '<input data-testid="catalog-search">'
    + list.slice(0, 60).map((p) => '<div data-testid="product-card">' + String(p.name).replace(/</g, '&lt;') + '</div>').join('');
  t.firstChild.focus();
};
</script></body></html>`;

// In the page: `__usable(check)` answers performance.now() two frames after
// `check()` first holds, looking again at every change of the page and of the focus.
function probe() {
  window.__usable = (check) => new Promise((resolve) => {
    let observer = null;
    let done = false;
    const test = () => {
      if (done || !check()) return false;
      done = true;
      observer?.disconnect();
      document.removeEventListener('focusin', test, true);
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
      return true;
    };
    if (test()) return;
    observer = new MutationObserver(test);
    observer.observe(document, { subtree: true, childList: true, attributes: true });
    document.addEventListener('focusin', test, true);
  });
  const shown = (selector) => {
    const el = document.querySelector(selector);
    return !!el && el.getClientRects().length > 0 && !el.disabled;
  };
  const bootGone = () => {
    const boot = document.getElementById('kesto-boot');
    return !boot || boot.classList.contains('wb-done');
  };
  window.__formReady = () => shown('[data-testid="login-username"]') && bootGone();
  const focused = (selector) => !!document.activeElement && document.activeElement === document.querySelector(selector);
  window.__tillReady = () => shown('[data-testid="till"]') && shown('[data-testid="product-card"]') && focused('[data-testid="catalog-search"]') && bootGone();
  window.__formUsable = window.__usable(window.__formReady);
}

/** A web root of the application's files and the bare page, so that the same server serves both. */
function benchWebRoot() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kesto-cold-start-'));
  for (const name of fs.readdirSync(WEB_ROOT)) fs.symlinkSync(path.resolve(WEB_ROOT, name), path.join(root, name));
  fs.writeFileSync(path.join(root, 'bench-bare-start.html'), BARE_FORM);
  return root;
}

/** One cold start in a fresh profile: the form usable from navigation, then the till usable from the sign-in button. */
async function coldStart(browser, url) {
  const context = await browser.newContext({ locale: 'ar', viewport: { width: 1366, height: 900 }, serviceWorkers: 'block' });
  try {
    await context.addInitScript(probe);
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'commit' });
    const form = await page.evaluate(() => window.__formUsable);
    await page.locator('[data-testid="login-username"]').fill('cashier');
    await page.locator('[data-testid="login-password"]').fill('cashier1234');
    const till = await page.evaluate(async () => {
      const t0 = performance.now();
      document.querySelector('[data-testid="login-submit"]').click();
      return (await window.__usable(window.__tillReady)) - t0;
    });
    return { form, till };
  } finally {
    await context.close();
  }
}

const ratio = (kesto, bare) => Math.round((kesto.p50_ms / bare.p50_ms) * 100) / 100;

async function main() {
  requireWebBuild();
  const root = benchWebRoot();
  const shop = await ShopProcess.start({ webRoot: root });
  const browser = await launchBrowser(['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1']);
  const times = { form: [], till: [], bareForm: [], bareTill: [] };
  try {
    // A first start of each warms the server and the browser's own code, then the two alternate.
    await coldStart(browser, `${shop.origin}/login`);
    await coldStart(browser, `${shop.origin}/bench-bare-start.html`);
    for (let i = 0; i < SAMPLES; i++) {
      await shop.reset();
      const app = await coldStart(browser, `${shop.origin}/login`);
      const bare = await coldStart(browser, `${shop.origin}/bench-bare-start.html`);
      times.form.push(app.form);
      times.till.push(app.till);
      times.bareForm.push(bare.form);
      times.bareTill.push(bare.till);
    }
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
  const form = summary('sign-in form usable, from navigation, fresh profile', times.form);
  const bareForm = summary('bare form of the same fields from the same server, from navigation (baseline)', times.bareForm);
  const till = summary('till usable after sign-in, from the sign-in button', times.till);
  const bareTill = summary('bare page: the same sign-in and product list, first cards drawn, from its button (baseline)', times.bareTill);
  writeFigures(OUT, {
    samples: SAMPLES,
    results: [bareForm, { ...form, ratio: ratio(form, bareForm) }, bareTill, { ...till, ratio: ratio(till, bareTill) }],
  });
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
