// Run by the window harness inside the desktop window (the body of an async
// function, after the window scenarios' prelude), signed in at a shop whose catalogue holds `products` generated
// products: the till against a bare keystroke echo in the same window, each
// case `samples` times. Keys are the page's own events (a scanner's keys at
// once, then Enter; a typed key as its keydown and the field's input), the
// same for the echo and the till. Each figure ends at the frame after the
// page shows its result (two animation frames), in milliseconds.
const N = Number(products);
const SAMPLES = Number(samples);
const sleep = harness.sleep;
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const code = (i) => `77${String(i).padStart(11, '0')}`;
async function waitFor(what, ready, ms = 20000) {
  if (!(await harness.until(ready, ms))) throw new Error(`timed out waiting for ${what}`);
}
function go(path) {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
}
const keydown = (target, key) => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
/** A scanner: the code's keys at once; `mark` just before its Enter. */
function scan(text, mark = () => undefined) {
  for (const key of text) keydown(document, key);
  mark();
  keydown(document, 'Enter');
}
/** A typed key in `field`: its keydown, then the field's text replaced by it. */
function type(field, key) {
  keydown(field, key);
  field.value = key;
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Milliseconds from `mark` (called by `act`) to two frames after `read()` differs from what it was. */
async function measure(read, act) {
  const before = read();
  await sleep(100);
  return new Promise((resolve) => {
    let t0 = null;
    const observer = new MutationObserver(() => {
      if (t0 === null || read() === before) return;
      observer.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    act(() => { t0 = performance.now(); });
  });
}
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return Math.round(sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] * 100) / 100;
};
const summary = (label, times) => ({ label, samples: times.length, p50_ms: percentile(times, 50), p95_ms: percentile(times, 95) });
const subtotal = () => byId('till-subtotal')?.textContent;

const r = { products: N, results: [] };
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  go('/');
  await waitFor('the catalogue', () => byId('product-card'), 60000);
  await harness.openShiftIfAsked();
  // The whole catalogue is in once its last product's code is known.
  await waitFor('the last product', async () => {
    if (byId('posCartQty-0')) return true;
    // A scan before the catalogue was in opened the unknown-code dialog.
    byId('dialog-close')?.click();
    await sleep(300);
    scan(code(N - 1));
    await sleep(700);
    return byId('posCartQty-0');
  }, 120000);
  byId('remove-line-0').click();
  await waitFor('the empty cart', () => !byId('posCartQty-0'));
  // Let the device's copy of the catalogue settle before measuring.
  await sleep(3000);

  // The baseline: a bare field in the same window that echoes each key.
  const echoBox = document.createElement('div');
  echoBox.innerHTML = '<input id="kesto-echo-in"><p id="kesto-echo-out"></p>';
  echoBox.style.cssText = 'position:fixed;inset-block-start:0;inset-inline-start:0;z-index:99999;background:#fff';
  document.body.append(echoBox);
  const echoIn = echoBox.querySelector('input');
  const echoOut = echoBox.querySelector('p');
  echoIn.oninput = () => { echoOut.textContent = echoIn.value; };
  const echo = [];
  for (let i = 0; i < SAMPLES * 2; i++) {
    echo.push(await measure(() => echoOut.textContent, (mark) => { mark(); type(echoIn, String((i % 9) + 1)); echoIn.value = ''; }));
    echoOut.textContent = '';
  }
  echoBox.remove();
  r.results.push(summary('keystroke echo (baseline)', echo));

  const scanEmpty = [];
  for (let i = 0; i < SAMPLES; i++) {
    scanEmpty.push(await measure(subtotal, (mark) => scan(code(i), mark)));
    byId('remove-line-0').click();
    await waitFor('the removed line', () => !byId('posCartQty-0'));
  }
  r.results.push(summary('scan to painted line, empty cart', scanEmpty));

  for (let i = 0; i < 200; i++) {
    await sleep(80);
    scan(code(1000 + i));
  }
  await waitFor('200 lines', () => {
    const viewport = document.querySelector('[data-testid="cart-lines"] cdk-virtual-scroll-viewport');
    if (viewport) viewport.scrollTop = viewport.scrollHeight;
    return byId('posCartQty-199');
  });
  const scanFull = [];
  for (let i = 0; i < SAMPLES; i++) scanFull.push(await measure(subtotal, (mark) => scan(code(5000 + i), mark)));
  r.results.push(summary('scan to painted line, 200 lines in the cart', scanFull));

  // Line 200's quantity field, scrolled into view: each key a new quantity.
  // The rows' pitch as drawn (it follows the till's settings): two neighbouring lines' quantity fields.
  const viewport = document.querySelector('[data-testid="cart-lines"] cdk-virtual-scroll-viewport');
  const [a, b] = viewport.querySelectorAll('[data-testid^="posCartQty-"]');
  viewport.scrollTop = 199 * (b.getBoundingClientRect().top - a.getBoundingClientRect().top);
  await waitFor('line 200\'s quantity', () => byId('posCartQty-199'));
  const typing = [];
  for (let i = 0; i < SAMPLES; i++) {
    const field = byId('posCartQty-199');
    field.focus();
    typing.push(await measure(subtotal, (mark) => { mark(); type(field, String(2 + (i % 8))); }));
  }
  r.results.push(summary('typing into line 200\'s quantity', typing));
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
