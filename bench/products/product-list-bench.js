#!/usr/bin/env node
'use strict';

// The product list in chromium at 50,000 products on the fake shop server,
// against a bare page of the same run holding the same answer: first paint
// of the list (from the page's navigation), scroll steps and the frames of a
// wheel scroll, and each letter of "حليب" typed into the search to the
// painted rows. The bare page filters the same array by the same text and
// sorts the hits with one Intl.Collator per key, then draws its first rows.
// The list writes a search once typing pauses (250 ms), so its keys are
// given both from the key and from the query written. Last, the list opened
// again after 150 changed products were announced (a patch) and after 151
// (past the patch limit: a full download). A figure ends at the second
// animation frame after its change; p50 and p95 in milliseconds.
//   node bench/products/product-list-bench.js [out.json]
// Needs a build of the web application (npm run build in frontend/).

const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { launchBrowser, newContext } = require('../../testing/e2e/harness/browser');
const { WEB_ROOT, outPath, requireWebBuild, summary, pause, writeFigures, signInAdmin } = require('../web-bench');

const OUT = outPath('web_product_list_page');
const N = 50_000;
const SAMPLES = 25;
const LOADS = 5;
const WORD = 'حليب';
const FIRST_ID = 900_000;

// In the page: the time the list's rows were first all there (`__listPainted`),
// the last time the address's query was written (`__queryAt`), a measure from
// the next typed letter to two frames after the query is written or the element
// changes (`__arm`, `__measured`), one scroll step (`__scrollStep`) and the
// frame intervals of a scroll (`__frames`).
function probe() {
  const frames2 = (f) => requestAnimationFrame(() => requestAnimationFrame(f));
  const replace = history.replaceState.bind(history);
  history.replaceState = (...args) => {
    window.__queryAt = performance.now();
    return replace(...args);
  };
  window.__listPainted = new Promise((resolve) => {
    const check = () => {
      const count = Number.parseInt(document.querySelector('[data-testid="products-count"]')?.textContent ?? '', 10);
      if (!(count >= window.__expectRows) || !document.querySelector('[data-testid="product-name"]')) return;
      observer.disconnect();
      frames2(() => resolve(performance.now()));
    };
    const observer = new MutationObserver(check);
    addEventListener('DOMContentLoaded', () => observer.observe(document.body, { subtree: true, childList: true, characterData: true }));
  });
  // `until`: 'query' ends after the query is written; 'change' after the first change inside `selector`.
  window.__arm = (selector, until) => {
    window.__measured = new Promise((resolve, reject) => {
      let t0 = null;
      const timer = setTimeout(() => reject(new Error(`no ${until} after the key`)), 10_000);
      const onKey = () => { if (t0 === null) t0 = performance.now(); };
      // An Arabic letter arrives as text input (no key event of its own): its first event starts the clock.
      const starts = ['keydown', 'beforeinput', 'input'];
      for (const e of starts) document.addEventListener(e, onKey, true);
      const done = (from) => {
        clearTimeout(timer);
        for (const e of starts) document.removeEventListener(e, onKey, true);
        frames2(() => resolve({ key: performance.now() - t0, after: performance.now() - from() }));
      };
      if (until === 'query') {
        const before = window.__queryAt;
        const poll = () => (t0 !== null && window.__queryAt !== before ? done(() => window.__queryAt) : setTimeout(poll, 1));
        poll();
        return;
      }
      const observer = new MutationObserver(() => {
        if (t0 === null) return;
        observer.disconnect();
        done(() => t0);
      });
      observer.observe(document.querySelector(selector), { subtree: true, childList: true, characterData: true });
    });
  };
  window.__scrollStep = (selector, by) => new Promise((resolve) => {
    const el = document.querySelector(selector);
    const t0 = performance.now();
    el.scrollTop = el.scrollTop + by > el.scrollHeight - el.clientHeight ? 0 : el.scrollTop + by;
    frames2(() => resolve(performance.now() - t0));
  });
  window.__frames = (ms) => new Promise((resolve) => {
    const times = [];
    let last = performance.now();
    const end = last + ms;
    const tick = (now) => {
      times.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(tick);
      else resolve(times);
    };
    requestAnimationFrame(tick);
  });
}

