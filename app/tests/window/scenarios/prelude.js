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
  // The harness's trace so far ("call:<command> …", "done:print_… ok"), a line each.
  trace: () => window.__KESTO_IPC__.invoke('harness_trace', {}),
});
