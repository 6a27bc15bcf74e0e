// Put before every scenario by the harness: helpers a scenario may use.
const harness = Object.freeze({
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  // The first true value `test` gives, tried every 100 ms (a throw counts
  // as none), or its last value after `ms`.
  async until(test, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
      let value;
      try { value = await test(); } catch { value = undefined; }
      if (value || Date.now() > end) return value;
      await harness.sleep(100);
    }
  },
  // Whether window `w` shows the application, started: not the blank
  // document a window opened by the page has at first.
  started(w) {
    if (!w.location.href.startsWith('kesto://app/') || w.document.readyState !== 'complete' || !w.__KESTO_IPC__)
      return false;
    const boot = w.document.getElementById('kesto-boot');
    return !boot || boot.classList.contains('wb-done');
  },
  // The application's windows as the harness sees them, `main` first.
  windows: () => window.__KESTO_IPC__.invoke('harness_windows', {}),
  // At the till of a shop that requires shifts: opens one with a float of
  // 100 when the till asks (after 1.5 s for it to ask); answers whether it did.
  async openShiftIfAsked() {
    await harness.sleep(1500);
    const float = document.querySelector('[data-testid="open-float"]');
    if (!float) return false;
    float.value = '100';
    float.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('[data-testid="open-submit"]').click();
    if (!(await harness.until(() => !document.querySelector('[data-testid="open-float"]'))))
      throw new Error('timed out waiting for the opened shift');
    return true;
  },
  // The harness's trace so far ("call:<command> …", "done:print_… ok"), a line each.
  trace: () => window.__KESTO_IPC__.invoke('harness_trace', {}),
  // A scanner: the code's keys at once, then Enter.
  scan(code) {
    for (const key of [...code, 'Enter']) document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  },
  // The element of a data-testid.
  byId: (id) => document.querySelector(`[data-testid="${id}"]`),
  // Moves the page to `path` as its router would.
  go(path) {
    history.pushState(null, '', path);
    dispatchEvent(new PopStateEvent('popstate', { state: null }));
  },
  // At the till of a shop that requires shifts: opens one with a float of 100 when asked.
  async openShiftIfAsked() {
    await harness.sleep(1500);
    const float = harness.byId('open-float');
    if (!float) return;
    float.value = '100';
    float.dispatchEvent(new Event('input', { bubbles: true }));
    harness.byId('open-submit').click();
    if (!(await harness.until(() => !harness.byId('open-float')))) throw new Error('timed out waiting for the opened shift');
  },
});