// The bare page: the same answer fetched and parsed, its first rows drawn in
// a hand-made window of fixed-height rows; typed text filters the array and
// sorts the hits with one collator.
const BARE = `<!doctype html><html dir="rtl" lang="ar"><body style="margin:0;font:14px sans-serif">
<input id="q" type="search"><p id="n"></p>
<div id="s" style="height:700px;overflow:auto;position:relative"><div id="h"></div><div id="w" style="position:absolute;inset-inline:0"></div></div>
<script>
const ROW = 48, SHOWN = 20;
let all = [], rows = [];
function draw() {
  const first = Math.floor(s.scrollTop / ROW);
  w.style.top = first * ROW + 'px';
  w.innerHTML = rows.slice(first, first + SHOWN).map((p) => '<div style="height:' + ROW + 'px;display:grid;grid-template-columns:2fr 1fr 100px 90px"><span>' + p.product_name
    + '</span><span>' + p.barcode + '</span><span>' + p.sale_price + '</span><span>' + p.stock_quantity + '</span></div>').join('');
}
function show(list) {
  rows = list;
  h.style.height = rows.length * ROW + 'px';
  n.textContent = rows.length + ' صنف';
  draw();
}
s.onscroll = draw;
q.oninput = () => {
  const text = q.value.trim();
  if (!text) return show(all);
  const collator = new Intl.Collator('ar');
  const hits = all.filter((p) => String(p.product_name).includes(text) || String(p.barcode) === text);
  hits.sort((a, b) => collator.compare(String(a.product_name), String(b.product_name)));
  show(hits);
};
fetch('/api/products/?pagination=false', { headers: { Authorization: 'Bearer ' + new URLSearchParams(location.search).get('token') } })
  .then((r) => r.json()).then((list) => {
    all = list;
    show(all);
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__painted = performance.now(); }));
  });
</script></body></html>`;

async function keystroke(page, selector, key, until) {
  await pause(60);
  await page.evaluate(([sel, u]) => window.__arm(sel, u), [selector, until]);
  await page.keyboard.insertText(key);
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

/** Frame intervals while the mouse wheel scrolls `selector` down by 60 notches. */
async function wheelFrames(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const frames = page.evaluate(() => window.__frames(1500));
  for (let i = 0; i < 60; i++) {
    await page.mouse.wheel(0, 240);
    await pause(16);
  }
  return frames;
}

/** Each letter of the word typed into an emptied field `SAMPLES` times: `read` of each key's measure, per letter. */
async function typedWord(page, fieldSelector, countSelector, until, read) {
  const perLetter = WORD.split('').map(() => []);
  for (let i = 0; i < SAMPLES; i++) {
    await page.locator(fieldSelector).fill('');
    await page.waitForFunction(([sel, n]) => Number.parseInt(document.querySelector(sel)?.textContent ?? '', 10) >= n, [countSelector, N]);
    await pause(400);
    for (let l = 0; l < WORD.length; l++) {
      perLetter[l].push(read(await keystroke(page, countSelector, WORD[l], until)));
      await pause(300);
    }
  }
  return perLetter;
}

async function main() {
  requireWebBuild();
  const shop = await ShopProcess.start({ webRoot: WEB_ROOT });
  const browser = await launchBrowser();
  const results = [];
  try {
    await shop.control('POST', 'products/generated', { count: N });
    const login = await fetch(`${shop.origin}/api/auth/login/`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
    const token = (await login.json()).access;
    const context = await newContext(browser, shop);
    await context.addInitScript(probe);
    await context.addInitScript((n) => { window.__expectRows = n; }, N);
    await context.route((url) => url.pathname === '/bench/bare-list', (route) => route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: BARE }));

    // The baseline, in the same browser.
    const bare = await context.newPage();
    await bare.setViewportSize({ width: 1366, height: 900 });
    const bareLoads = [];
    for (let i = 0; i < LOADS; i++) {
      await bare.goto(`${shop.origin}/bench/bare-list?token=${token}`);
      bareLoads.push(await (await bare.waitForFunction(() => window.__painted, null, { timeout: 60_000 })).jsonValue());
    }
    results.push(summary(`bare page: fetch and parse the ${N} products, first rows drawn, from navigation (baseline)`, bareLoads));
    results.push(summary('bare page: scroll step of 700 px (baseline)', await scrolls(bare, '#s', SAMPLES * 2)));
    results.push(summary('bare page: frame intervals during a wheel scroll (baseline)', await wheelFrames(bare, '#s')));
    await bare.focus('#q');
    const bareKeys = await typedWord(bare, '#q', '#n', 'change', (m) => m.key);
    WORD.split('').forEach((_, l) => results.push(summary(`bare page: "${WORD.slice(0, l + 1)}" key to painted rows, filter and one collator sort (baseline)`, bareKeys[l])));
    await bare.close();

    const page = await context.newPage();
    await signInAdmin(page, shop.origin);

    const loads = [];
    for (let i = 0; i < LOADS; i++) {
      await page.goto(`${shop.origin}/products`);
      loads.push(await page.evaluate(() => window.__listPainted));
    }
    results.push(summary(`product list: page load to the ${N} products' first rows painted`, loads));

    const viewport = '[data-testid="products-table"] cdk-virtual-scroll-viewport';
    await page.locator(viewport).waitFor();
    results.push(summary('product list: scroll step of 700 px', await scrolls(page, viewport, SAMPLES * 2)));
    results.push(summary('product list: frame intervals during a wheel scroll', await wheelFrames(page, viewport)));
    await page.evaluate((sel) => { document.querySelector(sel).scrollTop = 0; }, viewport);

    const field = '[data-testid="products-search"]';
    await page.locator(field).focus();
    const timed = await typedWord(page, field, '[data-testid="products-count"]', 'query', (m) => m);
    WORD.split('').forEach((_, l) => {
      results.push(summary(`product list: "${WORD.slice(0, l + 1)}" key to painted rows (the 250 ms typing pause included)`, timed[l].map((m) => m.key)));
      results.push(summary(`product list: "${WORD.slice(0, l + 1)}" search written to painted rows`, timed[l].map((m) => m.after)));
    });

    // Opened again from another screen, after change notices for 150 products (patched in) and for 151 (downloaded anew).
    await page.locator(field).fill('');
    await page.waitForFunction((n) => Number.parseInt(document.querySelector('[data-testid="products-count"]')?.textContent ?? '', 10) >= n, N);
    await pause(400);
    while (!(await shop.feedSockets())) await pause(100);
    const reopen = async (changed) => {
      await page.evaluate(() => { history.pushState(null, '', '/notifications'); dispatchEvent(new PopStateEvent('popstate', { state: null })); });
      await page.locator('[data-testid="products-workspace"]').waitFor({ state: 'detached' });
      for (let i = 0; i < changed; i++) await shop.feedPush({ model: 'Product', action: 'updated', id: FIRST_ID + i });
      await pause(500);
      return page.evaluate(() => new Promise((resolve) => {
        const t0 = performance.now();
        const observer = new MutationObserver(() => {
          const count = Number.parseInt(document.querySelector('[data-testid="products-count"]')?.textContent ?? '', 10);
          if (!(count >= window.__expectRows)) return;
          observer.disconnect();
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        history.pushState(null, '', '/products');
        dispatchEvent(new PopStateEvent('popstate', { state: null }));
      }));
    };
    const full = [];
    const patched = [];
    for (let i = 0; i < LOADS; i++) {
      full.push(await reopen(151));
      patched.push(await reopen(150));
    }
    results.push(summary(`product list opened again after 151 changed products: full download of ${N} (baseline)`, full));
    results.push(summary('product list opened again after 150 changed products: patched in', patched));
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
  }
  writeFigures(OUT, { products: N, word: WORD, results });
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
